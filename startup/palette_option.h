#pragma once
// --palette's colours, found once at start-up, before anything is asked: a name's, or its
// file's, read then and never opened again.
#include <memory>
#include <string>
#include <variant>

#include "platform/port/option_values.h"
#include "platform/view/palettes.h"

namespace startup {

// The palette --palette gives; none for `colour` or where it is not given. A message (exit
// status 2) where its file cannot be read or is no palette, naming the file and the line.
std::variant<std::shared_ptr<const platform::tone_palette>, std::string>
palette_given(const platform::option_values& given);

}  // namespace startup
