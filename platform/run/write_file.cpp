#include "platform/run/write_file.h"

#include "platform/io/write_fd.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace platform {

namespace {

constexpr int max_link_hops = 40;  // as the kernel's own limit on following links

// The temporary file being written, for remove_unfinished_file: plain data that a signal
// handler may read. Its name is short and bounded, whatever the length of the target's.
constexpr char temporary_prefix[] = ".fractal-tree-";
char unfinished_name[sizeof temporary_prefix + 16];
volatile sig_atomic_t unfinished_folder = -1;

struct split_path {
    std::string folder, name;  // folder "" is the current one
};

split_path split(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {"", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The file a path names once every symbolic link is followed, dangling or not: saving through a
// link writes the file it points to, and leaves the link as it is.
failure follow_links(std::string& path) {
    for (int hop = 0; hop < max_link_hops; ++hop) {
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) return errno == ENOENT ? std::nullopt : failure_of_errno(errno);
        if (!S_ISLNK(status.st_mode)) return std::nullopt;
        std::vector<char> target(static_cast<std::size_t>(status.st_size > 0 ? status.st_size : PATH_MAX) + 1);
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size() - 1);
        if (length < 0) return failure_of_errno(errno);
        const std::string pointed(target.data(), static_cast<std::size_t>(length));
        const std::string folder = split(path).folder;
        path = pointed.front() == '/' || folder.empty() ? pointed : folder + "/" + pointed;
    }
    return failure_of_errno(ELOOP);
}

// The signals that end the program, held back while a file is being replaced, so that a run
// ended by one leaves the old file or the new one, whole, and no temporary file.
class termination_signals_held {
public:
    termination_signals_held() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal_number);
        pthread_sigmask(SIG_BLOCK, &held, &before_);
    }
    ~termination_signals_held() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    termination_signals_held(const termination_signals_held&) = delete;
    termination_signals_held& operator=(const termination_signals_held&) = delete;

private:
    sigset_t before_{};
};

failure write_in_place(const std::string& path, const std::vector<std::uint8_t>& bytes, bool regular) {
    // A regular file is cut to the new length; a device or a pipe is only written.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (regular ? O_TRUNC : 0));
    if (fd < 0) return failure_of_errno(errno);
    failure failed = write_fd(fd, bytes.data(), bytes.size());
    if (!failed && regular && ::fsync(fd) != 0) failed = failure_of_errno(errno);
    if (::close(fd) != 0 && !failed) failed = failure_of_errno(errno);
    return failed;
}

mode_t new_file_mode() {
#if defined(__EMSCRIPTEN__)
    // The page's in-memory file system reports a umask of 0777, which would leave a new file
    // that nobody may read (the page reads the recording from it).
    return 0644;
#endif
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// A new file in the folder `folder_fd`, named .fractal-tree-XXXXXX, open for writing.
int create_temporary(int folder_fd) {
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    // The name need not be secret: O_EXCL never opens a file that someone else has made.
    std::uint64_t mix = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15u ^
                        static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::memcpy(unfinished_name, temporary_prefix, sizeof temporary_prefix - 1);
        char* suffix = unfinished_name + sizeof temporary_prefix - 1;
        for (int n = 0; n < 8; ++n) {
            mix ^= mix << 13;
            mix ^= mix >> 7;
            mix ^= mix << 17;
            suffix[n] = letters[mix % (sizeof letters - 1)];
        }
        suffix[8] = '\0';
        const int fd = ::openat(folder_fd, unfinished_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

// A temporary file being written in a folder, which remove_unfinished_file knows of until it
// is closed. Its callers hold the termination signals meanwhile.
struct temporary_file {
    int folder = -1, fd = -1;
};

failure open_temporary(const std::string& folder_path, temporary_file& made) {
    made.folder = ::open(folder_path.empty() ? "." : folder_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (made.folder < 0) return failure_of_errno(errno);
    made.fd = create_temporary(made.folder);
    if (made.fd < 0) {
        const int error = errno;
        ::close(made.folder);
        return failure_of_errno(error);
    }
    unfinished_folder = made.folder;
    return std::nullopt;
}

// The bytes, written and on the disk.
failure write_and_sync(int fd, const std::vector<std::uint8_t>& bytes) {
    if (failure failed = write_fd(fd, bytes.data(), bytes.size())) return failed;
    return ::fsync(fd) == 0 ? std::nullopt : failure_of_errno(errno);
}

// Ends a temporary file whose descriptor is closed: removes its name if asked, and closes the folder.
void close_temporary(const temporary_file& made, bool remove) {
    if (remove) ::unlinkat(made.folder, unfinished_name, 0);
    unfinished_folder = -1;
    ::close(made.folder);
}

// Copies the extended attributes of `from` onto `to`. False when one could not be kept.
bool copy_attributes(int from, int to) {
#if defined(__linux__)
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size < 0) return errno == ENOTSUP;
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t got = ::flistxattr(from, names.data(), names.size());
    if (got < 0) return false;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got); at += std::strlen(&names[at]) + 1) {
        const char* name = &names[at];
        const ssize_t length = ::fgetxattr(from, name, nullptr, 0);
        if (length < 0) return false;
        std::vector<char> value(static_cast<std::size_t>(length));
        if (::fgetxattr(from, name, value.data(), value.size()) != length) return false;
        if (::fsetxattr(to, name, value.data(), value.size(), 0) != 0) return false;
    }
#else
    (void)from;
    (void)to;
#endif
    return true;
}

enum class replaced { done, keep_in_place };

// Writes the bytes to a temporary file beside `target` and renames it over the target. `old`
// is the file being replaced (-1 for a new one), whose owner, group, mode and extended
// attributes the new file takes; where they cannot all be kept, nothing is replaced and the
// caller writes in place instead.
failure replace_atomically(const std::string& target, int old, const std::vector<std::uint8_t>& bytes, replaced& outcome) {
    outcome = replaced::done;
    const split_path parts = split(target);
    termination_signals_held held;
    temporary_file made;
    if (failure why = open_temporary(parts.folder, made)) return why;
    const int fd = made.fd, folder = made.folder;

    failure failed;
    bool kept = true;
    if (old >= 0) {
        struct stat was {}, now {};
        kept = ::fstat(old, &was) == 0 && ::fstat(fd, &now) == 0;
        if (kept && (was.st_uid != now.st_uid || was.st_gid != now.st_gid)) kept = ::fchown(fd, was.st_uid, was.st_gid) == 0;
        if (kept) kept = ::fchmod(fd, was.st_mode & 07777) == 0 && copy_attributes(old, fd);
    } else if (::fchmod(fd, new_file_mode()) != 0) {
        failed = failure_of_errno(errno);
    }
    if (kept && !failed) failed = write_and_sync(fd, bytes);
    if (::close(fd) != 0 && kept && !failed) failed = failure_of_errno(errno);
    if (kept && !failed && ::renameat(folder, unfinished_name, folder, parts.name.c_str()) != 0) failed = failure_of_errno(errno);
    close_temporary(made, !kept || failed);
    if (!kept) outcome = replaced::keep_in_place;
    return failed;
}

}  // namespace

