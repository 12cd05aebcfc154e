// Whole-file writes on Windows, by the same rules as elsewhere: a new file or a file with one
// name is replaced whole (ReplaceFileW, which keeps the old file's attributes and access
// rights, or else a move with write-through), a device (NUL, CON) is written in place, a file
// the user may not write (read-only) is refused, and a numbered picture never replaces one.
// Names are UTF-8 inside and go to the system's wide functions.
#include "platform/output/write_file.h"
#include "platform/system/give_back.h"

#include <windows.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cwctype>
#include <string>

namespace platform {

namespace {

constexpr wchar_t temporary_prefix[] = L".fractal-tree-";

// The temporary file being written, for remove_unfinished_file: its whole name, plain data.
wchar_t unfinished_name[MAX_PATH + 64];
volatile bool unfinished = false;

// Removes the temporary file of a write in progress, if there is one, for give_back.h.
void remove_unfinished_file() {
    if (unfinished) ::DeleteFileW(unfinished_name);
}

std::wstring widen(const std::string& text) {
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

std::wstring full_path(const std::wstring& path) {
    const DWORD length = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (length == 0) return path;
    std::wstring out(length, L'\0');
    const DWORD got = ::GetFullPathNameW(path.c_str(), length, out.data(), nullptr);
    out.resize(got);
    return out;
}

// The reason for the system's last error, in the words the other systems use.
failure last_failure() {
    switch (::GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME: return failure_of_errno(ENOENT);
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_WRITE_PROTECT: return failure_of_errno(EACCES);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: return failure_of_errno(ENOSPC);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS: return failure_of_errno(EEXIST);
        case ERROR_DIRECTORY: return failure_of_errno(ENOTDIR);
        default: return failure_of_errno(EIO);
    }
}

// The folder part of a path ("" for the current folder) and its name.
struct split_path {
    std::wstring folder, name;
};
split_path split(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return {L"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The names Windows keeps for devices, in any folder and with any extension: the device's
// name in capitals, or "" for a name that is a file's.
std::wstring device_named(const std::wstring& path) {
    std::wstring name = split(path).name;
    name = name.substr(0, name.find(L'.'));
    for (auto& c : name) c = static_cast<wchar_t>(std::towupper(c));
    for (const wchar_t* device : {L"NUL", L"CON", L"PRN", L"AUX", L"CONIN$", L"CONOUT$"})
        if (name == device) return name;
    const bool numbered = name.size() == 4 && (name.rfind(L"COM", 0) == 0 || name.rfind(L"LPT", 0) == 0) &&
                          name[3] >= L'1' && name[3] <= L'9';
    return numbered ? name : L"";
}

std::string narrow(const std::wstring& text) {
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr, nullptr);
    return out;
}

struct save_target {
    enum class kind { new_file, replaceable, device } what = kind::new_file;
    std::wstring path;
    failure refused;
};

save_target classify(const std::string& utf8) {
    save_target target;
    if (utf8.empty()) return target.refused = failure_of_errno(ENOENT), target;
    target.path = widen(utf8);
    // A device named as such (\\.\PIPE\name) is written as it is, and so is NUL alone, as
    // /dev/null is elsewhere. Any other device's name (con.png, LPT1, nul.txt) is almost always a
    // file name that Windows would take for a device, which would take no picture or lose it: it
    // is refused before the run, not after the drawing.
    if (target.path.rfind(L"\\\\.\\", 0) == 0) return target.what = save_target::kind::device, target;
    if (const std::wstring device = device_named(target.path); !device.empty()) {
        if (split(target.path).name.size() == 3 && device == L"NUL")
            return target.what = save_target::kind::device, target;
        return target.refused = narrow(device) + " is the name of a device on Windows, not of a file", target;
    }
    const DWORD attributes = ::GetFileAttributesW(target.path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        if (::GetLastError() != ERROR_FILE_NOT_FOUND) return target.refused = last_failure(), target;
        const std::wstring folder = split(target.path).folder;
        if (split(target.path).name.empty()) return target.refused = failure_of_errno(EISDIR), target;
        if (!folder.empty()) {
            const DWORD folder_attributes = ::GetFileAttributesW(folder.c_str());
            if (folder_attributes == INVALID_FILE_ATTRIBUTES) return target.refused = last_failure(), target;
            if (!(folder_attributes & FILE_ATTRIBUTE_DIRECTORY))
                return target.refused = failure_of_errno(ENOTDIR), target;
        }
        return target;
    }
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return target.refused = failure_of_errno(EISDIR), target;
    if (attributes & FILE_ATTRIBUTE_READONLY) return target.refused = failure_of_errno(EACCES), target;
    target.what = save_target::kind::replaceable;
    return target;
}

failure write_all(HANDLE file, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD wrote = 0;
        const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - done, 1u << 30));
        if (!::WriteFile(file, bytes.data() + done, piece, &wrote, nullptr)) return last_failure();
        done += wrote;
    }
    return std::nullopt;
}

failure write_in_place(const std::wstring& path, const std::vector<std::uint8_t>& bytes) {
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_failure();
    const failure failed = write_all(file, bytes);
    ::CloseHandle(file);
    return failed;
}

// A new file, .fractal-tree-XXXXXXXX, in a folder. It becomes a file of its own only through
// commit; on every other way out it is removed. remove_unfinished_file knows of it meanwhile.
class temporary_file {
public:
    explicit temporary_file(const std::wstring& folder) {
        std::uint64_t mix = static_cast<std::uint64_t>(::GetCurrentProcessId()) * 0x9E3779B97F4A7C15u ^
                            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        for (int attempt = 0; attempt < 100; ++attempt) {
            wchar_t suffix[16];
            mix ^= mix << 13;
            mix ^= mix >> 7;
            mix ^= mix << 17;
            std::swprintf(suffix, 16, L"%08llx", static_cast<unsigned long long>(mix & 0xFFFFFFFFu));
            path_ = full_path(folder + temporary_prefix + suffix);
            file_ = ::CreateFileW(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file_ != INVALID_HANDLE_VALUE || ::GetLastError() != ERROR_FILE_EXISTS) break;
        }
        if (file_ == INVALID_HANDLE_VALUE || path_.size() >= MAX_PATH + 63) {
            failed_ = last_failure();
            return;
        }
        path_.copy(unfinished_name, path_.size());
        unfinished_name[path_.size()] = L'\0';
        unfinished = true;
        hold_unfinished_file(remove_unfinished_file);
    }
    ~temporary_file() {
        close();
        if (!committed_ && file_made()) ::DeleteFileW(path_.c_str());
        unfinished = false;
    }
    temporary_file(const temporary_file&) = delete;
    temporary_file& operator=(const temporary_file&) = delete;

