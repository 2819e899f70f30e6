// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/export/clip.h"

#include "core/export/exporter.h"
#include "core/files/errortext.h"
#include "core/files/fsutil.h"
#include "core/files/newfile.h"
#include "core/playback/playbacktexts.h"
#include "core/playback/readinglimits.h"
#include "core/recorder/recording.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace clip {

namespace {

using fsutil::Descriptor;

// The blocks libavformat reads and writes through our descriptors.
constexpr int kIoBufferSize = 256 * 1024;
// Once the video of the clip is complete, audio is read on for at most this long past its end
// (audio is interleaved within a second or so of the video it belongs to).
constexpr double kAudioTailSeconds = 10;
// Marks are taken as at most this many seconds (about 31 years) into a recording.
constexpr double kLongest = 1e9;

bool isCancelled(const std::atomic<bool>* cancel)
{
    return cancel && cancel->load(std::memory_order_relaxed);
}

QString avText(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

QByteArray lastElement(const QByteArray& path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// The recording's name without ".hgd" (in any letter case, as names are compared).
QByteArray baseName(const QByteArray& path)
{
    QByteArray name = lastElement(path);
    if (name.size() > 4 && name.right(4).toLower() == ".hgd")
        name.chop(4);
    return name;
}

// The folder that holds the file at `path`, as a path that can be looked at.
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// The recording read by libavformat through its descriptor: reads at an offset of our own, so
// nothing but this descriptor is ever involved.
struct Reader
{
    int fd = -1;
    qint64 position = 0;
};

int readFromRecording(void* opaque, uint8_t* buffer, int size)
{
    auto* reader = static_cast<Reader*>(opaque);
    for (;;) {
        const ssize_t n = ::pread(reader->fd, buffer, size_t(size), reader->position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return AVERROR(errno);
        if (n == 0)
            return AVERROR_EOF;
        reader->position += n;
        return int(n);
    }
}

int64_t fileSize(int fd)
{
    struct stat info;
    return ::fstat(fd, &info) == 0 ? int64_t(info.st_size) : AVERROR(errno);
}

int64_t seekReader(void* opaque, int64_t offset, int whence)
{
    auto* reader = static_cast<Reader*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return fileSize(reader->fd);
    int64_t to = offset;
    if (whence == SEEK_CUR)
        to += reader->position;
    else if (whence == SEEK_END) {
        const int64_t size = fileSize(reader->fd);
        if (size < 0)
            return size;
        to += size;
    } else if (whence != SEEK_SET)
        return AVERROR(EINVAL);
    if (to < 0)
        return AVERROR(EINVAL);
    reader->position = to;
    return to;
}

// The clip written by libavformat into the new file's descriptor; the first failure's errno is
// kept, so that a full disk is told as such.
struct Writer
{
    int fd = -1;
    int error = 0;
};

int writeToClip(void* opaque, uint8_t* buffer, int size)
{
    auto* writer = static_cast<Writer*>(opaque);
    if (const fsutil::Result<void> written =
            fsutil::writeAll(writer->fd, reinterpret_cast<const char*>(buffer), size_t(size));
        !written) {
        if (!writer->error)
            writer->error = written.error();
        return AVERROR(written.error());
    }
    return size;
}

int64_t seekWriter(void* opaque, int64_t offset, int whence)
{
    auto* writer = static_cast<Writer*>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return fileSize(writer->fd);
    const off_t at = ::lseek(writer->fd, off_t(offset), whence);
    return at < 0 ? AVERROR(errno) : int64_t(at);
}

// Nothing a recording names is ever opened: not a segment, a data reference or another file.
int refuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

struct IoContextFree
{
    void operator()(AVIOContext* io) const
    {
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
using IoContext = std::unique_ptr<AVIOContext, IoContextFree>;

IoContext makeIo(void* opaque, bool write)
{
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer)
        return {};
    AVIOContext* io = avio_alloc_context(
        buffer, kIoBufferSize, write ? 1 : 0, opaque, write ? nullptr : readFromRecording,
        write ? writeToClip : nullptr, write ? seekWriter : seekReader);
    if (!io) {
        av_free(buffer);
        return {};
    }
    io->seekable = AVIO_SEEKABLE_NORMAL;
    return IoContext(io);
}

struct InputFree
{
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct OutputFree
{
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
struct PacketFree
{
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// The time a video packet is read in: its decoding time, its presentation time when it has none.
int64_t readTime(int64_t pts, int64_t dts)
{
    return dts != AV_NOPTS_VALUE ? dts : pts;
}
int64_t readTime(const AVPacket& packet)
{
    return readTime(packet.pts, packet.dts);
}

// The key frame the clip starts with: its timestamps in the video stream's time base and its
// place in the file, which stays the same however the file is reached (timestamps that a parser
// makes up for a raw stream may not).
struct KeyFrame
{
    int64_t pts = AV_NOPTS_VALUE;
    int64_t dts = AV_NOPTS_VALUE;
    int64_t pos = -1;

    static KeyFrame of(const AVPacket& packet) { return {packet.pts, packet.dts, packet.pos}; }
    bool found() const { return pts != AV_NOPTS_VALUE; }
    // Whether `packet` (of the video stream) is this key frame.
    bool is(const AVPacket& packet) const
    {
        if (!(packet.flags & AV_PKT_FLAG_KEY))
            return false;
        return pos >= 0 && packet.pos >= 0 ? packet.pos == pos
                                           : packet.pts == pts && packet.dts == dts;
    }
    // Whether `packet` (of the video stream) comes after this key frame.
    bool isBefore(const AVPacket& packet) const
    {
        return pos >= 0 && packet.pos >= 0 ? packet.pos > pos
                                           : readTime(packet) > readTime(pts, dts);
    }
};

class Cutter
{
public:
    Cutter(const Request& request, const std::atomic<bool>* cancel, const Progress& progress)
        : m_request(request), m_cancel(cancel), m_progress(progress)
    {}

    Result run();

private:
    bool fail(Problem problem, int error = 0, const QString& detail = {})
    {
        m_result.problem = problem;
        m_result.error = error;
        m_result.detail = detail;
        return false;
    }
    bool cancelled() { return isCancelled(m_cancel) && !fail(Problem::Cancelled); }

    bool openDestination();
    bool openRecording();
    bool findStart();
    bool rewind();
    enum class Landed
    {
        AtTime,
        AtStart,
        Failed,
    };
    Landed seekTo(int64_t ts);
    bool createOutput(Container container);
    bool copy();
    bool finish();

    int readVideoOrOther(AVPacket* packet);
    bool keepOther(const AVPacket& packet) const;
    bool writePacket(AVPacket* packet);

    const Request& m_request;
    const std::atomic<bool>* m_cancel;
    const Progress& m_progress;
    Result m_result;

    Descriptor m_recording;
    Descriptor m_folder;
    Reader m_reader;
    IoContext m_inputIo;
    std::unique_ptr<AVFormatContext, InputFree> m_input;
    AVStream* m_video = nullptr;
    AVStream* m_audio = nullptr;
    int64_t m_inTs = 0; // the marks in the video stream's time base
    int64_t m_outTs = 0;
    int64_t m_origin = 0;   // the recording's start (offset 0), in the video stream's time base
    bool m_untimed = false; // its pictures come without times: timed as they are read
    int64_t m_untimedNext = 0;
    int64_t m_frameDuration = 1;
    KeyFrame m_start;

    fsutil::NewFile m_file;
    Writer m_writer;
    IoContext m_outputIo;
    std::unique_ptr<AVFormatContext, OutputFree> m_output;
    Container m_container{};
    int m_videoOut = -1;
    int m_audioOut = -1;
    int64_t m_videoEnd = AV_NOPTS_VALUE; // the end of the last video packet copied
};

Result Cutter::run()
{
    if (m_request.out < m_request.in) {
        fail(Problem::OutBeforeIn);
        return m_result;
    }
    if (openDestination() && openRecording() && findStart() && copy() && finish())
        m_result.problem = Problem::None;
    else
        m_file.discard();
    return m_result;
}

bool Cutter::openDestination()
{
    if (!fsutil::isUsableNativePath(m_request.destination))
        return fail(Problem::Destination, ENOENT);
    m_folder = Descriptor(
        ::open(m_request.destination.constData(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (!m_folder)
        return fail(Problem::Destination, errno);
    // The recording folder is only ever read: a clip never goes into it.
    struct stat destination, folder;
    if (::fstat(m_folder.get(), &destination) == 0 &&
        ::stat(folderOf(m_request.recording).constData(), &folder) == 0 &&
        destination.st_dev == folder.st_dev && destination.st_ino == folder.st_ino)
        return fail(Problem::SameFolder);
    return true;
}

bool Cutter::openRecording()
{
    // Opened as the player opens it: once, without blocking, and only a regular file.
    OpenedRecording opened = recordingcheck::openRecording(m_request.recording);
    m_recording = std::move(opened.fd);
    if (opened.problem != RecordingProblem::None) {
        m_result.recordingProblem = opened.problem;
        return fail(Problem::Recording, opened.error);
    }
    // Reading the recording leaves its access time as it was, where the system allows it.
    const int flags = ::fcntl(m_recording.get(), F_GETFL);
    if (flags >= 0)
        ::fcntl(m_recording.get(), F_SETFL, flags | O_NOATIME);
    ::posix_fadvise(m_recording.get(), 0, 0, POSIX_FADV_SEQUENTIAL);

    m_reader.fd = m_recording.get();
    m_inputIo = makeIo(&m_reader, false);
    AVFormatContext* input = avformat_alloc_context();
    if (!m_inputIo || !input) {
        avformat_free_context(input);
        return fail(Problem::CopyFailed, ENOMEM, avText(AVERROR(ENOMEM)));
    }
    input->pb = m_inputIo.get();
    input->flags |= AVFMT_FLAG_CUSTOM_IO;
    input->io_open = refuseOpen;
    // Pictures stored without a presentation time (AVI with B-frames) get it from those after.
    input->flags |= AVFMT_FLAG_GENPTS;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", readinglimits::kRecordingFormats, 0);
    av_dict_set(&options, "protocol_whitelist", readinglimits::kProtocols, 0);
    av_dict_set_int(&options, "probesize", readinglimits::kProbeBytes, 0);
    // An empty name: no demuxer is chosen by a name's extension, and no name is there to follow.
    int error = avformat_open_input(&input, "", nullptr, &options);
    av_dict_free(&options);
    if (error < 0)
        return fail(Problem::NotARecording, 0, avText(error));
    m_input.reset(input);

    // A picture larger than the limit is refused before anything is decoded; the few pictures
    // that libavformat decodes to learn a stream's parameters are held to the same limit.
    const auto tooLarge = [](const AVStream* stream) {
        return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
               qint64(stream->codecpar->width) * stream->codecpar->height >
                   readinglimits::kMaxPixels;
    };
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (tooLarge(input->streams[i]))
            return fail(Problem::PictureTooLarge);
    }
    std::vector<AVDictionary*> decoderOptions(input->nb_streams, nullptr);
    for (AVDictionary*& each : decoderOptions) {
        av_dict_set_int(&each, "max_pixels", readinglimits::kMaxPixels, 0);
        av_dict_set(&each, "threads", "1", 0);
    }
    error = avformat_find_stream_info(input, decoderOptions.data());
    for (AVDictionary*& each : decoderOptions)
        av_dict_free(&each);
    if (error < 0)
        return fail(Problem::NotARecording, 0, avText(error));

    const int video = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (video < 0 || (input->streams[video]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        return fail(Problem::NoVideo);
    m_video = input->streams[video];
    if (tooLarge(m_video))
        return fail(Problem::PictureTooLarge);
    const int audio = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, video, nullptr, 0);
    m_audio = audio >= 0 ? input->streams[audio] : nullptr;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* stream = input->streams[i];
        stream->discard =
            stream == m_video || stream == m_audio ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }

    // Offset 0 is the recording's start as the player counts it (its earliest timestamp).
    const AVRational tb = m_video->time_base;
    m_origin = input->start_time != AV_NOPTS_VALUE
                   ? av_rescale_q(input->start_time, AV_TIME_BASE_Q, tb)
                   : (m_video->start_time != AV_NOPTS_VALUE ? m_video->start_time : 0);
    // The in mark to the stream's time at or before it, the out mark to the time at or after it.
    const auto toStream = [&](double seconds, AVRounding rounding) {
        const double mark = std::isfinite(seconds) ? std::clamp(seconds, 0.0, kLongest) : 0.0;
        return m_origin +
               av_rescale_q_rnd(std::llround(mark * AV_TIME_BASE), AV_TIME_BASE_Q, tb, rounding);
    };
    m_inTs = toStream(m_request.in, AV_ROUND_DOWN);
    m_outTs = toStream(m_request.out, AV_ROUND_UP);

    // A raw stream whose pictures come without any time (H.264 or H.265 with B-frames) is timed
    // by the pictures' durations in the order they are read, from its first byte on.
    const Packet packet(av_packet_alloc());
    if (!packet)
        return fail(Problem::CopyFailed, ENOMEM, avText(AVERROR(ENOMEM)));
    do {
        error = readVideoOrOther(packet.get());
    } while (error >= 0 && packet->stream_index != m_video->index);
    m_untimed = error >= 0 && packet->pts == AV_NOPTS_VALUE && packet->dts == AV_NOPTS_VALUE;
    if (m_untimed) {
        m_origin = 0;
        m_inTs = toStream(m_request.in, AV_ROUND_DOWN);
        m_outTs = toStream(m_request.out, AV_ROUND_UP);
        AVRational rate =
            m_video->avg_frame_rate.num > 0 ? m_video->avg_frame_rate : m_video->r_frame_rate;
        if (rate.num <= 0 || rate.den <= 0)
            rate = {25, 1};
        m_frameDuration = std::max<int64_t>(av_rescale_q(1, av_inv_q(rate), tb), 1);
    }
    return true;
}

// Reads the next packet of the video stream or of the audio kept; 0, AVERROR_EOF or an error.
int Cutter::readVideoOrOther(AVPacket* packet)
{
    for (;;) {
        av_packet_unref(packet);
        const int error = av_read_frame(m_input.get(), packet);
        if (error < 0)
            return error;
        const AVStream* stream = m_input->streams[packet->stream_index];
        if (stream == m_video && m_untimed) {
            if (packet->pts == AV_NOPTS_VALUE && packet->dts == AV_NOPTS_VALUE)
                packet->pts = packet->dts = m_untimedNext;
            m_untimedNext += packet->duration > 0 ? packet->duration : m_frameDuration;
        }
        if (stream == m_video || stream == m_audio)
            return 0;
    }
}

// Goes to the key frame at or before `ts` in the video stream, or, where the recording cannot be
// reached by time, to its start.
Cutter::Landed Cutter::seekTo(int64_t ts)
{
    if (!m_untimed && av_seek_frame(m_input.get(), m_video->index, ts, AVSEEK_FLAG_BACKWARD) >= 0)
        return Landed::AtTime;
    return rewind() ? Landed::AtStart : Landed::Failed;
}

bool Cutter::rewind()
{
    // Back to the first packet: by a time before any the recording holds (a search by time then
    // stops at the start of the data; a time at the start itself could land after the first key
    // frame, whose decoding time comes before it), else by the time of the start, else, for a
    // recording that cannot be reached by time (a raw stream without times), from its first
    // byte.
    m_untimedNext = 0;
    AVFormatContext* input = m_input.get();
    const int64_t before =
        m_origin - av_rescale_q(AV_TIME_BASE * 10, AV_TIME_BASE_Q, m_video->time_base);
    if (!m_untimed && (av_seek_frame(input, m_video->index, before, AVSEEK_FLAG_BACKWARD) >= 0 ||
                       av_seek_frame(input, m_video->index, m_origin, AVSEEK_FLAG_BACKWARD) >= 0))
        return true;
    if (av_seek_frame(input, -1, 0, AVSEEK_FLAG_BYTE) >= 0)
        return true;
    return fail(Problem::CopyFailed, 0, QStringLiteral("seek"));
}

// Finds the key frame the clip starts with: the last one at or before the in mark. After a seek
// to the in mark, the video is read until a packet is decoded after the mark (no key frame after
// it can be shown before it); should the seek have gone past every key frame before the mark,
// the recording is read from its start. Without any key frame at or before the mark, the first
// one after it.
bool Cutter::findStart()
{
    const Packet packet(av_packet_alloc());
    if (!packet)
        return fail(Problem::CopyFailed, ENOMEM, avText(AVERROR(ENOMEM)));
    const Landed landed = seekTo(m_inTs);
    if (landed == Landed::Failed)
        return false;
    bool fromStart = landed == Landed::AtStart;
    KeyFrame after;
    for (;;) {
        if (cancelled())
            return false;
        const int error = readVideoOrOther(packet.get());
        if (error < 0 && error != AVERROR_EOF)
            return fail(Problem::CopyFailed, 0, avText(error));
        const bool end = error == AVERROR_EOF;
        if (!end && packet->stream_index != m_video->index)
            continue;
        if (!end) {
            const bool key = packet->flags & AV_PKT_FLAG_KEY;
            if (key && packet->pts != AV_NOPTS_VALUE && packet->pts <= m_inTs)
                m_start = KeyFrame::of(*packet);
            else if (key && packet->pts != AV_NOPTS_VALUE && !after.found())
                after = KeyFrame::of(*packet);
        }
        if (end || readTime(*packet) > m_inTs) {
            if (m_start.found() || fromStart)
                break;
            // The seek went past the key frame before the mark (or to the end, for a mark past
            // the last picture): once more from the start.
            fromStart = true;
            after = {};
            if (!rewind())
                return false;
        }
    }
    if (!m_start.found())
        m_start = after;
    if (!m_start.found())
        return fail(Problem::NothingInRange);
    m_result.start = double(m_start.pts - m_origin) * av_q2d(m_video->time_base);
    return true;
}

// Audio within the clip's time: from its start to the end of its video, once that is known.
bool Cutter::keepOther(const AVPacket& packet) const
{
    if (packet.pts == AV_NOPTS_VALUE)
        return false;
    const AVRational tb = m_audio->time_base;
    if (packet.pts < av_rescale_q(m_start.pts, m_video->time_base, tb))
        return false;
    return m_videoEnd == AV_NOPTS_VALUE ||
           packet.pts < av_rescale_q(m_videoEnd, m_video->time_base, tb);
}

bool Cutter::createOutput(Container container)
{
    m_container = container;
    if (const fsutil::Result<void> created =
            m_file.create(m_folder.get(), QByteArrayLiteral("clip-"), 0644, m_request.unnamedFiles);
        !created)
        return fail(Problem::Destination, created.error());
    m_writer.fd = m_file.fd();
    m_outputIo = makeIo(&m_writer, true);
    AVFormatContext* output = nullptr;
    if (!m_outputIo ||
        avformat_alloc_output_context2(&output, nullptr, container.muxer, nullptr) < 0)
        return fail(Problem::CopyFailed, ENOMEM, avText(AVERROR(ENOMEM)));
    m_output.reset(output);
    output->pb = m_outputIo.get();
    output->flags |= AVFMT_FLAG_CUSTOM_IO;
    output->io_open = refuseOpen;

    const auto addStream = [&](const AVStream* in) {
        AVStream* out = avformat_new_stream(output, nullptr);
        if (!out || avcodec_parameters_copy(out->codecpar, in->codecpar) < 0)
            return -1;
        // The recording's codec tag stays where the container knows it for the same codec.
        AVCodecParameters* par = out->codecpar;
        unsigned tag = 0;
        if (par->codec_tag && output->oformat->codec_tag &&
            av_codec_get_id(output->oformat->codec_tag, par->codec_tag) != par->codec_id &&
            av_codec_get_tag2(output->oformat->codec_tag, par->codec_id, &tag))
            par->codec_tag = 0;
        out->time_base = in->time_base;
        out->avg_frame_rate = in->avg_frame_rate;
        out->r_frame_rate = in->r_frame_rate;
        out->sample_aspect_ratio = in->sample_aspect_ratio;
        if (const AVDictionaryEntry* language = av_dict_get(in->metadata, "language", nullptr, 0))
            av_dict_set(&out->metadata, "language", language->value, 0);
        return out->index;
    };
    m_videoOut = addStream(m_video);
    m_audioOut = m_audio ? addStream(m_audio) : -1;
    if (m_videoOut < 0 || (m_audio && m_audioOut < 0))
        return fail(Problem::CopyFailed, ENOMEM, avText(AVERROR(ENOMEM)));

    const QByteArray created = creationTime(m_request.recording, m_result.start);
    if (!created.isEmpty())
        av_dict_set(&output->metadata, "creation_time", created.constData(), 0);
    av_dict_set(&output->metadata, "title", title(m_request.recording).toUtf8().constData(), 0);

    const int error = avformat_write_header(output, nullptr);
    if (error < 0)
        return m_writer.error ? fail(Problem::Destination, m_writer.error)
                              : fail(Problem::CopyFailed, 0, avText(error));
    return true;
}

bool Cutter::writePacket(AVPacket* packet)
{
    const bool video = packet->stream_index == m_video->index;
    const AVStream* in = video ? m_video : m_audio;
    AVStream* out = m_output->streams[video ? m_videoOut : m_audioOut];
    // The clip's time 0 is its first key frame.
    const int64_t shift = av_rescale_q(m_start.pts, m_video->time_base, in->time_base);
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts -= shift;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts -= shift;
    av_packet_rescale_ts(packet, in->time_base, out->time_base);
    packet->stream_index = out->index;
    packet->pos = -1;
    const int error = av_interleaved_write_frame(m_output.get(), packet);
    if (error < 0)
        return m_writer.error ? fail(Problem::Destination, m_writer.error)
                              : fail(Problem::CopyFailed, 0, avText(error));
    return true;
}

bool Cutter::copy()
{
    // The container: the recording's own where it carries a date and a title and takes its
    // streams, otherwise Matroska.
    const AVDictionaryEntry* brand = av_dict_get(m_input->metadata, "major_brand", nullptr, 0);
    Container container = containerFor(m_input->iformat->name, brand ? brand->value : "");
    const auto takes = [](const char* muxer, const AVStream* stream) {
        return !stream ||
               avformat_query_codec(av_guess_format(muxer, nullptr, nullptr),
                                    stream->codecpar->codec_id, FF_COMPLIANCE_NORMAL) == 1;
    };
    if (!takes(container.muxer, m_video) || !takes(container.muxer, m_audio))
        container = containerFor(QByteArray(), QByteArray());
    if (!createOutput(container))
        return false;

    const Packet packet(av_packet_alloc());
    if (!packet)
        return fail(Problem::CopyFailed, ENOMEM, avText(AVERROR(ENOMEM)));
    // Back to the key frame found. Audio read on the way that belongs to the clip is kept until
    // the key frame is reached; should the seek land past it, from the start once more.
    std::vector<Packet> early;
    bool started = false;
    const Landed landed = seekTo(m_start.pts);
    if (landed == Landed::Failed)
        return false;
    bool fromStart = landed == Landed::AtStart;
    bool videoDone = false;
    const int64_t audioTail = av_rescale_q(std::llround(kAudioTailSeconds * AV_TIME_BASE),
                                           AV_TIME_BASE_Q, m_video->time_base);
    int64_t startRead = readTime(m_start.pts, m_start.dts);
    for (;;) {
        if (cancelled())
            return false;
        const int error = readVideoOrOther(packet.get());
        if (error == AVERROR_EOF)
            break;
        if (error < 0)
            return fail(Problem::CopyFailed, 0, avText(error));
        const bool video = packet->stream_index == m_video->index;
        if (!started) {
            if (!video) {
                if (keepOther(*packet)) {
                    early.emplace_back(av_packet_clone(packet.get()));
                    if (!early.back())
                        return fail(Problem::CopyFailed, ENOMEM, avText(AVERROR(ENOMEM)));
                }
                continue;
            }
            if (!m_start.is(*packet)) {
                if (m_start.isBefore(*packet)) {
                    if (fromStart)
                        return fail(Problem::NothingInRange);
                    fromStart = true;
                    early.clear();
                    if (!rewind())
                        return false;
                }
                continue;
            }
            // The clip is timed from this very packet (a raw stream's timestamps may differ from
            // those of the first reading).
            const int64_t moved = packet->pts - m_start.pts;
            m_start = KeyFrame::of(*packet);
            m_outTs += moved;
            startRead = readTime(*packet);
            started = true;
            for (Packet& kept : early) {
                if (!writePacket(kept.get()))
                    return false;
            }
            early.clear();
        }
        if (video) {
            if (videoDone) {
                // Only audio is read on now; a recording whose audio stops early is not read to
                // its end for it.
                if (readTime(*packet) > m_videoEnd + audioTail)
                    break;
                continue;
            }
            const int64_t readAt = readTime(*packet);
            // Pictures shown before the key frame (the leading pictures of an open group, which
            // need the pictures before it to be decoded) stay out.
            if (packet->pts != AV_NOPTS_VALUE && packet->pts < m_start.pts) {
                videoDone = readAt >= m_outTs;
                continue;
            }
            if (packet->pts != AV_NOPTS_VALUE) {
                const int64_t end = packet->pts + std::max<int64_t>(packet->duration, 0);
                m_videoEnd = m_videoEnd == AV_NOPTS_VALUE ? end : std::max(m_videoEnd, end);
            }
            if (m_progress) {
                const double span = double(std::max<int64_t>(m_outTs - startRead, 1));
                m_progress(std::clamp(double(readAt - startRead) / span, 0.0, 1.0));
            }
            videoDone = readAt >= m_outTs;
            if (!writePacket(packet.get()))
                return false;
            ++m_result.packets;
            if (videoDone && !m_audio)
                break;
        } else if (keepOther(*packet)) {
            if (!writePacket(packet.get()))
                return false;
        } else if (videoDone) {
            break; // the audio has passed the end of the video
        }
    }
    if (!started)
        return fail(Problem::NothingInRange);
    m_result.end = m_result.start + double(m_videoEnd - m_start.pts) * av_q2d(m_video->time_base);
    return true;
}

bool Cutter::finish()
{
    const int error = av_write_trailer(m_output.get());
    if (error < 0 || m_writer.error)
        return m_writer.error ? fail(Problem::Destination, m_writer.error)
                              : fail(Problem::CopyFailed, 0, avText(error));
    avio_flush(m_outputIo.get());
    if (m_writer.error)
        return fail(Problem::Destination, m_writer.error);
    // On the disk before it gets its name: a full disk may only show here.
    if (::fdatasync(m_file.fd()) != 0 && errno != EINVAL)
        return fail(Problem::Destination, errno);
    if (cancelled())
        return false;
    m_result.name =
        fileName(m_request.recording, m_result.start, m_result.end, m_container.extension);
    if (const fsutil::Result<void> published = m_file.publish(m_result.name); !published)
        return fail(published.error() == EEXIST ? Problem::Exists : Problem::Destination,
                    published.error());
    m_result.path = fsutil::pathFromNative(QByteArray(m_request.destination + '/' + m_result.name));
    return true;
}

} // namespace

Result cut(const Request& request, const std::atomic<bool>* cancel, const Progress& progress)
{
    return Cutter(request, cancel, progress).run();
}

QString offsetText(double seconds)
{
    const qint64 ms = std::isfinite(seconds) && seconds > 0 ? std::llround(seconds * 1000) : 0;
    return QStringLiteral("%1.%2")
        .arg(ms / 1000, 4, 10, QLatin1Char('0'))
        .arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

QByteArray fileName(const QByteArray& recordingPath, double start, double end,
                    const QByteArray& extension)
{
    return baseName(recordingPath) + '_' + offsetText(start).toLatin1() + '-' +
           offsetText(end).toLatin1() + extension;
}

QDateTime recordedAt(const QByteArray& recordingPath, const QTimeZone& zone)
{
    const QByteArray name = lastElement(recordingPath);
    if (name.size() < 13 || name.at(6) != '-')
        return {};
    const auto number = [&](int at) {
        const char high = name.at(at), low = name.at(at + 1);
        if (high < '0' || high > '9' || low < '0' || low > '9')
            return -1;
        return (high - '0') * 10 + (low - '0');
    };
    const int fields[] = {number(0), number(2), number(4), number(7), number(9), number(11)};
    if (std::any_of(std::begin(fields), std::end(fields), [](int v) { return v < 0; }))
        return {};
    const QDate date(2000 + fields[0], fields[1], fields[2]);
    const QTime time(fields[3], fields[4], fields[5]);
    if (!date.isValid() || !time.isValid())
        return {};
    return QDateTime(date, time, zone);
}

QByteArray creationTime(const QByteArray& recordingPath, double start, const QTimeZone& zone)
{
    const QDateTime recorded = recordedAt(recordingPath, zone);
    if (!recorded.isValid())
        return {};
    const qint64 ms = std::isfinite(start) && start > 0 ? std::llround(start * 1000) : 0;
    return recorded.addMSecs(ms)
        .toUTC()
        .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz000Z"))
        .toLatin1();
}

QString title(const QByteArray& recordingPath)
{
    const QString name = fsutil::displayName(lastElement(recordingPath));
    if (!recordedAt(recordingPath, QTimeZone::utc()).isValid())
        return fsutil::displayName(baseName(recordingPath));
    const QString text = recording::dateText(name) + QLatin1Char(' ') + recording::timeText(name) +
                         QLatin1Char(' ') + recording::eventText(name);
    return text.trimmed();
}

Container containerFor(const QByteArray& demuxer, const QByteArray& majorBrand)
{
    if (demuxer.startsWith("mov,"))
        return majorBrand == "qt  " ? Container{"mov", ".mov"} : Container{"mp4", ".mp4"};
    return {"matroska", ".mkv"};
}

QString message(const Result& result)
{
    QString reason;
    switch (result.problem) {
    case Problem::None:
        return QStringLiteral("已匯出片段：\n") + fsutil::displayPath(result.path);
    case Problem::OutBeforeIn:
        reason = QStringLiteral("出點在入點之前");
        break;
    case Problem::Recording:
        reason = playbacktexts::problemText(result.recordingProblem);
        break;
    case Problem::NotARecording:
        reason = QStringLiteral("無法辨識的檔案格式");
        break;
    case Problem::NoVideo:
        reason = QStringLiteral("錄影中沒有影像");
        break;
    case Problem::PictureTooLarge:
        reason = QStringLiteral("錄影的畫面太大");
        break;
    case Problem::NothingInRange:
        reason = QStringLiteral("範圍內沒有可以開始的畫面");
        break;
    case Problem::CopyFailed:
        reason = QStringLiteral("無法複製錄影的內容（") + result.detail + QStringLiteral("）");
        break;
    case Problem::SameFolder:
        reason = QStringLiteral("目的資料夾就是錄影資料夾");
        break;
    case Problem::Destination:
        reason = QStringLiteral("目的資料夾：") + fsutil::errorText(result.error);
        break;
    case Problem::Exists:
        reason = QStringLiteral("目的資料夾已有同名的檔案 ") + fsutil::displayName(result.name);
        break;
    case Problem::Cancelled:
        return QStringLiteral("已取消匯出片段。");
    }
    return QStringLiteral("無法匯出片段：") + reason + QStringLiteral("。");
}

} // namespace clip
