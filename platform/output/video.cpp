#include "platform/output/video.h"

#include "platform/output/ffmpeg_library.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace platform {

namespace {

// FFmpeg's functions, once loaded: every call below comes after encoder_of found them.
const ffmpeg_functions& av() {
    failure ignored;
    return *ffmpeg(ignored);
}

// Each format's muxer and encoders, the first that this FFmpeg has, with their quality: about
// what the eye cannot tell from the frames (x264's CRF 18, VP9's 24 at a constant quality).
struct encoder_choice {
    const char* name;
    const char* note;  // said where it is the one taken
};
const struct {
    video_format format;
    const char* muxer;
    encoder_choice encoders[2];
} formats[] = {
    {video_format::mp4,
     "mp4",
     {{"libx264", ""}, {"mpeg4", "this FFmpeg has no libx264: the video is MPEG-4 part 2, not H.264"}}},
    {video_format::webm, "webm", {{"libvpx-vp9", ""}, {nullptr, nullptr}}},
};

const auto& format_row(video_format format) {
    for (const auto& row : formats)
        if (row.format == format) return row;
    return formats[0];
}

const AVCodec* encoder_of(video_format format, std::string& note) {
    failure not_loaded;
    if (!ffmpeg(not_loaded)) return nullptr;
    for (const encoder_choice& choice : format_row(format).encoders) {
        if (!choice.name) break;
        if (const AVCodec* found = av().avcodec_find_encoder_by_name(choice.name)) {
            note = choice.note;
            return found;
        }
    }
    return nullptr;
}

std::string error_text(int error) {
    if (error == AVERROR(ENOMEM)) return out_of_memory;
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av().av_strerror(error, text, sizeof text);
    return std::string("the video could not be encoded: ") + text;
}

// The file in memory, which the muxer writes and seeks in (an MP4's index goes back to its
// start's sizes). Memory that runs out is an error to FFmpeg, never an exception through it.
struct memory_file {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
};

#if LIBAVFORMAT_VERSION_MAJOR >= 61
int write_to_memory(void* opaque, const std::uint8_t* data, int size) {
#else
int write_to_memory(void* opaque, std::uint8_t* data, int size) {
#endif
    auto& file = *static_cast<memory_file*>(opaque);
    try {
        if (file.at + static_cast<std::size_t>(size) > file.bytes.size())
            file.bytes.resize(file.at + static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return AVERROR(ENOMEM);
    }
    std::copy_n(data, size, file.bytes.begin() + static_cast<std::ptrdiff_t>(file.at));
    file.at += static_cast<std::size_t>(size);
    return size;
}

std::int64_t seek_in_memory(void* opaque, std::int64_t offset, int whence) {
    auto& file = *static_cast<memory_file*>(opaque);
    const auto size = static_cast<std::int64_t>(file.bytes.size());
    std::int64_t to = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return size;
        case SEEK_SET: to = offset; break;
        case SEEK_CUR: to = static_cast<std::int64_t>(file.at) + offset; break;
        case SEEK_END: to = size + offset; break;
        default: return AVERROR(EINVAL);
    }
    if (to < 0) return AVERROR(EINVAL);
    file.at = static_cast<std::size_t>(to);
    return to;
}

}  // namespace

// What FFmpeg holds for one video, given back in the order it was taken.
struct video_codec {
    memory_file file;
    AVIOContext* io = nullptr;
    AVFormatContext* muxer = nullptr;
    AVCodecContext* encoder = nullptr;
    AVStream* stream = nullptr;
    SwsContext* converter = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    bool header_written = false;

    ~video_codec() {
        av().av_packet_free(&packet);
        av().av_frame_free(&frame);
        av().sws_freeContext(converter);
        av().avcodec_free_context(&encoder);
        if (muxer) av().avformat_free_context(muxer);
        if (io) av().av_freep(&io->buffer);
        av().avio_context_free(&io);
    }

