#pragma once

namespace startup {

// Before the first prompt, in a browser with threads: a short drawing on a scratch screen,
// which leaves the run as it was. A browser first runs a page's WebAssembly through a quick
// compiler and optimizes a function only once it has run for a while; a function already
// running stays as it was. The engine's workers run their loops once each, on every core
// at once, and left to themselves drew the longest count a dozen times slower than the
// optimized code. Elsewhere, nothing.
void warm_up_the_engine();

}  // namespace startup
