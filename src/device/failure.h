#pragma once
// Run-time failures: a code with a fixed message, thrown by checked operations and
// absorbed action by action once the program has armed its handler.
#include <string_view>

namespace korval {

namespace failure {
inline constexpr int ILLEGAL_FUNCTION_CALL = 5, OVERFLOW = 6, OUT_OF_MEMORY = 7, DIVISION_BY_ZERO = 11,
                     OUT_OF_STRING_SPACE = 14, BAD_FILE_NUMBER = 52, FILE_NOT_FOUND = 53, DEVICE_IO_ERROR = 57,
                     DISK_FULL = 61, INPUT_PAST_END = 62, BAD_FILE_NAME = 64, TOO_MANY_FILES = 67,
                     PERMISSION_DENIED = 70, DISK_NOT_READY = 71, PATH_FILE_ACCESS = 75, PATH_NOT_FOUND = 76;
}

struct RunTimeFailure {
    int code;
};

// The fixed message of a failure code; "Unprintable error" for codes without one.
std::string_view failureMessage(int code);

[[noreturn]] inline void fail(int code) { throw RunTimeFailure{code}; }

} // namespace korval
