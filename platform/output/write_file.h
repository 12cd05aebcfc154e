#pragma once
// Writing a whole file so that a failure never leaves a half-written one behind: the upper
// level of writing, over write_fd.

#include <cstdint>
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

// For the thread that takes the termination signals (the start-up's, on POSIX systems): waits
// until no file is being replaced and lets no new replace begin, so that the program then ends
// with every picture whole.
void finish_saves_before_ending();

}  // namespace platform
