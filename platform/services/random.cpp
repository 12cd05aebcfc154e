#include "platform/services/random.h"

#include "platform/session/session.h"

namespace platform {

int rand() {
    session& run = session::current();
    const std::uint32_t state = next_rand_state(run.rand_state());
    run.set_rand_state(state);
    return rand_value(state);
}

std::uint32_t rand_state() { return session::current().rand_state(); }
void set_rand_state(std::uint32_t state) { session::current().set_rand_state(state); }

std::uint32_t rand_state_after(std::uint32_t s, std::uint64_t steps) {
    // Square the affine step s -> m s + c while walking the bits of `steps`.
    std::uint32_t m = rand_multiplier, c = rand_increment;
    while (steps != 0) {
        if (steps & 1) s = s * m + c;
        c = c * m + c;
        m = m * m;
        steps >>= 1;
    }
    return s;
}

}  // namespace platform
