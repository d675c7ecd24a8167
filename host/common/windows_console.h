#pragma once
// The console a Windows program writes to shows its text in the console's output code
// page, by default the OEM one of the user's language (850, 437, 866, ...), which shows
// korval's UTF-8 (a file name with é in it, say) as mojibake. While a Utf8Console
// lives, the console the process is attached to shows UTF-8; it has its own code page
// back afterwards, for the programs the console runs next. Windows builds only.
namespace korval::host {

class Utf8Console {
public:
    Utf8Console();
    ~Utf8Console();
    Utf8Console(const Utf8Console&) = delete;
    Utf8Console& operator=(const Utf8Console&) = delete;

private:
    unsigned previous_ = 0; // the console's code page, 0 without a console
};

} // namespace korval::host
