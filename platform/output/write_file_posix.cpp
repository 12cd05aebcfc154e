#include "platform/output/write_file.h"

#include "platform/io/write_fd.h"
#include "platform/system/give_back.h"
#include "platform/system/quoted.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace platform {

namespace {

constexpr int max_link_hops = 40;      // as the kernel's own limit on following links
constexpr int most_numbers = 1000000;  // of numbered pictures in a folder

// The temporary file being written, for remove_unfinished_file: plain data that a signal
// handler may read. Its name is short and bounded, whatever the length of the target's.
constexpr char temporary_prefix[] = ".fractal-tree-";
char unfinished_name[sizeof temporary_prefix + 16];
volatile sig_atomic_t unfinished_folder = -1;

// Removes the temporary file of a write in progress, if there is one; safe inside a signal
// handler (give_back.h), so that a run ended by a signal leaves no temporary file behind.
void remove_unfinished_file() {
    const int folder = unfinished_folder;
    if (folder >= 0) ::unlinkat(folder, unfinished_name, 0);
}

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

// What a path names, and so how a save writes it: the one classification that the check
// before a run and the write itself share.
struct save_target {
    enum class kind {
        new_file,     // nothing there yet (or a dangling link): made atomically in its folder
        replaceable,  // a regular file with one name: replaced atomically, where nothing of it is lost
        in_place,     // a regular file with other hard links: written in place
        device,       // a device or a pipe (also through a link, such as /dev/stdout): only written
        descriptor,   // one of the program's own descriptors by name (/dev/stdout, /dev/fd/N,
                      // /proc/self/fd/N): written as it is, appending where it appends
    } what = kind::new_file;
    std::string path;  // the file to write, links followed
    int fd = -1;       // the descriptor, for kind::descriptor
    failure refused;   // why it cannot be written at all
};

// The descriptor a name stands for, or -1: /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N
// and /proc/self/fd/N name the program's own descriptors, whatever file is behind them.
int descriptor_named(const std::string& path) {
    if (path == "/dev/stdin") return 0;
    if (path == "/dev/stdout") return 1;
    if (path == "/dev/stderr") return 2;
    for (const std::string prefix : {"/dev/fd/", "/proc/self/fd/"}) {
        if (path.rfind(prefix, 0) != 0) continue;
        const std::string number = path.substr(prefix.size());
        if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos)
            return -1;
        return std::stoi(number);
    }
    return -1;
}

save_target classify(const std::string& path) {
    save_target target;
    if (path.empty()) return target.refused = failure_of_errno(ENOENT), target;
    if (const int fd = descriptor_named(path); fd >= 0) {
        target.what = save_target::kind::descriptor;
        target.path = path;
        target.fd = fd;
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0)
            target.refused = failure_of_errno(errno);
        else if ((flags & O_ACCMODE) == O_RDONLY)
            target.refused = failure_of_errno(EBADF);
        return target;
    }
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        if (errno != ENOENT) return target.refused = failure_of_errno(errno), target;
        target.path = path;
        if ((target.refused = follow_links(target.path))) return target;
        const split_path parts = split(target.path);
        if (parts.name.empty()) return target.refused = failure_of_errno(EISDIR), target;
        const std::string folder = parts.folder.empty() ? "." : parts.folder;
        if (::stat(folder.c_str(), &status) != 0)
            target.refused = failure_of_errno(errno);
        else if (!S_ISDIR(status.st_mode))
            target.refused = failure_of_errno(ENOTDIR);
        else if (::access(folder.c_str(), W_OK | X_OK) != 0)
            target.refused = failure_of_errno(errno);
        else if (status.st_nlink == 0)
            target.refused = failure_of_errno(ENOENT);  // a folder deleted under the program
        return target;
    }
    if (S_ISDIR(status.st_mode)) return target.refused = failure_of_errno(EISDIR), target;
    // A socket cannot be written as a file (the shell's > says the same).
    if (S_ISSOCK(status.st_mode)) return target.refused = failure_of_errno(ENXIO), target;
    // Only what writing the file itself may do: a file the user may not write stays as it is.
    if (::access(path.c_str(), W_OK) != 0) return target.refused = failure_of_errno(errno), target;
    target.path = path;
    if (S_ISREG(status.st_mode)) {
        // What access does not tell: a file that may only be appended to, or is being run.
        const int probe = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (probe < 0) return target.refused = failure_of_errno(errno), target;
        ::close(probe);
    }
    const std::string folder = split(path).folder.empty() ? "." : split(path).folder;
    if (!S_ISREG(status.st_mode)) {
        target.what = save_target::kind::device;
    } else if (status.st_nlink > 1 || ::access(folder.c_str(), W_OK | X_OK) != 0) {
        // A rename would split a file with other names from them: those get the new picture
        // too. In a folder that cannot take a new file (one the user may not write, or an
        // immutable one), the file is only written.
        target.what = save_target::kind::in_place;
    } else {
        char resolved[PATH_MAX];
        target.what = save_target::kind::replaceable;
        if (::realpath(path.c_str(), resolved)) {
            target.path = resolved;
        } else if (errno == ENAMETOOLONG) {
            // Deeper than an absolute path can say (a current folder that deep): the links
            // followed from where the program is.
            if ((target.refused = follow_links(target.path))) return target;
        } else {
            return target.refused = failure_of_errno(errno), target;
        }
    }
    return target;
}

