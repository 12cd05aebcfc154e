#pragma once
// The options a run was given, by their names as typed ("--scale"), with their values as the
// start-up's table of options checked them: what the session's settings and each backend take
// of the command line, each reading its own.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class option_values {
public:
    void set(std::string_view name, std::string value) { values_.emplace_back(name, std::move(value)); }

    bool given(std::string_view name) const { return find(name) != nullptr; }
    // The value as given, or nothing.
    std::optional<std::string> text(std::string_view name) const {
        const std::string* value = find(name);
        return value ? std::optional<std::string>(*value) : std::nullopt;
    }
    // A whole number's value, or 0 where it was not given.
    std::uint64_t number(std::string_view name) const {
        const std::string* value = find(name);
        return value ? std::stoull(*value) : 0;
    }
    // A size given as COLSxROWS (or WxH), or 0 x 0 where it was not given.
    std::pair<int, int> size(std::string_view name) const {
        const std::string* value = find(name);
        if (!value) return {0, 0};
        const auto by = value->find('x');
        return {std::stoi(value->substr(0, by)), std::stoi(value->substr(by + 1))};
    }

private:
    const std::string* find(std::string_view name) const {
        for (const auto& [given_name, value] : values_)
            if (given_name == name) return &value;
        return nullptr;
    }

    std::vector<std::pair<std::string, std::string>> values_;
};

}  // namespace platform
