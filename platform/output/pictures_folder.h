#pragma once
// The user's own folder for pictures: where a picture taken on the screen goes when the folder
// the program was started in cannot take it (a program started from a menu may be started in
// a folder the user cannot write, such as Program Files).
#include <string>

namespace platform {

// Windows' Pictures folder; elsewhere the XDG pictures folder (XDG_PICTURES_DIR in
// $XDG_CONFIG_HOME/user-dirs.dirs, or ~/.config/user-dirs.dirs), else ~/Pictures where it is a
// folder, else the home folder itself. "" where there is none of these.
std::string pictures_folder();

}  // namespace platform