// The files being replaced, which the thread that takes the termination signals waits for
// (finish_saves_before_ending); once it has, no replace begins. A thread's own nested replaces
// count once.
struct replaces_in_progress {
    std::mutex mutex;
    std::condition_variable done;
    int count = 0;
    bool ending = false;
};
replaces_in_progress& replaces() {
    static replaces_in_progress in_progress;
    return in_progress;
}
thread_local int replaces_on_this_thread = 0;

// The signals that end the program, held back while a file is being replaced, so that a run
// ended by one leaves the old file or the new one, whole, and no temporary file: blocked on
// this thread, where a handler would take them, and waited for by the thread that takes them
// where the program has one.
class termination_signals_held {
public:
    termination_signals_held() {
        sigset_t held;
        sigemptyset(&held);
        for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, signal_number);
        pthread_sigmask(SIG_BLOCK, &held, &before_);
        if (replaces_on_this_thread++ > 0) return;
        std::unique_lock lock(replaces().mutex);
        // The program is ending: it ends before this replace, not during it.
        replaces().done.wait(lock, [] { return !replaces().ending; });
        ++replaces().count;
    }
    ~termination_signals_held() {
        if (--replaces_on_this_thread == 0) {
            std::unique_lock lock(replaces().mutex);
            --replaces().count;
            replaces().done.notify_all();
            // A signal came meanwhile: the thread that took it ends the program now, and this
            // one goes no further (it would end the run its own way, as if no signal had come).
            if (replaces().ending) replaces().done.wait(lock, [] { return false; });
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }
    termination_signals_held(const termination_signals_held&) = delete;
    termination_signals_held& operator=(const termination_signals_held&) = delete;

private:
    sigset_t before_{};
};

// A device or a pipe, opened to be only written. A named pipe that nobody reads yet is waited for, and said
// to be, rather than waited for without a word.
int open_device(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
        const int reader_there = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader_there >= 0)
            ::close(reader_there);
        else if (errno == ENXIO)
            static_cast<void>(write_fd_or_let_go(STDERR_FILENO, "fractal-tree: waiting for a program to read " +
                                                                    platform::quoted(path) + "\n"));
    }
    return ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
}

failure write_device(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const int fd = open_device(path);
    if (fd < 0) return failure_of_errno(errno);
    failure failed = write_fd(fd, bytes.data(), bytes.size());
    if (::close(fd) != 0 && !failed) failed = failure_of_errno(errno);
    return failed;
}

