/*
 * Reads a video through FFmpeg: opens the file, finds its best video stream, feeds that stream's
 * packets to a decoder and turns the frames that come out into RGB. read_video_file() takes the
 * steps in that order and returns early where one fails, leaving ok false; receive() decodes and
 * converts.
 */
#include "tests/video_read.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// What FFmpeg holds while a file is read.
struct reading {
    AVFormatContext* file = nullptr;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    SwsContext* converter = nullptr;
    // Runs on every return of read_video_file(), so members may still be null; FFmpeg's free
    // functions accept that.
    ~reading() {
        sws_freeContext(converter);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
        avformat_close_input(&file);
    }
};

// The frames that come of `sent` (nothing: the end), as RGB.
bool receive(reading& r, const AVPacket* sent, decoded_video& video) {
    if (avcodec_send_packet(r.decoder, sent) < 0) return false;
    // One packet may give no frame or several. EAGAIN means the decoder wants more input, EOF that
    // it is drained; both end the round well.
    for (;;) {
        const int result = avcodec_receive_frame(r.decoder, r.frame);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) return false;
        // Keeps the converter while sizes and format stay the same and replaces it otherwise, so
        // the result must be stored back.
        r.converter = sws_getCachedContext(r.converter, r.frame->width, r.frame->height,
                                           static_cast<AVPixelFormat>(r.frame->format), video.width, video.height,
                                           AV_PIX_FMT_RGB24, SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(video.width) * video.height * 3);
        std::uint8_t* rows[1] = {rgb.data()};
        const int strides[1] = {video.width * 3};
        sws_scale(r.converter, r.frame->data, r.frame->linesize, 0, r.frame->height, rows, strides);
        video.frames.push_back(std::move(rgb));
    }
}

}  // namespace

decoded_video read_video_file(const std::string& path) {
    av_log_set_level(AV_LOG_QUIET);
    decoded_video video;
    reading r;
    if (avformat_open_input(&r.file, path.c_str(), nullptr, nullptr) < 0) return video;
    if (avformat_find_stream_info(r.file, nullptr) < 0) return video;
    const int index = av_find_best_stream(r.file, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return video;
    const AVStream* stream = r.file->streams[index];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) return video;
    r.decoder = avcodec_alloc_context3(codec);
    if (avcodec_parameters_to_context(r.decoder, stream->codecpar) < 0 || avcodec_open2(r.decoder, codec, nullptr) < 0)
        return video;
    video.codec = avcodec_get_name(stream->codecpar->codec_id);
    const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(stream->codecpar->format));
    video.pixel_format = format ? format : "";
    // Set before the first receive(), which sizes its RGB buffers by them.
    video.width = stream->codecpar->width;
    video.height = stream->codecpar->height;
    video.frame_rate = av_q2d(stream->avg_frame_rate);
    while (av_read_frame(r.file, r.packet) >= 0) {
        const bool ours = r.packet->stream_index == index;
        const bool decoded = !ours || receive(r, r.packet, video);
        av_packet_unref(r.packet);
        if (!decoded) return video;
    }
    // A decoder may hold frames back; the null packet flushes them out, and without it the last
    // ones could be lacking.
    video.ok = receive(r, nullptr, video);
    return video;
}