    // Sends `sent` (nothing: the end) and writes every packet that comes of it.
    int encode(const AVFrame* sent) {
        int result = av().avcodec_send_frame(encoder, sent);
        while (result >= 0) {
            result = av().avcodec_receive_packet(encoder, packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return 0;
            if (result < 0) return result;
            av().av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            result = av().av_interleaved_write_frame(muxer, packet);
        }
        return result;
    }
};

failure video_encoder::unavailable(video_format format) {
    failure not_loaded;
    if (!ffmpeg(not_loaded)) return not_loaded;
    std::string note;
    if (encoder_of(format, note)) return std::nullopt;
    return std::string("this build's FFmpeg has no ") + format_row(format).encoders[0].name + " encoder for " +
           format_row(format).muxer + " videos";
}

namespace {

// Makes `c` ready for frames of `settings` through `codec`: 0, or FFmpeg's error.
int open_video(video_codec& c, const AVCodec* codec, const video_settings& settings) {
    constexpr int io_buffer_size = 1 << 16;
    auto* buffer = static_cast<unsigned char*>(av().av_malloc(io_buffer_size));
    if (buffer)
        c.io = av().avio_alloc_context(buffer, io_buffer_size, 1, &c.file, nullptr, write_to_memory, seek_in_memory);
    if (!c.io) {
        av().av_free(buffer);
        return AVERROR(ENOMEM);
    }
    if (const int error =
            av().avformat_alloc_output_context2(&c.muxer, nullptr, format_row(settings.format).muxer, nullptr);
        error < 0)
        return error;
    c.muxer->pb = c.io;
    c.muxer->flags |= AVFMT_FLAG_CUSTOM_IO;
    c.encoder = av().avcodec_alloc_context3(codec);
    c.stream = av().avformat_new_stream(c.muxer, nullptr);
    c.frame = av().av_frame_alloc();
    c.packet = av().av_packet_alloc();
    if (!c.encoder || !c.stream || !c.frame || !c.packet) return AVERROR(ENOMEM);
    AVCodecContext& e = *c.encoder;
    e.width = settings.width;
    e.height = settings.height;
    e.time_base = AVRational{1, settings.fps};
    e.framerate = AVRational{settings.fps, 1};
    e.pix_fmt = AV_PIX_FMT_YUV420P;
    e.sample_aspect_ratio = AVRational{1, 1};
    // The frames' colours as swscale makes them: BT.601, limited range, as players assume.
    e.color_range = AVCOL_RANGE_MPEG;
    e.colorspace = AVCOL_SPC_SMPTE170M;
    e.color_primaries = AVCOL_PRI_SMPTE170M;
    e.color_trc = AVCOL_TRC_SMPTE170M;
    e.thread_count = 0;  // as many as the machine has
    if (std::strcmp(codec->name, "libx264") == 0) {
        av().av_opt_set(e.priv_data, "crf", "18", 0);
        av().av_opt_set(e.priv_data, "preset", "medium", 0);
    } else if (std::strcmp(codec->name, "libvpx-vp9") == 0) {
        e.bit_rate = 0;
        av().av_opt_set(e.priv_data, "crf", "24", 0);
        av().av_opt_set(e.priv_data, "deadline", "good", 0);
        av().av_opt_set(e.priv_data, "cpu-used", "4", 0);
        av().av_opt_set(e.priv_data, "row-mt", "1", 0);
    } else {
        e.flags |= AV_CODEC_FLAG_QSCALE;
        e.global_quality = FF_QP2LAMBDA * 2;
    }
    if (c.muxer->oformat->flags & AVFMT_GLOBALHEADER) e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (const int error = av().avcodec_open2(c.encoder, codec, nullptr); error < 0) return error;
    if (const int error = av().avcodec_parameters_from_context(c.stream->codecpar, c.encoder); error < 0) return error;
    c.stream->time_base = e.time_base;
    c.stream->avg_frame_rate = e.framerate;
    c.frame->format = e.pix_fmt;
    c.frame->width = e.width;
    c.frame->height = e.height;
    if (const int error = av().av_frame_get_buffer(c.frame, 0); error < 0) return error;
    c.converter = av().sws_getContext(e.width, e.height, AV_PIX_FMT_RGBA, e.width, e.height, AV_PIX_FMT_YUV420P,
                                      SWS_BICUBIC | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!c.converter) return AVERROR(ENOMEM);
    if (const int error = av().avformat_write_header(c.muxer, nullptr); error < 0) return error;
    c.header_written = true;
    return 0;
}

}  // namespace

video_encoder::video_encoder(const video_settings& settings) {
    const AVCodec* codec = encoder_of(settings.format, note_);
    if (!codec) {
        failed_ = unavailable(settings.format);
        return;
    }
    // The program says its own failures; FFmpeg's words about its work are not for the user.
    av().av_log_set_level(AV_LOG_QUIET);
    codec_ = std::make_unique<video_codec>();
    if (const int error = open_video(*codec_, codec, settings); error < 0) {
        failed_ = error_text(error);
        codec_.reset();
    }
}

video_encoder::~video_encoder() = default;

failure video_encoder::add(const rgba_frame& frame) {
    if (failed_) return failed_;
    video_codec& c = *codec_;
    if (frame.width != c.encoder->width || frame.height != c.encoder->height)
        return failed_ = std::string("a frame of another size came");
    if (const int error = av().av_frame_make_writable(c.frame); error < 0) return failed_ = error_text(error);
    const std::uint8_t* rows[1] = {frame.pixels.data()};
    const int strides[1] = {frame.width * 4};
    av().sws_scale(c.converter, rows, strides, 0, frame.height, c.frame->data, c.frame->linesize);
    c.frame->pts = frames_;
    if (const int error = c.encode(c.frame); error < 0) return failed_ = error_text(error);
    ++frames_;
    return std::nullopt;
}

std::vector<std::uint8_t> video_encoder::finish() {
    if (!codec_ || !codec_->header_written) {
        if (!failed_) failed_ = std::string("the video was not begun");
        return {};
    }
    video_codec& c = *codec_;
    // The frames the encoder still holds, then the trailer (the index), even after a failed
    // frame: the frames before it play.
    int error = c.encode(nullptr);
    if (const int trailer = av().av_write_trailer(c.muxer); error >= 0) error = trailer;
    av().avio_flush(c.io);
    if (error < 0 || c.io->error < 0) {
        failed_ = error_text(error < 0 ? error : c.io->error);
        codec_.reset();
        return {};
    }
    std::vector<std::uint8_t> bytes = std::move(c.file.bytes);
    codec_.reset();
    return bytes;
}

}  // namespace platform
