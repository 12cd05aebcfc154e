#include "tests/scratch_folder.h"

#include <dirent.h>
#include <stdlib.h>

#include <cstdlib>
#include <stdexcept>

scratch_folder::scratch_folder(const std::string& tag) {
    std::string name = "/tmp/fractal-tree-" + tag + ".XXXXXX";
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a folder under /tmp");
    path_ = name;
}

scratch_folder::~scratch_folder() {
    // A test may have taken away write permission; give it back so that everything goes.
    std::system(("chmod -R u+w '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'").c_str());
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(dir);
    return names;
}
