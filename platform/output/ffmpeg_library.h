#pragma once
// FFmpeg's libraries, loaded only when a video is asked for: linked, they (and the hundred
// libraries of codecs they bring) tripled the program's start and took 170 MB more of address
// space in every run, which the runs under a memory limit could not spare. The functions the
// video takes, each looked up once by name in the library of the major version built against.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "platform/system/failure.h"

namespace platform {

// Each function's library, and its name.
#define FRACTAL_TREE_FFMPEG_FUNCTIONS(F)                                                                               \
    F(avutil, av_malloc)                                                                                               \
    F(avutil, av_free)                                                                                                 \
    F(avutil, av_freep)                                                                                                \
    F(avutil, av_strerror)                                                                                             \
    F(avutil, av_opt_set)                                                                                              \
    F(avutil, av_frame_alloc)                                                                                          \
    F(avutil, av_frame_free)                                                                                           \
    F(avutil, av_frame_get_buffer)                                                                                     \
    F(avutil, av_frame_make_writable)                                                                                  \
    F(avutil, av_log_set_level)                                                                                        \
    F(swscale, sws_getContext)                                                                                         \
    F(swscale, sws_freeContext)                                                                                        \
    F(swscale, sws_scale)                                                                                              \
    F(avcodec, avcodec_find_encoder_by_name)                                                                           \
    F(avcodec, avcodec_alloc_context3)                                                                                 \
    F(avcodec, avcodec_free_context)                                                                                   \
    F(avcodec, avcodec_open2)                                                                                          \
    F(avcodec, avcodec_parameters_from_context)                                                                        \
    F(avcodec, avcodec_send_frame)                                                                                     \
    F(avcodec, avcodec_receive_packet)                                                                                 \
    F(avcodec, av_packet_alloc)                                                                                        \
    F(avcodec, av_packet_free)                                                                                         \
    F(avcodec, av_packet_rescale_ts)                                                                                   \
    F(avformat, avformat_alloc_output_context2)                                                                        \
    F(avformat, avformat_free_context)                                                                                 \
    F(avformat, avformat_new_stream)                                                                                   \
    F(avformat, avformat_write_header)                                                                                 \
    F(avformat, av_interleaved_write_frame)                                                                            \
    F(avformat, av_write_frame)                                                                                        \
    F(avformat, av_write_trailer)                                                                                      \
    F(avformat, avio_alloc_context)                                                                                    \
    F(avformat, avio_context_free)                                                                                     \
    F(avformat, avio_flush)

struct ffmpeg_functions {
#define FRACTAL_TREE_FFMPEG_MEMBER(library, name) decltype(&::name) name = nullptr;
    FRACTAL_TREE_FFMPEG_FUNCTIONS(FRACTAL_TREE_FFMPEG_MEMBER)
#undef FRACTAL_TREE_FFMPEG_MEMBER
};

// The functions, loaded at the first call (from any thread: once), or why they could not be:
// nullptr with `why` set.
const ffmpeg_functions* ffmpeg(failure& why);

}  // namespace platform
