#pragma once
// The options a run was given, by the identifiers of the start-up's table of options (each of
// its rows names one), with their values as that table checked them: what the session's
// settings and each backend take of the command line, each reading its own. Read by
// identifier, an option typed wrong does not compile.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Every option there is, one a row of the table of options.
enum class option_id {
    headless,
    terminal,
    terminal_graphics,
    terminal_size,
    scale,
    fullscreen,
    look,
    save,
    save_scale,
    view,
    size,
    shade,
    gamma,
    brightness,
    oversample,
    palette,
    hue_by,
    attractor,
    from,
    rate,
    record,
    video,
    seconds,
    fps,
    again,
    help,
    version,
};

class option_values {
public:
    void set(option_id id, std::string value) { values_.emplace_back(id, std::move(value)); }

    bool given(option_id id) const { return find(id) != nullptr; }
    // The value as given, or nothing.
    std::optional<std::string> text(option_id id) const {
        const std::string* value = find(id);
        return value ? std::optional<std::string>(*value) : std::nullopt;
    }
    // A whole number's value, or 0 where it was not given.
    std::uint64_t number(option_id id) const {
        const std::string* value = find(id);
        return value ? std::stoull(*value) : 0;
    }
    // A decimal number's value, or `otherwise` where it was not given.
    double decimal(option_id id, double otherwise) const {
        const std::string* value = find(id);
        return value ? std::stod(*value) : otherwise;
    }
    // A size given as COLSxROWS (or WxH), or 0 x 0 where it was not given.
    std::pair<int, int> size(option_id id) const {
        const std::string* value = find(id);
        if (!value) return {0, 0};
        const auto by = value->find('x');
        return {std::stoi(value->substr(0, by)), std::stoi(value->substr(by + 1))};
    }

private:
    const std::string* find(option_id id) const {
        for (const auto& [given_id, value] : values_)
            if (given_id == id) return &value;
        return nullptr;
    }

    std::vector<std::pair<option_id, std::string>> values_;
};

}  // namespace platform