// The space a regular file needs for `size` bytes, taken before any of its bytes is changed,
// so that a full disk leaves the old file as it was: allocated where the file system can,
// otherwise by writing the new bytes past the old end first. On a failure the file keeps its
// old length.
failure make_room(int fd, off_t old_size, const std::vector<std::uint8_t>& bytes) {
    const auto size = static_cast<off_t>(bytes.size());
    if (size <= old_size) return std::nullopt;
    const int allocated = ::posix_fallocate(fd, 0, size);
    if (allocated == 0) return std::nullopt;
    failure failed;
    if (allocated == ENOSPC || allocated == EFBIG || allocated == EDQUOT) {
        failed = failure_of_errno(allocated);
    } else if (::lseek(fd, old_size, SEEK_SET) != old_size) {
        failed = failure_of_errno(errno);
    } else {
        failed = write_fd(fd, bytes.data() + old_size, bytes.size() - static_cast<std::size_t>(old_size));
        if (!failed && ::fsync(fd) != 0) failed = failure_of_errno(errno);
    }
    if (!failed) return std::nullopt;
    // Back to the old length, as far as it goes. Where even that fails, the old picture is still
    // whole before what was added (no part of a PNG), and the failure said is the first one.
    const bool back_to_old_length = ::ftruncate(fd, old_size) == 0;
    static_cast<void>(back_to_old_length);
    return failed;
}

// A regular file written in place (one with other hard links, or whose owner or attributes a
// new file could not keep): the termination signals are held meanwhile, and the room for the
// new bytes is made first, so that the old picture is lost only to the new one.
failure write_in_place(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const termination_signals_held held;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return failure_of_errno(errno);
    struct stat status {};
    failure failed = ::fstat(fd, &status) != 0 ? failure_of_errno(errno) : make_room(fd, status.st_size, bytes);
    if (!failed && ::lseek(fd, 0, SEEK_SET) != 0) failed = failure_of_errno(errno);
    if (!failed) failed = write_fd(fd, bytes.data(), bytes.size());
    if (!failed && ::ftruncate(fd, static_cast<off_t>(bytes.size())) != 0) failed = failure_of_errno(errno);
    if (!failed && ::fsync(fd) != 0) failed = failure_of_errno(errno);
    if (::close(fd) != 0 && !failed) failed = failure_of_errno(errno);
    return failed;
}

