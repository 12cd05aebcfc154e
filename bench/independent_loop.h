#pragma once
// The tree's loop written plainly in C, as the original would have been compiled, and owing
// nothing to the program's code: the benchmarks' measure of what "a plain loop" costs.
#ifdef __cplusplus
extern "C" {
#endif

// Plays `count` iterations from the origin with the run-time library's generator, never
// seeded, marking each point reached inside the 640 x 480 plotting window in `window` (a byte
// each, row by row from the bottom left); returns how many points it marked that were not yet.
unsigned long independent_loop(unsigned long count, unsigned char* window);

#ifdef __cplusplus
}
#endif