    const failure& failed() const { return failed_; }

    // The bytes, written and on the disk, and the file closed.
    failure write(const std::vector<std::uint8_t>& bytes) {
        if (!failed_) failed_ = write_all(file_, bytes);
        if (!failed_ && !::FlushFileBuffers(file_)) failed_ = last_failure();
        close();
        return failed_;
    }

    // Takes the place of `target`, replacing the file there (keeping its attributes and access
    // rights where the system can) or, with `replace` false, only if the name is free; true
    // when it did. A name taken is no failure then: the caller tries another.
    bool commit(const std::wstring& target, bool replace) {
        if (failed_) return false;
        const std::wstring whole = full_path(target);
        const DWORD old_attributes = replace ? ::GetFileAttributesW(whole.c_str()) : INVALID_FILE_ATTRIBUTES;
        bool done =
            old_attributes != INVALID_FILE_ATTRIBUTES &&
            ::ReplaceFileW(whole.c_str(), path_.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr);
        if (!done)
            done = ::MoveFileExW(path_.c_str(), whole.c_str(),
                                 MOVEFILE_WRITE_THROUGH | (replace ? MOVEFILE_REPLACE_EXISTING : 0));
        if (done) {
            committed_ = true;
            // The old file's attributes (hidden, system, archive), where the replacing itself
            // did not keep them.
            if (old_attributes != INVALID_FILE_ATTRIBUTES) ::SetFileAttributesW(whole.c_str(), old_attributes);
            return true;
        }
        const DWORD error = ::GetLastError();
        if (replace || (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS)) failed_ = last_failure();
        return false;
    }

private:
    bool file_made() const { return !path_.empty() && unfinished; }
    void close() {
        if (file_ != INVALID_HANDLE_VALUE) ::CloseHandle(file_);
        file_ = INVALID_HANDLE_VALUE;
    }

    std::wstring path_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    bool committed_ = false;
    failure failed_;
};

}  // namespace

failure check_writable(const std::string& path) { return classify(path).refused; }

failure write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const save_target target = classify(path);
    if (target.refused) return target.refused;
    if (target.what == save_target::kind::device) return write_in_place(target.path, bytes);
    temporary_file made(split(target.path).folder);
    if (failure why = made.write(bytes)) return why;
    made.commit(target.path, true);
    return made.failed();
}

numbered_file write_numbered_file(const std::string& folder, const std::string& stem, const std::string& extension,
                                  const std::vector<std::uint8_t>& bytes) {
    constexpr int most_numbers = 1000000;
    const std::string prefix = folder.empty() || folder.back() == '\\' || folder.back() == '/' ? folder : folder + "\\";
    temporary_file made(widen(prefix));
    if (failure why = made.write(bytes)) return {"", why};
    for (int number = 1; number < most_numbers; ++number) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%03d", number);
        const std::string name = prefix + stem + "-" + digits + extension;
        if (made.commit(widen(name), false)) return {name, std::nullopt};
        if (made.failed()) return {"", made.failed()};
    }
    return {"", failure_of_errno(EEXIST)};
}

// Only videos are written as they go, and this system's build has none (it refuses them before
// a run starts): a file asked for anyway is refused, never half made.
struct file_as_it_goes::state {};

file_as_it_goes::file_as_it_goes(const std::string&)
    : state_(std::make_unique<state>()), failed_("this build writes no file as it goes") {}
file_as_it_goes::~file_as_it_goes() = default;
bool file_as_it_goes::can_seek() const { return false; }
std::int64_t file_as_it_goes::at() const { return 0; }
std::int64_t file_as_it_goes::end() const { return 0; }
failure file_as_it_goes::write(const std::uint8_t*, std::size_t) { return failed_; }
failure file_as_it_goes::seek(std::int64_t) { return failed_; }
failure file_as_it_goes::keep() { return failed_; }
failure file_as_it_goes::keep_first(std::int64_t) { return failed_; }
failure file_as_it_goes::close() { return failed_; }

}  // namespace platform
