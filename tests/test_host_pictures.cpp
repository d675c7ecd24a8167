// Where the desktop's screenshots go, from the environment and the user-dirs file.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/pictures_folder.h"

using namespace korval::host;

namespace {

// One made-up computer per table row. The rows fill it by position, so the order of the fields
// (home, config home, files, folders) is part of every case below.
struct Machine {
    // The default applies only where a row leaves the field out; a row that writes {} here gets an
    // empty optional, which stands for HOME not being set.
    std::optional<std::string> home = "/home/ann";
    std::optional<std::string> configHome;
    std::map<std::string, std::string> files;
    std::set<std::string> folders;

    // Runs picturesFolder against the maps instead of the real disk. Both lookups compare whole
    // strings, so a doubled or trailing slash in a path asked for finds nothing: a home of
    // "/home/ann/" must still lead to "/home/ann/.config/user-dirs.dirs".
    std::string folder() const {
        return picturesFolder({home, configHome,
                               [this](const std::string& path) -> std::optional<std::string> {
                                   const auto f = files.find(path);
                                   if (f == files.end()) return std::nullopt;
                                   return f->second;
                               },
                               [this](const std::string& path) { return folders.count(path) != 0; }});
    }
};

} // namespace

TEST(PicturesFolder, TheDesktopsNameThenPicturesThenTheCurrentFolder) {
    const std::string DIRS = "/home/ann/.config/user-dirs.dirs";
    // Several rows plant a decoy that a wrong reading would return. With HOME unset, "/Bilder" and
    // "/Pictures" exist, so taking the missing home for an empty string would give one of them and
    // not the empty answer; "/home/annx" does the same for "$HOMEx".
    const struct {
        const char* what;
        Machine m;
        // An empty string means the current folder.
        std::string expected;
    } cases[] = {
        {"named in the user-dirs file, $HOME expanded",
         {"/home/ann", {}, {{DIRS, "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"}}, {"/home/ann/Bilder", "/home/ann/Pictures"}},
         "/home/ann/Bilder"},
        {"the file under XDG_CONFIG_HOME",
         {"/home/ann",
          "/etc/ann",
          {{"/etc/ann/user-dirs.dirs", "XDG_PICTURES_DIR=\"/srv/shots/\""}, {DIRS, "x"}},
          {"/srv/shots"}},
         "/srv/shots"},
        {"a relative XDG_CONFIG_HOME is ignored",
         {"/home/ann", "conf", {{DIRS, "XDG_PICTURES_DIR=\"$HOME/Bilder\""}}, {"/home/ann/Bilder"}},
         "/home/ann/Bilder"},
        {"the last line naming it wins, comments and other folders aside",
         {"/home/ann/",
          {},
          {{DIRS, "# XDG_PICTURES_DIR=\"$HOME/old\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                  "XDG_PICTURES_DIR=\"$HOME/a\"\n  XDG_PICTURES_DIR=\"$HOME/b\"\r\n"}},
          {"/home/ann/a", "/home/ann/b", "/home/ann/old"}},
         "/home/ann/b"},
        {"the home folder itself, as the desktop names a disabled folder",
         {"/home/ann", {}, {{DIRS, "XDG_PICTURES_DIR=\"$HOME/\""}}, {"/home/ann", "/home/ann/Pictures"}},
         "/home/ann"},
        {"a named folder that does not exist: ~/Pictures",
         {"/home/ann", {}, {{DIRS, "XDG_PICTURES_DIR=\"$HOME/Bilder\""}}, {"/home/ann/Pictures"}},
         "/home/ann/Pictures"},
        {"forms the file does not allow: ~/Pictures",
         {"/home/ann",
          {},
          {{DIRS, "XDG_PICTURES_DIR=$HOME/x\nXDG_PICTURES_DIR=\"Bilder\"\nXDG_PICTURES_DIR=\"$HOMEx\"\n"}},
          {"/home/ann/x", "Bilder", "/home/annx", "/home/ann/Pictures"}},
         "/home/ann/Pictures"},
        {"no user-dirs file", {"/home/ann", {}, {}, {"/home/ann/Pictures"}}, "/home/ann/Pictures"},
        {"no ~/Pictures either: the current folder", {"/home/ann", {}, {}, {}}, ""},
        {"no HOME: only an absolute name or the current folder",
         {{}, "/cfg", {{"/cfg/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/Bilder\""}}, {"/Bilder", "/Pictures"}},
         ""},
        {"no HOME, an absolute name",
         {{}, "/cfg", {{"/cfg/user-dirs.dirs", "XDG_PICTURES_DIR=\"/shots\""}}, {"/shots"}},
         "/shots"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.m.folder(), c.expected) << c.what;
}

TEST(PicturesFolder, ReadsAsAPersonWouldWriteIt) {
    EXPECT_EQ(folderForPeople("/home/ann/Pictures", "/home/ann"), "~/Pictures");
    EXPECT_EQ(folderForPeople("/home/ann", "/home/ann"), "~");
    // "/home/ann" is a prefix of "/home/anna" as text only; the home has to end at a slash or at
    // the path's end to become "~".
    EXPECT_EQ(folderForPeople("/home/anna/Pictures", "/home/ann"), "/home/anna/Pictures");
    EXPECT_EQ(folderForPeople("/srv/shots", ""), "/srv/shots");
    // A root home is a prefix of every absolute path, yet the path is shown whole.
    EXPECT_EQ(folderForPeople("/srv/shots", "/"), "/srv/shots");
    // The empty path is what picturesFolder answers when it finds no folder.
    EXPECT_EQ(folderForPeople("", "/home/ann"), "the current folder");
}
