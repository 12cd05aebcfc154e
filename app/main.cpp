// fractal-tree: asks for a colour and a number of iterations, draws the tree of four affine
// maps by random iteration, and waits for a key.
#include <new>

#include "app/program.h"
#include "startup/start.h"

int main(int argc, char* argv[], char* envp[]) try {
    // The session the start-up makes is the one the program's services act on while it lives.
    const startup::started started = startup::start(argc, argv, envp);
    if (!started.run) return started.exit_status;
    return app::run_pictures();
} catch (const std::bad_alloc&) {
    return startup::end_out_of_memory();
}
