// Fuzz target for the pictures --from reads: a file's bytes, as a user may be handed them, go
// through libpng's reading of the text chunks, the Command's reading and the option parser
// behind it, with a few sets of options beside --from. Whatever the bytes, nothing may crash,
// read an undefined value or take memory beyond a bound; and a picture that is taken gives a
// command line the parser takes, with at most two replies typed ahead.
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "startup/from_picture.h"
#include "startup/options.h"

namespace {

void require(bool holds) {
    if (!holds) __builtin_trap();
}

// The options given beside --from: none that shows anything, a view, a shade, a size.
const std::vector<std::string> given_beside[] = {
    {"--headless", "--save", "out.png"},
    {"--headless", "--view", "-0.1,0,0.1,0.2", "--save", "out.png"},
    {"--headless", "--shade", "--gamma", "2", "--save", "out.png"},
    {"--size", "64x48", "--save-scale=2"},
};

// The file the bytes are written to, made once (in a folder in memory where there is one).
std::string file_path;
int file = -1;

void remove_file() { ::unlink(file_path.c_str()); }

void write_file(const std::uint8_t* data, std::size_t size) {
    require(::ftruncate(file, 0) == 0);
    for (std::size_t done = 0; done < size;) {
        const ssize_t written = ::pwrite(file, data + done, size - done, static_cast<off_t>(done));
        require(written > 0);
        done += static_cast<std::size_t>(written);
    }
}

// The replies typed ahead: each a reply ended by a newline, two at most.
void check_typed(const std::string& typed) {
    std::size_t lines = 0;
    for (std::size_t at = 0; at < typed.size(); ++lines) {
        const std::size_t end = typed.find('\n', at);
        require(end != std::string::npos);
        const std::string reply = typed.substr(at, end - at);
        const std::size_t first_digit = !reply.empty() && reply[0] == '-';
        require(reply.size() > first_digit);
        for (std::size_t n = first_digit; n < reply.size(); ++n)
            require(std::isdigit(static_cast<unsigned char>(reply[n])));
        at = end + 1;
    }
    require(lines <= 2);
}

void read_back() {
    for (const std::vector<std::string>& given : given_beside) {
        std::vector<std::string> arguments = {"--from", file_path};
        arguments.insert(arguments.end(), given.begin(), given.end());
        const auto started = startup::from_picture(arguments);
        const auto* start = std::get_if<startup::picture_start>(&started);
        if (!start) {
            require(!std::get<std::string>(started).empty());
            continue;
        }
        check_typed(start->typed_ahead);
        // What is taken is checked as the command line: the run starts with it.
        require(startup::parse_options(start->arguments).what == startup::parsed_options::action::run);
        for (const std::string& argument : start->arguments)
            require(argument.rfind("--from", 0) != 0 && argument != "--record");
    }
}

// The bytes with each chunk's CRC made right, so that what changes in a chunk reaches the
// reading of it rather than libpng's check of its CRC; false where none changed.
bool mend_crcs(std::vector<std::uint8_t>& bytes) {
    bool changed = false;
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        const std::uint32_t length = std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
                                     std::uint32_t{bytes[at + 2]} << 8 | bytes[at + 3];
        if (length > bytes.size() - at - 12) break;
        const std::size_t end = at + 8 + length;
        const auto crc = static_cast<std::uint32_t>(::crc32(0, &bytes[at + 4], static_cast<uInt>(length + 4)));
        for (int n = 0; n < 4; ++n) {
            const auto byte = static_cast<std::uint8_t>(crc >> (24 - 8 * n));
            changed = changed || bytes[end + n] != byte;
            bytes[end + n] = byte;
        }
        at = end + 4;
    }
    return changed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                         : std::getenv("TMPDIR")         ? std::getenv("TMPDIR")
                                                         : "/tmp";
    std::string name = std::string(folder) + "/picture_fuzz-XXXXXX";
    file = ::mkstemp(name.data());
    require(file >= 0);
    file_path = name;
    std::atexit(remove_file);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    write_file(data, size);
    read_back();
    std::vector<std::uint8_t> mended(data, data + size);
    if (mend_crcs(mended)) {
        write_file(mended.data(), mended.size());
        read_back();
    }
    return 0;
}