void remove_unfinished_file() {
    const int folder = unfinished_folder;
    if (folder >= 0) ::unlinkat(folder, unfinished_name, 0);
}

failure check_writable(const std::string& path) {
    if (path.empty()) return failure_of_errno(ENOENT);
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) return failure_of_errno(EISDIR);
        return ::access(path.c_str(), W_OK) == 0 ? std::nullopt : failure_of_errno(errno);
    }
    if (errno != ENOENT) return failure_of_errno(errno);
    std::string target = path;
    if (failure why = follow_links(target)) return why;
    const std::string folder = split(target).folder.empty() ? "." : split(target).folder;
    if (::stat(folder.c_str(), &status) != 0) return failure_of_errno(errno);
    if (!S_ISDIR(status.st_mode)) return failure_of_errno(ENOTDIR);
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? std::nullopt : failure_of_errno(errno);
}

failure write_numbered_file(const std::string& stem, const std::string& extension, const std::vector<std::uint8_t>& bytes,
                            std::string& written) {
    constexpr int most_numbers = 1000000;
    termination_signals_held held;
    temporary_file made;
    if (failure why = open_temporary("", made)) return why;
    const int fd = made.fd, folder = made.folder;
    failure failed;
    if (::fchmod(fd, new_file_mode()) != 0) failed = failure_of_errno(errno);
    if (!failed) failed = write_and_sync(fd, bytes);
    if (::close(fd) != 0 && !failed) failed = failure_of_errno(errno);
    // A hard link fails on a name that is taken, where a rename would replace the file.
    for (int number = 1; !failed; ++number) {
        if (number == most_numbers) {
            failed = failure_of_errno(EEXIST);
            break;
        }
        char digits[16];
        std::snprintf(digits, sizeof digits, "%03d", number);
        const std::string name = stem + "-" + digits + extension;
        if (::linkat(folder, unfinished_name, folder, name.c_str(), 0) == 0) {
            written = name;
            break;
        }
        if (errno != EEXIST) failed = failure_of_errno(errno);
    }
    close_temporary(made, true);
    return failed;
}

failure write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    if (path.empty()) return failure_of_errno(ENOENT);
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno != ENOENT) return failure_of_errno(errno);
        // A new file, or a dangling link: the file it names is made, in that file's folder.
        std::string target = path;
        if (failure why = follow_links(target)) return why;
        if (split(target).name.empty()) return failure_of_errno(EISDIR);
        replaced outcome;
        return replace_atomically(target, -1, bytes, outcome);
    }
    // A device or a pipe (also through a link, such as /dev/stdout) is only written.
    if (!S_ISREG(status.st_mode)) return write_in_place(path, bytes, false);
    // Only what writing the file itself may do: a file the user may not write stays as it is.
    if (::access(path.c_str(), W_OK) != 0) return failure_of_errno(errno);
    // A rename would split a file with other names from them: those get the new picture too.
    if (status.st_nlink > 1) return write_in_place(path, bytes, true);

    char resolved[PATH_MAX];
    if (!::realpath(path.c_str(), resolved)) return failure_of_errno(errno);
    const int old = ::open(resolved, O_RDONLY | O_CLOEXEC);
    if (old < 0) return write_in_place(resolved, bytes, true);  // writable but not readable
    replaced outcome;
    failure failed = replace_atomically(resolved, old, bytes, outcome);
    ::close(old);
    if (outcome == replaced::keep_in_place) return write_in_place(resolved, bytes, true);
    return failed;
}

}  // namespace platform
