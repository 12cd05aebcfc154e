#pragma once
// Opening a file the user names for reading (--from's picture): only a regular file, and at
// once, whatever the name turns out to be.
#include <cstdio>
#include <string>

#include "platform/system/failure.h"

namespace platform {

// `path` opened to be read as bytes, where it is a regular file (through links): a folder, a
// named pipe (whose open would wait for a writer) or a device is refused at once, saying which.
struct file_to_read {
    std::FILE* file = nullptr;  // the caller's to close
    failure why;
};
file_to_read open_to_read(const std::string& path);

}  // namespace platform
