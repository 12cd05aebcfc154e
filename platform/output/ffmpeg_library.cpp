/*
 * Opens FFmpeg's four shared libraries while the program runs and fills a table of function
 * pointers from them. The outcome, the table or the reason there is none, is kept in one static
 * object that later calls of ffmpeg() read.
 */
#include "platform/output/ffmpeg_library.h"

#include <dlfcn.h>

#include <mutex>
#include <string>

namespace platform {

namespace {

// The libraries' names of the major versions the headers are of.
#define FRACTAL_TREE_SONAME(library, major) "lib" #library ".so." AV_STRINGIFY(major)
// A major version N in avutil's header gives "libavutil.so.N", so that a library of another major
// version is not opened in its place.
const struct {
    const char* avutil = FRACTAL_TREE_SONAME(avutil, LIBAVUTIL_VERSION_MAJOR);
    const char* swscale = FRACTAL_TREE_SONAME(swscale, LIBSWSCALE_VERSION_MAJOR);
    const char* avcodec = FRACTAL_TREE_SONAME(avcodec, LIBAVCODEC_VERSION_MAJOR);
    const char* avformat = FRACTAL_TREE_SONAME(avformat, LIBAVFORMAT_VERSION_MAJOR);
} sonames;
#undef FRACTAL_TREE_SONAME

struct loaded {
    ffmpeg_functions functions;
    failure why;
};

loaded load() {
    loaded found;
    struct {
        void *avutil = nullptr, *swscale = nullptr, *avcodec = nullptr, *avformat = nullptr;
    } handles;
    // Kept open for the rest of the run: the functions stay valid.
    const auto open = [&](void*& handle, const char* name) {
        // After the first failure the remaining libraries are skipped, and `why` keeps that first
        // reason.
        if (found.why) return;
        handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!handle) found.why = std::string("FFmpeg's libraries could not be loaded (") + dlerror() + ")";
    };
    open(handles.avutil, sonames.avutil);
    open(handles.swscale, sonames.swscale);
    open(handles.avcodec, sonames.avcodec);
    open(handles.avformat, sonames.avformat);
    if (found.why) return found;
// Each pointer takes its type from FFmpeg's own declaration. Every name is looked up even after
// one is missing, but the first one missing is reported.
#define FRACTAL_TREE_FFMPEG_LOOKUP(library, name)                                                                      \
    found.functions.name = reinterpret_cast<decltype(&::name)>(dlsym(handles.library, #name));                         \
    if (!found.functions.name && !found.why) found.why = std::string("FFmpeg's ") + sonames.library + " has no " #name;
    FRACTAL_TREE_FFMPEG_FUNCTIONS(FRACTAL_TREE_FFMPEG_LOOKUP)
#undef FRACTAL_TREE_FFMPEG_LOOKUP
    return found;
}

}  // namespace

const ffmpeg_functions* ffmpeg(failure& why) {
    // A failure is kept as well: later calls give the same reason and do not try again.
    static const loaded once = load();
    why = once.why;
    return once.why ? nullptr : &once.functions;
}

}  // namespace platform
