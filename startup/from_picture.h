#pragma once
// --from FILE.png: a picture the program saved, drawn again. Its Command text (recipe.h) gives
// the replies, typed ahead, and the options that show it; the options given beside --from
// override its own. The text is data: only a line of the form the program writes is taken,
// its options checked as the command line's are, and nothing of it is run.
#include <string>
#include <variant>
#include <vector>

namespace startup {

struct picture_start {
    std::vector<std::string> arguments;  // the command line, --from replaced by the picture's options
    std::string typed_ahead;             // its replies, each ended with a newline
    std::vector<std::string> own = {};   // the names of the picture's options kept ("--palette")
};

// `arguments` as they are where they hold no --from; otherwise with the picture's options and
// replies. A message (for exit status 2) where the file cannot say how it was made.
std::variant<picture_start, std::string> from_picture(const std::vector<std::string>& arguments);

}  // namespace startup