// A new file is made as the shell's > makes one: 0666, less the umask, or as the folder's default
// ACL gives (a chmod afterwards would change what the ACL gave). The page's in-memory file
// system is the exception: its umask of 0777 would leave a file that nobody may read, and the
// page reads the recording from it.
constexpr mode_t creation_mode = 0666;
bool set_new_file_mode([[maybe_unused]] int fd) {
#if defined(__EMSCRIPTEN__)
    return ::fchmod(fd, 0644) == 0;
#else
    return true;
#endif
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

// A new file in a folder, with the termination signals held while it exists. Where the file
// system can, it has no name until it is complete (O_TMPFILE), so that even a run killed
// meanwhile leaves nothing; elsewhere it is .fractal-tree-XXXXXXXX, which
// remove_unfinished_file knows of. It becomes a file of its own only through commit_by_rename
// or commit_by_link; on every other way out it is removed.
class temporary_file {
public:
    explicit temporary_file(const std::string& folder_path) {
        // Only found, not read: a folder that may be written but not listed (a drop box) takes
        // new files too.
#if defined(O_PATH)
        constexpr int folder_flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
#else
        constexpr int folder_flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
        folder_ = ::open(folder_path.empty() ? "." : folder_path.c_str(), folder_flags);
        if (folder_ < 0) {
            failed_ = failure_of_errno(errno);
            return;
        }
#if defined(O_TMPFILE)
        fd_ = ::openat(folder_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, creation_mode);
        if (fd_ >= 0) {
            unnamed_ = true;
            return;
        }
#endif
        fd_ = create_named();
        if (fd_ < 0) {
            failed_ = failure_of_errno(errno);
            return;
        }
        unfinished_folder = folder_;
        hold_unfinished_file(remove_unfinished_file);
    }
    ~temporary_file() {
        close_file();
        if (fd_made_) ::unlinkat(folder_, unfinished_name, 0);
        unfinished_folder = -1;
        if (folder_ >= 0) ::close(folder_);
    }
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;

    // Why it could not be made, or the first step on it that failed.
    const failure& failed() const { return failed_; }
    int fd() const { return fd_; }

    // The bytes, written and on the disk, and the file closed (a file without a name stays
    // open until it has one: closed, it would be gone).
    failure write(const std::vector<std::uint8_t>& bytes) {
        if (!failed_) failed_ = write_fd(fd_, bytes.data(), bytes.size());
        if (!failed_ && ::fsync(fd_) != 0) failed_ = failure_of_errno(errno);
        if (!unnamed_ && close_file() != 0 && !failed_) failed_ = failure_of_errno(errno);
        return failed_;
    }

    // Takes the place of `name` in the folder, replacing the file there. A file without a name
    // gets a temporary one for the rename, as rename needs one.
    failure commit_by_rename(const std::string& name) {
        if (!failed_ && unnamed_) {
            for (int attempt = 0; attempt < 100 && !fd_made_; ++attempt) {
                choose_temporary_name();
                if (link_unnamed(unfinished_name)) {
                    fd_made_ = true;
                    unfinished_folder = folder_;
                    hold_unfinished_file(remove_unfinished_file);
                } else if (errno != EEXIST) {
                    failed_ = failure_of_errno(errno);
                    break;
                }
            }
            if (!fd_made_ && !failed_) failed_ = failure_of_errno(EEXIST);
        }
        if (!failed_ && ::renameat(folder_, unfinished_name, folder_, name.c_str()) != 0) {
            rename_error_ = errno;
            failed_ = failure_of_errno(errno);
        }
        if (!failed_) fd_made_ = false;
        return failed_;
    }

    // Takes the name `name` in the folder only if it is free; true when it did. A name taken
    // is no failure: the caller tries another.
    bool commit_by_link(const std::string& name) {
        if (failed_) return false;
        if (unnamed_ ? link_unnamed(name.c_str()) : ::linkat(folder_, unfinished_name, folder_, name.c_str(), 0) == 0)
            return true;
        if (errno == EEXIST) return false;
        link_error_ = errno;
        failed_ = failure_of_errno(errno);
        return false;
    }
    // The descriptor, once the file has its name, for the caller to close.
    int take_fd() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

    // Whether commit_by_rename failed because the target cannot be replaced, only written (a
    // file mounted there, as a container's bind mount).
    bool target_busy() const { return rename_error_ == EBUSY; }
    // Whether commit_by_link failed because the file system has no hard links (FAT, exFAT).
    bool has_no_links() const { return link_error_ == EPERM || link_error_ == EOPNOTSUPP || link_error_ == ENOSYS; }

private:
    // Gives the file without a name the name `name` in the folder: through /proc, or, without
    // it, through the descriptor itself (which needs a privilege).
    bool link_unnamed(const char* name) const {
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        if (::linkat(AT_FDCWD, self.c_str(), folder_, name, AT_SYMLINK_FOLLOW) == 0) return true;
        if (errno != ENOENT) return false;
#if defined(AT_EMPTY_PATH)
        return ::linkat(fd_, "", folder_, name, AT_EMPTY_PATH) == 0;
#else
        return false;
#endif
    }

    void choose_temporary_name() {
        static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
        std::memcpy(unfinished_name, temporary_prefix, sizeof temporary_prefix - 1);
        char* suffix = unfinished_name + sizeof temporary_prefix - 1;
        for (int n = 0; n < 8; ++n) {
            mix_ ^= mix_ << 13;
            mix_ ^= mix_ >> 7;
            mix_ ^= mix_ << 17;
            suffix[n] = letters[mix_ % (sizeof letters - 1)];
        }
        suffix[8] = '\0';
    }

    int create_named() {
        // The name need not be secret: O_EXCL never opens a file that someone else has made.
        for (int attempt = 0; attempt < 100; ++attempt) {
            choose_temporary_name();
            const int fd = ::openat(folder_, unfinished_name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creation_mode);
            if (fd >= 0) fd_made_ = true;
            if (fd >= 0 || errno != EEXIST) return fd;
        }
        errno = EEXIST;
        return -1;
    }

    int close_file() {
        if (fd_ < 0) return 0;
        const int closed = ::close(fd_);
        fd_ = -1;
        return closed;
    }

    termination_signals_held held_;
    int folder_ = -1, fd_ = -1;
    bool unnamed_ = false;  // made without a name (O_TMPFILE)
    bool fd_made_ = false;  // the temporary name exists and is the file's
    int link_error_ = 0;    // why commit_by_link failed
    int rename_error_ = 0;  // why commit_by_rename failed
    failure failed_;
    std::uint64_t mix_ = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15u ^
                         static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
};

// What replacing a file came to.
struct replaced {
    failure failed;
    bool keep_in_place =
        false;  // the old file's owner, group, mode or attributes could not be kept, or it is mounted there
};

// The new file `fd` takes the old one's owner, group, mode and attributes: whether it took all.
bool takes_the_old_files_ways(int old, int fd) {
    struct stat was {
    }, now{};
    bool kept = ::fstat(old, &was) == 0 && ::fstat(fd, &now) == 0;
    if (kept && (was.st_uid != now.st_uid || was.st_gid != now.st_gid))
        kept = ::fchown(fd, was.st_uid, was.st_gid) == 0;
    return kept && ::fchmod(fd, was.st_mode & 07777) == 0 && copy_attributes(old, fd);
}

// Writes the bytes to a temporary file beside `target` and renames it over the target. `old`
// is the file being replaced (-1 for a new one), whose owner, group, mode and extended
// attributes the new file takes; where they cannot all be kept, nothing is replaced and the
// caller writes in place instead.
replaced replace_atomically(const std::string& target, int old, const std::vector<std::uint8_t>& bytes) {
    const split_path parts = split(target);
    temporary_file made(parts.folder);
    if (made.failed()) return {made.failed()};
    const int fd = made.fd();
    if (old >= 0) {
        if (!takes_the_old_files_ways(old, fd)) return {std::nullopt, true};
    } else if (!set_new_file_mode(fd)) {
        return {failure_of_errno(errno)};
    }
    if (failure why = made.write(bytes)) return {why};
    if (failure why = made.commit_by_rename(parts.name)) return {why, made.target_busy()};
    return {};
}

}  // namespace

