#include "platform/output/video.h"

#include "platform/output/ffmpeg_library.h"

#include <algorithm>
#include <cstring>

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

// The file as the muxer writes it, going back where the file can (a WebM's sizes and index).
// A write that fails fails the muxer's every write after it; the file keeps the reason.
#if LIBAVFORMAT_VERSION_MAJOR >= 61
int write_to_file(void* opaque, const std::uint8_t* data, int size) {
#else
int write_to_file(void* opaque, std::uint8_t* data, int size) {
#endif
    auto& file = *static_cast<file_as_it_goes*>(opaque);
    if (file.write(data, static_cast<std::size_t>(size))) return AVERROR(EIO);
    return size;
}

std::int64_t seek_in_file(void* opaque, std::int64_t offset, int whence) {
    auto& file = *static_cast<file_as_it_goes*>(opaque);
    std::int64_t to = 0;
    switch (whence & ~AVSEEK_FORCE) {
        case AVSEEK_SIZE: return file.end();
        case SEEK_SET: to = offset; break;
        case SEEK_CUR: to = file.at() + offset; break;
        case SEEK_END: to = file.end() + offset; break;
        default: return AVERROR(EINVAL);
    }
    if (to < 0) return AVERROR(EINVAL);
    if (file.seek(to)) return AVERROR(EIO);
    return to;
}

}  // namespace

// What FFmpeg holds for one video, given back in the order it was taken.
struct video_codec {
    file_as_it_goes* file = nullptr;
    int part_frames = 30;          // a second's
    int frames_added = 0;          // handed to the encoder
    int packets = 0;               // written to the muxer
    int whole_packets = 0;         // in the parts that are whole in the file
    std::int64_t whole_bytes = 0;  // where the last of them ends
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
            if (result >= 0 && ++packets - whole_packets >= part_frames) result = end_part();
        }
        return result;
    }

    // The part so far written out whole (an MP4's fragment, a WebM's cluster), which then
    // plays whatever happens to the rest.
    int end_part() {
        if (const int error = av().av_write_frame(muxer, nullptr); error < 0) return error;
        av().avio_flush(io);
        if (io->error < 0) return io->error;
        whole_packets = packets;
        whole_bytes = file->end();
        return 0;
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
        c.io = av().avio_alloc_context(buffer, io_buffer_size, 1, c.file, nullptr, write_to_file,
                                       c.file->can_seek() ? seek_in_file : nullptr);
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
    // An MP4 in fragments, the first one empty (the index of the stream alone), each later one
    // a part the encoder ends: one whose file is cut short plays up to its last whole fragment.
    if (settings.format == video_format::mp4)
        av().av_opt_set(c.muxer->priv_data, "movflags", "frag_custom+empty_moov+default_base_moof", 0);
    c.part_frames = std::max(1, settings.fps);
    if (const int error = av().avformat_write_header(c.muxer, nullptr); error < 0) return error;
    c.header_written = true;
    // A file that cannot be written is found before the first frame.
    av().avio_flush(c.io);
    return c.io->error;
}

}  // namespace

video_encoder::video_encoder(const video_settings& settings, file_as_it_goes& file) {
    const AVCodec* codec = encoder_of(settings.format, note_);
    if (!codec) {
        failed_ = unavailable(settings.format);
        return;
    }
    // The program says its own failures; FFmpeg's words about its work are not for the user.
    av().av_log_set_level(AV_LOG_QUIET);
    codec_ = std::make_unique<video_codec>();
    codec_->file = &file;
    if (const int error = open_video(*codec_, codec, settings); error < 0) {
        failed_ = file.failed() ? file.failed() : error_text(error);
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
    c.frame->pts = c.frames_added++;
    const int error = c.encode(c.frame);
    frames_ = c.whole_packets;
    whole_bytes_ = c.whole_bytes;
    if (error < 0) return failed_ = c.file->failed() ? c.file->failed() : error_text(error);
    return std::nullopt;
}

failure video_encoder::finish() {
    if (!codec_ || !codec_->header_written) {
        if (!failed_) failed_ = std::string("the video was not begun");
        return failed_;
    }
    video_codec& c = *codec_;
    // The frames the encoder still holds, then the trailer, even after a frame that could not
    // be encoded (the frames before it play); not onto a file that could not be written.
    int error = 0;
    if (!c.file->failed()) {
        error = c.encode(nullptr);
        if (const int trailer = av().av_write_trailer(c.muxer); error >= 0) error = trailer;
        av().avio_flush(c.io);
        if (error >= 0 && c.io->error < 0) error = c.io->error;
    }
    failure why;
    if (c.file->failed())
        why = c.file->failed();
    else if (error < 0)
        why = error_text(error);
    else
        c.whole_packets = c.packets, c.whole_bytes = c.file->end();
    frames_ = c.whole_packets;
    whole_bytes_ = c.whole_bytes;
    codec_.reset();
    if (why) failed_ = why;
    return why;
}

}  // namespace platform
