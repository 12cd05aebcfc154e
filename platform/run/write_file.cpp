#include "platform/run/write_file.h"

#include "platform/io/write_fd.h"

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

failure write_in_place(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return failure_of_errno(errno);
    failure failed = write_fd(fd, bytes.data(), bytes.size());
    if (::close(fd) != 0 && !failed) failed = failure_of_errno(errno);
    return failed;
}

mode_t new_file_mode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

failure replace_atomically(const std::string& target, mode_t mode, const std::vector<std::uint8_t>& bytes) {
    const auto slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temporary = folder + "." + name + ".XXXXXX";
    if (temporary.size() > PATH_MAX) return failure_of_errno(ENAMETOOLONG);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return failure_of_errno(errno);
    std::memcpy(unfinished, temporary.c_str(), temporary.size() + 1);
    has_unfinished = 1;

    failure failed = write_fd(fd, bytes.data(), bytes.size());
    if (!failed && ::fchmod(fd, mode) != 0) failed = failure_of_errno(errno);
    if (!failed && ::fsync(fd) != 0) failed = failure_of_errno(errno);
    if (::close(fd) != 0 && !failed) failed = failure_of_errno(errno);
    if (!failed && ::rename(temporary.c_str(), target.c_str()) != 0) failed = failure_of_errno(errno);
    if (failed) ::unlink(temporary.c_str());
    has_unfinished = 0;
    return failed;
}

}  // namespace

void remove_unfinished_file() {
    if (has_unfinished) ::unlink(unfinished);
}

failure write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    if (path.empty()) return failure_of_errno(ENOENT);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno != ENOENT) return failure_of_errno(errno);
        return replace_atomically(path, new_file_mode(), bytes);
    }
    if (!S_ISREG(status.st_mode)) return write_in_place(path, bytes);

    std::string target = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (!::realpath(path.c_str(), resolved)) return failure_of_errno(errno);
        target = resolved;
    }
    return replace_atomically(target, status.st_mode & 07777, bytes);
}

}  // namespace platform