void finish_saves_before_ending() {
    std::unique_lock lock(replaces().mutex);
    replaces().ending = true;
    replaces().done.wait(lock, [] { return replaces().count == 0; });
}

failure check_writable(const std::string& path) { return classify(path).refused; }

namespace {

std::string in_folder(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Where the file system has no hard links: the first free number taken by an exclusive create
// (which never replaces a file either), then written with the termination signals held; one
// that cannot be written whole is removed.
numbered_file write_numbered_without_links(const std::string& folder, const std::string& stem,
                                           const std::string& extension, const std::vector<std::uint8_t>& bytes) {
    const termination_signals_held held;
    for (int number = 1; number < most_numbers; ++number) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%03d", number);
        const std::string name = in_folder(folder, stem + "-" + digits + extension);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, creation_mode);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return {"", failure_of_errno(errno)};
        failure failed = write_fd(fd, bytes.data(), bytes.size());
        if (!failed && ::fsync(fd) != 0) failed = failure_of_errno(errno);
        if (::close(fd) != 0 && !failed) failed = failure_of_errno(errno);
        if (!failed) return {name, std::nullopt};
        ::unlink(name.c_str());
        return {"", failed};
    }
    return {"", failure_of_errno(EEXIST)};
}

}  // namespace

numbered_file write_numbered_file(const std::string& folder, const std::string& stem, const std::string& extension,
                                  const std::vector<std::uint8_t>& bytes) {
    temporary_file made(folder);
    if (!made.failed() && !set_new_file_mode(made.fd())) return {"", failure_of_errno(errno)};
    if (failure why = made.write(bytes)) return {"", why};
    // A hard link fails on a name that is taken, where a rename would replace the file.
    for (int number = 1; number < most_numbers; ++number) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%03d", number);
        const std::string name = stem + "-" + digits + extension;
        if (made.commit_by_link(name)) return {in_folder(folder, name), std::nullopt};
        if (made.has_no_links()) return write_numbered_without_links(folder, stem, extension, bytes);
        if (made.failed()) return {"", made.failed()};
    }
    return {"", failure_of_errno(EEXIST)};
}

