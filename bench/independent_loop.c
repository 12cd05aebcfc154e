/* The tree's loop written plainly: compiled as C with -O2 and no contraction (its own flags in
   bench/CMakeLists.txt), the sums in the x87's extended format (long double), each coordinate
   kept as a float, the points set in an array. */
#include "bench/independent_loop.h"

static const float a[4] = {0.0f, 0.1f, 0.42f, 0.42f}, b[4] = {0.0f, 0.0f, -0.42f, 0.42f};
static const float c[4] = {0.0f, 0.0f, 0.42f, -0.42f}, d[4] = {0.5f, 0.1f, 0.42f, 0.42f};
static const float e[4] = {0.0f, 0.0f, 0.0f, 0.0f}, f[4] = {0.0f, 0.2f, 0.2f, 0.2f};
static const int p[4] = {1638, 6553, 19660, 32767};

unsigned long independent_loop(unsigned long count, unsigned char* window) {
    unsigned long state = 1, marked = 0, i;
    float x = 0.0f, y = 0.0f;
    for (i = 0; i < count; ++i) {
        int j, k, px, py;
        float newx;
        state = (state * 214013UL + 2531011UL) & 0xffffffffUL;
        j = (int)((state >> 16) & 0x7fff);
        k = j < p[0] ? 0 : j < p[1] ? 1 : j < p[2] ? 2 : 3;
        newx = (float)((long double)a[k] * x + (long double)b[k] * y + e[k]);
        y = (float)((long double)c[k] * x + (long double)d[k] * y + f[k]);
        x = newx;
        px = (int)(750.0L * x);
        py = (int)(750.0L * y - 160.0L);
        if (px >= -320 && px < 320 && py >= -240 && py < 240) {
            unsigned char* at = &window[(py + 240) * 640 + (px + 320)];
            marked += !*at;
            *at = 1;
        }
    }
    return marked;
}
