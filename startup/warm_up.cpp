#include "startup/warm_up.h"

#if defined(__EMSCRIPTEN_PTHREADS__)
#include "platform/session/session.h"
#include "tree/draw.h"
#include "tree/file_scope.h"
#include "tree/table.h"
#endif

namespace startup {

void warm_up_the_engine() {
#if defined(__EMSCRIPTEN_PTHREADS__)
    // Two workers, so that the other cores are free for the compiler meanwhile; enough steps
    // (a few tenths of a second) for every loop of the walks to be optimized.
    constexpr unsigned count = 20'000'000;
    {
        const platform::session scratch;  // its own screen and generator, until it goes
        tree::start_afresh();
        tree::set_transform_table();
        engine::engine_settings two_workers;
        two_workers.threads = 2;
        tree::draw_in_parallel(count, two_workers);
    }
    tree::start_afresh();
#endif
}

}  // namespace startup