failure write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const save_target target = classify(path);
    if (target.refused) return target.refused;
    switch (target.what) {
        case save_target::kind::new_file: return replace_atomically(target.path, -1, bytes).failed;
        case save_target::kind::device: return write_device(target.path, bytes);
        case save_target::kind::descriptor: return write_fd(target.fd, bytes.data(), bytes.size());
        case save_target::kind::in_place: return write_in_place(target.path, bytes);
        case save_target::kind::replaceable: break;
    }
    const int old = ::open(target.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (old < 0) return write_in_place(target.path, bytes);  // writable but not readable
    const replaced outcome = replace_atomically(target.path, old, bytes);
    ::close(old);
    if (outcome.keep_in_place) return write_in_place(target.path, bytes);
    return outcome.failed;
}

// The file as it goes: a temporary one beside its name until the first keep, or the file
// itself (in place, a device, a descriptor of the program's). One written in place holds its
// bytes in memory until the first keep, so that the old file is lost only to a new one.
struct file_as_it_goes::state {
    std::unique_ptr<temporary_file> made;
    std::string name;  // in the temporary file's folder
    int fd = -1;
    bool own_fd = true;  // not one of the program's descriptors, which stay open
    bool regular = false;
    bool holding = false;  // in place, not kept yet: the bytes are in `held`
    std::vector<std::uint8_t> held;
    std::int64_t at = 0, end = 0;
};

