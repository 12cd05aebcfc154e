#include "platform/output/pictures_folder.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>

#include <sys/stat.h>

namespace platform {

namespace {

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool is_folder(const std::string& path) {
    struct stat status {};
    return !path.empty() && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs, which xdg-user-dirs-update writes: a
// quoted path, absolute or starting with $HOME. "" where the file does not name one.
std::string pictures_of_user_dirs(const std::string& home) {
    std::string config = environment_value("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is passed over as if it were unset.
    if (config.empty() || config.front() != '/') config = home.empty() ? "" : home + "/.config";
    if (config.empty()) return "";
    std::ifstream in(config + "/user-dirs.dirs");
    const std::string key = "XDG_PICTURES_DIR=\"";
    for (std::string line; std::getline(in, line);) {
        // The key must open the line, so a commented-out setting does not match; the first line
        // that matches decides, even when its value is unusable.
        if (line.rfind(key, 0) != 0) continue;
        const auto end = line.find('"', key.size());
        if (end == std::string::npos) return "";
        std::string path = line.substr(key.size(), end - key.size());
        // With a home of /home/user, "$HOME/Pictures" loses its first 5 characters and becomes
        // /home/user/Pictures.
        if (path.rfind("$HOME", 0) == 0) path = home.empty() ? "" : home + path.substr(5);
        return !path.empty() && path.front() == '/' ? path : "";
    }
    return "";
}

}  // namespace

std::vector<std::string> pictures_folders() {
    const std::string home = environment_value("HOME");
    std::vector<std::string> folders;
    const auto add = [&folders](const std::string& folder) {
        if (!folder.empty() && std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
    };
    // The folder user-dirs.dirs names is tried even where it is no folder (yet): the reason
    // it cannot take a picture is said, and the next is tried.
    add(pictures_of_user_dirs(home));
    if (home.empty()) return folders;
    if (is_folder(home + "/Pictures")) add(home + "/Pictures");
    add(home);
    return folders;
}

}  // namespace platform
