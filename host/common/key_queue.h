#pragma once
// The type-ahead queue between a host's key events and the program, as small as a PC's
// keyboard buffer: at most 15 keys, the ones beyond are dropped. A held key's
// auto-repeat is queued only while the queue is empty, so however long a key is held,
// the next command waits behind at most one repeat.
#include <cstddef>
#include <deque>
#include <optional>

#include "device/host.h"

namespace korval::host {

class KeyQueue {
public:
    static constexpr std::size_t CAPACITY = 15;

    // False when the key was dropped.
    bool push(KeyPress k, bool repeat = false) {
        if (keys_.size() >= CAPACITY || (repeat && !keys_.empty())) return false;
        keys_.push_back(k);
        return true;
    }

    std::optional<KeyPress> take() {
        if (keys_.empty()) return std::nullopt;
        const KeyPress k = keys_.front();
        keys_.pop_front();
        return k;
    }

    bool empty() const { return keys_.empty(); }
    std::size_t size() const { return keys_.size(); }

private:
    std::deque<KeyPress> keys_;
};

} // namespace korval::host