file_as_it_goes::file_as_it_goes(const std::string& path) : state_(std::make_unique<state>()) {
    state& s = *state_;
    const save_target target = classify(path);
    if ((failed_ = target.refused)) return;
    bool in_place = target.what == save_target::kind::in_place;
    if (target.what == save_target::kind::new_file || target.what == save_target::kind::replaceable) {
        const int old =
            target.what == save_target::kind::new_file ? -1 : ::open(target.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (old < 0 && target.what == save_target::kind::replaceable) {
            in_place = true;  // writable but not readable
        } else {
            const split_path parts = split(target.path);
            s.made = std::make_unique<temporary_file>(parts.folder);
            s.name = parts.name;
            if ((failed_ = s.made->failed())) {
                if (old >= 0) ::close(old);
                return;
            }
            const int fd = s.made->fd();
            // The old file's owner, group, mode and attributes, as replace_atomically keeps them;
            // where they cannot be kept, the file is written in place.
            if (old >= 0) {
                const bool kept = takes_the_old_files_ways(old, fd);
                ::close(old);
                if (!kept) {
                    s.made.reset();
                    in_place = true;
                }
            } else if (!set_new_file_mode(fd)) {
                failed_ = failure_of_errno(errno);
                return;
            }
            if (s.made) {
                s.fd = fd;
                s.regular = true;
                return;
            }
        }
    }
    if (in_place) {
        s.fd = ::open(target.path.c_str(), O_WRONLY | O_CLOEXEC);
        s.regular = s.holding = true;
    } else if (target.what == save_target::kind::descriptor) {
        s.fd = target.fd;
        s.own_fd = false;
    } else {
        s.fd = open_device(target.path);
    }
    if (s.fd < 0) failed_ = failure_of_errno(errno);
}

file_as_it_goes::~file_as_it_goes() {
    if (state_->own_fd && state_->fd >= 0 && !state_->made) ::close(state_->fd);
}

bool file_as_it_goes::can_seek() const { return state_->regular; }
std::int64_t file_as_it_goes::at() const { return state_->at; }
std::int64_t file_as_it_goes::end() const { return state_->end; }

failure file_as_it_goes::write(const std::uint8_t* bytes, std::size_t size) {
    if (failed_) return failed_;
    state& s = *state_;
    if (s.holding) {
        const auto from = static_cast<std::size_t>(s.at);
        try {
            if (from + size > s.held.size()) s.held.resize(from + size);
        } catch (const std::bad_alloc&) {
            return failed_ = out_of_memory;
        }
        std::copy_n(bytes, size, s.held.begin() + static_cast<std::ptrdiff_t>(from));
    } else if ((failed_ = write_fd(s.fd, bytes, size))) {
        return failed_;
    }
    s.at += static_cast<std::int64_t>(size);
    s.end = std::max(s.end, s.at);
    return std::nullopt;
}

failure file_as_it_goes::seek(std::int64_t to) {
    if (failed_) return failed_;
    if (!state_->regular) return failure_of_errno(ESPIPE);
    if (!state_->holding && ::lseek(state_->fd, static_cast<off_t>(to), SEEK_SET) < 0) return failure_of_errno(errno);
    state_->at = to;
    return std::nullopt;
}

failure file_as_it_goes::keep() {
    state& s = *state_;
    if (s.holding) {
        // The old file gives way to the bytes so far as write_in_place's does (the room taken
        // first, the termination signals held); the rest is written straight on.
        const termination_signals_held held;
        struct stat status {};
        if (::fstat(s.fd, &status) != 0) return failed_ = failure_of_errno(errno);
        if ((failed_ = make_room(s.fd, status.st_size, s.held))) return failed_;
        if (::lseek(s.fd, 0, SEEK_SET) != 0) return failed_ = failure_of_errno(errno);
        if ((failed_ = write_fd(s.fd, s.held.data(), s.held.size()))) return failed_;
        if (::ftruncate(s.fd, static_cast<off_t>(s.held.size())) != 0) return failed_ = failure_of_errno(errno);
        if (::lseek(s.fd, static_cast<off_t>(s.at), SEEK_SET) < 0) return failed_ = failure_of_errno(errno);
        s.holding = false;
        std::vector<std::uint8_t>().swap(s.held);
        return std::nullopt;
    }
    if (!s.made) return std::nullopt;
    // On the disk before it has the name, as a whole file is.
    if (::fsync(s.fd) != 0) return failure_of_errno(errno);
    if (failure why = s.made->commit_by_rename(s.name)) return why;
    s.fd = s.made->take_fd();
    s.made.reset();
    return std::nullopt;
}

failure file_as_it_goes::keep_first(std::int64_t size) {
    state& s = *state_;
    if (s.holding)
        s.held.resize(std::min(s.held.size(), static_cast<std::size_t>(size)));
    else if (s.regular && ::ftruncate(s.fd, static_cast<off_t>(size)) != 0)
        return failure_of_errno(errno);
    s.end = std::min(s.end, size);
    s.at = std::min(s.at, size);
    return keep();
}

failure file_as_it_goes::close() {
    state& s = *state_;
    if (s.made || !s.own_fd || s.fd < 0) return std::nullopt;
    failure failed;
    if (s.regular && ::fsync(s.fd) != 0) failed = failure_of_errno(errno);
    if (::close(s.fd) != 0 && !failed) failed = failure_of_errno(errno);
    s.fd = -1;
    return failed;
}

}  // namespace platform
