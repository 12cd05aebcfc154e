#pragma once
// A private folder under /tmp (the temporary folder on Windows) for one test, removed with everything in it when the test ends.
#include <string>
#include <vector>

class scratch_folder {
public:
    explicit scratch_folder(const std::string& tag);
    ~scratch_folder();
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// The names in a folder, without "." and "..", in the order the folder lists them.
std::vector<std::string> names_in(const std::string& folder);
