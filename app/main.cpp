// fractal-tree: asks for a colour and a number of iterations, draws the tree of four affine
// maps by random iteration, and waits for a key.
#include <cstdint>
#include <new>

#include "platform/console.h"
#include "platform/graphics.h"
#include "startup/start.h"
#include "tree/draw.h"
#include "tree/file_scope.h"
#include "tree/table.h"

int main(int argc, char* argv[], char* envp[]) try {
    const startup::started started = startup::start(argc, argv, envp);
    if (!started.run) return started.exit_status;

    for (;;) {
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
        // With --again, the next picture is the one a new run would draw.
        if (!started.run->next_picture()) break;
        tree::start_afresh();
    }
    return started.run->finish();
} catch (const std::bad_alloc&) {
    return startup::end_out_of_memory();
}
