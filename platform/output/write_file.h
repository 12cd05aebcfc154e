#pragma once
// Writing a whole file so that a failure never leaves a half-written one behind: the upper
// level of writing, over write_fd.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/system/failure.h"

namespace platform {

// Writes only where writing the file itself may: a file the user may not write is refused.
// A new file, or a regular file with one name, is replaced atomically: the bytes go to a
// temporary file beside it (.fractal-tree-XXXXXX), which takes the old file's owner, group,
// mode and extended attributes and is renamed over it once complete. Where those cannot be
// kept, or the file has other hard links, it is written in place instead, the new bytes being
// complete in memory. Symbolic links are followed, a dangling one to the file it names, and
// stay as they are. Anything else that exists (a device, a pipe) is written in place. The
// termination signals wait while a file is replaced, so a run they end leaves the old file
// or the new one, whole.
// On failure the temporary file is gone and an existing file is left whole.
[[nodiscard]] failure write_file(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Whether write_file could write `path` at all, without writing anything: its folder exists,
// is a folder and may be written, or the file is one the user may write. For finding out
// before a run what would otherwise fail only at its end.
[[nodiscard]] failure check_writable(const std::string& path);

// A new file in `folder` ("" for the current one), named `stem`-NNN`extension` with the first
// number from 001 on whose name is not taken; never replaces a file. The file appears whole,
// under its name, or not at all.
struct numbered_file {
    std::string name;  // the name it got, in the folder given (folder/stem-NNN.extension)
    failure failed;
};
[[nodiscard]] numbered_file write_numbered_file(const std::string& folder, const std::string& stem,
                                                const std::string& extension, const std::vector<std::uint8_t>& bytes);

// A file written as it goes (a video, whose frames so far are worth keeping when the disk
// fills), by write_file's rules where they can hold: a new file, or a regular file with one
// name, is made beside it (taking the old file's owner, group, mode and attributes) and takes
// its name at the first keep(), so that until the new file has something whole the old one is
// whole, and a failure before it leaves the old file as it was. Past that, the file under its
// name grows, and a run cut off leaves what was written. A file with other hard links is
// written in place from its start; a device or one of the program's own descriptors is only
// written, and cannot go back. One thread at a time.
class file_as_it_goes {
public:
    explicit file_as_it_goes(const std::string& path);
    ~file_as_it_goes();  // one never kept is removed, where it was made beside its name
    file_as_it_goes(const file_as_it_goes&) = delete;
    file_as_it_goes& operator=(const file_as_it_goes&) = delete;

    // Why it could not be opened, or the first write that failed: every write after it fails.
    const failure& failed() const { return failed_; }
    // Whether it may go back (seek) to fill in what it wrote before.
    bool can_seek() const;
    // Where the next bytes go, and how far the file goes.
    std::int64_t at() const;
    std::int64_t end() const;
    [[nodiscard]] failure write(const std::uint8_t* bytes, std::size_t size);
    [[nodiscard]] failure seek(std::int64_t to);

    // What is written so far is a whole file: it has its name from now on.
    [[nodiscard]] failure keep();
    // After a failure: the file back to its first `size` bytes (its last whole part), and kept.
    [[nodiscard]] failure keep_first(std::int64_t size);
    // Written to the disk, and closed.
    [[nodiscard]] failure close();

    struct state;

private:
    std::unique_ptr<state> state_;
    failure failed_;
};

// For the thread that takes the termination signals (the start-up's, on POSIX systems): waits
// until no file is being replaced and lets no new replace begin, so that the program then ends
// with every picture whole.
void finish_saves_before_ending();

}  // namespace platform
