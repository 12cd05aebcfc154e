/*
 * Saves bytes under a path: a regular file is replaced whole by renaming a finished temporary over
 * it, while a device or pipe is written in place. While the temporary exists, its name stays in
 * static data, where remove_unfinished_file finds it. The helpers return an empty string for
 * success, else the errno text.
 */
#include "platform/file_write.h"

#include "platform/write_fully.h"

#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The temporary file being written, for remove_unfinished_file: plain data that a signal
// handler may read.
char unfinished[PATH_MAX + 1];
volatile sig_atomic_t has_unfinished = 0;

std::string reason(int error) { return std::strerror(error); }

std::string write_in_place(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return reason(errno);
    int error = write_fully(fd, bytes.data(), bytes.size());
    // The first error is kept; close can report a late write failure.
    if (::close(fd) != 0 && error == 0) error = errno;
    return error ? reason(error) : std::string();
}

mode_t new_file_mode() {
    // umask can be read only by setting it, hence the second call; 022 gives mode 0644.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

std::string replace_atomically(const std::string& target, mode_t mode, const std::vector<std::uint8_t>& bytes) {
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // Beside the target, because rename cannot cross file systems: out/tree.png gives
    // out/.tree.png.XXXXXX.
    std::string temporary = folder + "." + name + ".XXXXXX";
    if (temporary.size() > PATH_MAX) return reason(ENAMETOOLONG);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return reason(errno);
    // The name is copied before the flag is set, since the flag says that the name can be used.
    std::memcpy(unfinished, temporary.c_str(), temporary.size() + 1);
    has_unfinished = 1;

    int error = write_fully(fd, bytes.data(), bytes.size());
    // mkostemp creates the file with mode 0600.
    if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
    // The data must reach the disk before the rename, or a crash could leave the target empty.
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(temporary.c_str());
    has_unfinished = 0;
    return error ? reason(error) : std::string();
}

}  // namespace

void remove_unfinished_file() {
    if (has_unfinished) ::unlink(unfinished);
}

std::string write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    if (path.empty()) return reason(ENOENT);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno != ENOENT) return reason(errno);
        return replace_atomically(path, new_file_mode(), bytes);
    }
    if (!S_ISREG(status.st_mode)) return write_in_place(path, bytes);

    // Renaming onto a symbolic link would replace the link itself, so the file it leads to becomes
    // the target.
    std::string target = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (!::realpath(path.c_str(), resolved)) return reason(errno);
        target = resolved;
    }
    return replace_atomically(target, status.st_mode & 07777, bytes);
}

}  // namespace platform
