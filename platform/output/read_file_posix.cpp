#include "platform/output/read_file.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// What a file that is not a regular one is, for the message.
const char* kind_of(mode_t mode) {
    if (S_ISDIR(mode)) return "it is a folder, not a picture";
    if (S_ISFIFO(mode)) return "it is a named pipe, not a picture's file";
    if (S_ISSOCK(mode)) return "it is a socket, not a picture's file";
    return "it is a device, not a picture's file";
}

}  // namespace

file_to_read open_to_read(const std::string& path) {
    // What is no regular file is refused before it is opened: opening a device may do
    // something (rewind a tape, start a watchdog).
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return {nullptr, failure_of_errno(errno)};
    if (!S_ISREG(status.st_mode)) return {nullptr, std::string(kind_of(status.st_mode))};
    // And again once opened, for a name that was given another file meanwhile. Without
    // O_NONBLOCK, opening a named pipe waits until a program opens it to write.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return {nullptr, failure_of_errno(errno)};
    failure why;
    if (::fstat(fd, &status) != 0)
        why = failure_of_errno(errno);
    else if (!S_ISREG(status.st_mode))
        why = std::string(kind_of(status.st_mode));
    if (why) {
        ::close(fd);
        return {nullptr, why};
    }
    // A regular file's reads never wait; the flag goes all the same, as a reader expects.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = ::fdopen(fd, "rb");
    if (!file) {
        const int error = errno;
        ::close(fd);
        return {nullptr, failure_of_errno(error)};
    }
    return {file, std::nullopt};
}

}  // namespace platform
