#include "app/program.h"

#include "platform/services/console.h"
#include "platform/services/graphics.h"
#include "platform/services/run.h"
#include "tree/draw.h"
#include "tree/file_scope.h"
#include "tree/table.h"

namespace app {

replies one_picture() {
    // What a reply that is not a number leaves: colour 15 (as the display clamps any other
    // number) and no iterations.
    std::int64_t cnum = 15;
    std::int64_t iter = 0;

    platform::_setvideomode(platform::video_mode_ega_640x350);
    platform::printf("Enter the color (1-15) you wish to use: ");
    platform::scanf("%d", &cnum);
    platform::printf("Enter the number of iterations to use: ");
    platform::scanf("%d", &iter);
    platform::_clearscreen(platform::clear_full_screen);
    tree::set_transform_table();
    tree::image_draw(cnum, iter);
    platform::getch();
    return {cnum, iter};
}

int run_pictures(std::vector<replies>* read) {
    for (;;) {
        const replies got = one_picture();
        if (read) read->push_back(got);
        // With --again, the next picture is the one a new run would draw.
        if (!platform::next_picture()) break;
        tree::start_afresh();
    }
    return platform::finish_run();
}

}  // namespace app
