#pragma once
// The program itself, as main runs it over the session that start-up made: the dialogue, the
// drawing and the key of each picture, through the services by their names.
#include <cstdint>
#include <vector>

namespace app {

// What a picture's two replies gave, as the program reads them.
struct replies {
    std::int64_t colour = 15;
    std::int64_t count = 0;
};

// One picture: the two prompts and their replies, the drawing, and the closing key.
replies one_picture();

// Every picture of the run (with --again, until no other is asked for), and the run's end:
// the exit status. `read`, where given, gets each picture's replies.
int run_pictures(std::vector<replies>* read = nullptr);

}  // namespace app
