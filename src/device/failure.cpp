/*
 * Turns the numeric code of a failure into its fixed text. The views point at string literals, so
 * they stay valid for the whole run.
 */
#include "device/failure.h"

namespace korval {

std::string_view failureMessage(int code) {
    switch (code) {
    case 5: return "Illegal function call";
    case 6: return "Overflow";
    case 7: return "Out of memory";
    case 11: return "Division by zero";
    case 14: return "Out of string space";
    case 52: return "Bad file name or number";
    case 53: return "File not found";
    case 57: return "Device I/O error";
    case 61: return "Disk full";
    case 62: return "Input past end of file";
    case 64: return "Bad file name";
    case 67: return "Too many files";
    case 70: return "Permission denied";
    case 71: return "Disk not ready";
    case 75: return "Path/File access error";
    case 76: return "Path not found";
    // Code 4, which the embedded data reader raises, also lands here.
    default: return "Unprintable error";
    }
}

} // namespace korval
