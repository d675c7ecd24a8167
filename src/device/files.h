#pragma once
// One sequential file channel. Reading follows the program's item rules; writing goes
// to a temporary file beside the target that replaces it only when closed after a
// successful write, so a failed or interrupted save leaves the old file intact.
#include <cstdio>
#include <string>
#include <string_view>

#include "device/numbers.h"

namespace korval {

class FileChannel {
public:
    FileChannel() = default;
    FileChannel(const FileChannel&) = delete;
    FileChannel& operator=(const FileChannel&) = delete;
    ~FileChannel();

    void openForInput(const std::string& name);    // 53 missing, 75 directory, 70 denied
    void openForOutput(const std::string& name);   // creates the temporary file
    Ext readNumber(Precision target);            // one item; 62 at the end, 52 not open
    void writeLine(std::string_view line);         // the line and CR LF; 52 not open, 61 full
    void close();                                  // never fails; commits a good write

    bool isOpen() const { return file_ != nullptr; }

private:
    std::FILE* file_ = nullptr;
    bool writing_ = false;
    bool writeFailed_ = false;
    bool wroteLine_ = false;
    std::string target_;
    std::string temporary_;
};

} // namespace korval
