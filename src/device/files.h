#pragma once
// One sequential file channel over the host's Storage. Reading takes the file's
// contents when it is opened and hands out items by the program's item rules; writing
// collects the line and hands it to the storage as one replacement when the channel
// is closed after a successful write, so a failed or interrupted save leaves the old
// file intact.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "device/numbers.h"
#include "device/storage.h"

namespace korval {

class FileChannel {
public:
    explicit FileChannel(Storage& storage) : storage_(storage) {}
    FileChannel(const FileChannel&) = delete;
    FileChannel& operator=(const FileChannel&) = delete;
    ~FileChannel();

    // The most of a file that is read. The longest line the program writes is about 60
    // bytes, so 4 KB (one page, one read) leaves room for any hand edit with blanks
    // around the numbers, while a huge or endless file costs no more than a small one.
    static constexpr std::size_t READ_LIMIT = 4096;

    void openForInput(const std::string& name); // 53 missing, 75 directory, 70 denied
    void openForOutput(const std::string& name); // never fails: the save is at close
    Ext readNumber(Precision target); // one item; 62 at the end, 52 not open
    void writeLine(std::string_view line); // the line and CR LF; 52 not open
    void close(); // never fails; commits a good write

private:
    enum class Mode : std::uint8_t { Closed, Reading, Writing };
    int nextChar(); // -1 at the end
    void skipLineEnd(int c);

    Storage& storage_;
    Mode mode_ = Mode::Closed;
    std::string name_;
    std::string buffer_;
    std::size_t pos_ = 0;
};

} // namespace korval
