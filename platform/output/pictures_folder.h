#pragma once
// The user's own folder for pictures: where a picture taken on the screen goes when the folder
// the program was started in cannot take it (a program started from a menu may be started in
// a folder the user cannot write, such as Program Files).
#include <string>
#include <vector>

namespace platform {

// The folders to try, in turn: Windows' Pictures folder; elsewhere the XDG pictures folder
// (XDG_PICTURES_DIR in $XDG_CONFIG_HOME/user-dirs.dirs, or ~/.config/user-dirs.dirs), then
// ~/Pictures where it is a folder, then the home folder itself. Each once; none where there is
// no home folder.
std::vector<std::string> pictures_folders();

}  // namespace platform
