/*
 * Asks Windows for the user's Pictures folder and gives its path in UTF-8, or an empty list where
 * that fails.
 */
#include "platform/output/pictures_folder.h"

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace platform {

std::vector<std::string> pictures_folders() {
    PWSTR path = nullptr;
    std::string folder;
    if (::SHGetKnownFolderPath(FOLDERID_Pictures, KF_FLAG_CREATE, nullptr, &path) == S_OK) {
        // The length counts the terminating zero: 0 is a failure and 1 an empty path.
        const int length = ::WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
        if (length > 1) {
            folder.resize(static_cast<std::size_t>(length));
            ::WideCharToMultiByte(CP_UTF8, 0, path, -1, folder.data(), length, nullptr, nullptr);
            folder.pop_back();  // the terminating zero
        }
    }
    ::CoTaskMemFree(path);
    if (folder.empty()) return {};
    return {folder};
}

}  // namespace platform
