#pragma once
// Where the desktop's screenshots go: the user's pictures folder as the desktop names
// it (XDG_PICTURES_DIR in the user-dirs file of the XDG base directories), else
// ~/Pictures when it exists, else the current directory. A folder that does not exist is
// never created: one the user removed is not brought back behind their back, and the
// current directory is always there to fall back on. On Windows the folder is the
// user's Pictures folder as the shell knows it (which may be moved, or redirected to a
// server), else the current directory too.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace korval::host {

struct PicturesFolderInputs {
    std::optional<std::string> home; // $HOME
    std::optional<std::string> configHome; // $XDG_CONFIG_HOME
    // The contents of a file, nothing when it cannot be read.
    std::function<std::optional<std::string>(const std::string& path)> readFile;
    std::function<bool(const std::string& path)> isDirectory;
};

// The folder, without a trailing slash; the empty text for the current directory.
std::string picturesFolder(const PicturesFolderInputs& in);

// The folder XDG_PICTURES_DIR names in a user-dirs file's text, with $HOME expanded;
// nothing when the file does not name one the way that file format allows ("$HOME/..."
// or an absolute path, in double quotes).
std::optional<std::string> userDirsPictures(std::string_view userDirs, std::string_view home);

// The folder for this user, the empty text for the current directory, and how a title
// names it: picturesFolder() of the environment's HOME and XDG_CONFIG_HOME and the files
// there, or on Windows the shell's Pictures folder, named by its full path.
struct UserPictures {
    std::string folder;
    std::string shown;
};
UserPictures userPicturesFolder();

// A folder as a person reads it in a title: "~/..." under the home folder, "the current
// folder" for the empty text.
std::string folderForPeople(std::string_view folder, std::string_view home);

} // namespace korval::host
