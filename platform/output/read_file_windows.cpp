// Names are UTF-8 inside and go to the system's wide functions.
#include "platform/output/read_file.h"

#include <cerrno>
#include <exception>
#include <filesystem>

namespace platform {

file_to_read open_to_read(const std::string& path) {
    namespace fs = std::filesystem;
    fs::path name;
    try {
        name = fs::path(std::u8string(path.begin(), path.end()));
    } catch (const std::exception&) {
        return {nullptr, std::string("its name is not UTF-8")};  // no such file can be named
    }
    std::error_code error;
    const fs::file_status status = fs::status(name, error);
    if (fs::is_directory(status)) return {nullptr, std::string("it is a folder, not a picture")};
    if (fs::exists(status) && !fs::is_regular_file(status))
        return {nullptr, std::string("it is a device, not a picture's file")};
    std::FILE* file = ::_wfopen(name.c_str(), L"rb");
    if (!file) return {nullptr, failure_of_errno(errno)};
    return {file, std::nullopt};
}

}  // namespace platform
