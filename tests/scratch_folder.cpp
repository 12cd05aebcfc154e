/*
 * Makes a uniquely named directory and later deletes it with its contents, through std::filesystem
 * on Windows and through mkdtemp and shell commands elsewhere. The constructor throws if it gets
 * no directory, so the destructor runs only with path_ set.
 */
#include "tests/scratch_folder.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#if !defined(_WIN32)
#include <stdlib.h>
#endif

scratch_folder::scratch_folder(const std::string& tag) {
#if defined(_WIN32)
    // A new name in the system's temporary folder; create_directory fails on one that is taken.
    const auto base = std::filesystem::temp_directory_path();
    auto mix = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    // An empty path_ means no folder yet: a failed creation leaves it empty, and mix steps on,
    // wrapping as unsigned, to another name.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt, mix = mix * 6364136223846793005ull + 1) {
        const auto candidate = base / ("fractal-tree-" + tag + "." + std::to_string(mix % 1000000007ull));
        std::error_code error;
        if (std::filesystem::create_directory(candidate, error)) path_ = candidate.generic_string();
    }
    if (path_.empty()) throw std::runtime_error("cannot make a folder in the temporary folder");
#else
    // mkdtemp overwrites the six X's in place, so name must be a writable string.
    std::string name = "/tmp/fractal-tree-" + tag + ".XXXXXX";
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a folder under /tmp");
    path_ = name;
#endif
}

scratch_folder::~scratch_folder() {
#if defined(_WIN32)
    std::error_code error;
    // With the error_code, a file that cannot be deleted raises no exception out of the
    // destructor.
    std::filesystem::remove_all(path_, error);
#else
    // A test may have taken away write permission; give it back so that everything goes.
    std::system(("chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'").c_str());
#endif
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // A folder that cannot be opened gives an empty list, as an empty one does.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    return names;
}
