/*
 * Decodes audio through FFmpeg into per-channel floats that can be read from a given frame
 * position. open() recognises the container by its bytes, opens demuxer and decoder in a State,
 * and works out length, depth and the promised length. readSamples() calls readFloats(), which
 * takes frames from the State's queue and calls decodeMore() when it runs dry; that feeds packets
 * to the decoder and append() queues the result. The queue only moves forward, so reading an
 * earlier position reopens the file. The last two functions scan a file on their own, without
 * decoding.
 */
#include "FfmpegReader.h"

// FFmpeg's headers are plain C; without this the linker would look for C++ names.
extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

namespace qzcli
{
namespace
{
// How far a stated length may exceed the decoded frames before the file
// counts as cut: the encoder's delay and padding, which some containers
// count in their stated length (MP3's Xing count, AAC's priming), stay
// well inside three codec frames.
long long lengthTolerance (const AVCodecParameters& p)
{
    // A codec that states no frame size counts as 1152. For AAC with 1024-frame packets and 1024
    // frames of initial padding the result is 3 * 1152 + 1024 = 4480 frames, about 0.09 s at 48
    // kHz.
    const int frame = p.frame_size > 0 ? p.frame_size : 1152;
    return 3LL * std::max (frame, 1152) + p.initial_padding + p.trailing_padding;
}

juce::String codecName (AVCodecID id)
{
    switch (id)
    {
        case AV_CODEC_ID_MP3: return "MP3";
        case AV_CODEC_ID_MP2: return "MP2";
        case AV_CODEC_ID_AAC: return "AAC";
        case AV_CODEC_ID_OPUS: return "Opus";
        case AV_CODEC_ID_VORBIS: return "Vorbis";
        case AV_CODEC_ID_FLAC: return "FLAC";
        case AV_CODEC_ID_ALAC: return "ALAC";
        case AV_CODEC_ID_WAVPACK: return "WavPack";
        case AV_CODEC_ID_APE: return "Monkey's Audio";
        case AV_CODEC_ID_AC3: return "AC-3";
        case AV_CODEC_ID_EAC3: return "E-AC-3";
        default: break;
    }
    // Codecs outside the table get FFmpeg's short name in capitals, so "wmav2" becomes "WMAV2".
    if (const auto* d = avcodec_descriptor_get (id))
        return juce::String (d->name).toUpperCase();
    return "audio";
}

// The container's name, or "" when it is the codec's own stream.
juce::String containerName (const AVInputFormat& f)
{
    // FFmpeg gives one demuxer a comma-separated list of names for a whole family, hence the
    // prefix tests for MP4 and Matroska.
    const juce::String n (f.name);
    if (n == "ogg")
        return "Ogg";
    if (n.startsWith ("mov,"))
        return "MP4";
    if (n.startsWith ("matroska"))
        return "Matroska";
    if (n == "caf")
        return "CAF";
    if (n == "wav" || n == "w64")
        return "WAV";
    if (n == "aiff")
        return "AIFF";
    if (n == "asf")
        return "ASF";
    return {};
}

bool isLossy (AVCodecID id)
{
    // A codec with both lossy and lossless modes, such as WavPack, counts as lossless here; one
    // without a descriptor counts as lossy.
    if (const auto* d = avcodec_descriptor_get (id))
        return (d->props & AV_CODEC_PROP_LOSSY) != 0 && (d->props & AV_CODEC_PROP_LOSSLESS) == 0;
    return true;
}

// What the file's bytes are, by its contents alone (no extension): a text
// file named .mp3 is not taken for MP3.
const AVInputFormat* probeContents (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return nullptr;
    std::vector<unsigned char> buffer;
    // Windows of 4 KiB, 16 KiB and so on up to 4 MiB: most formats show themselves early, but a
    // long tag at the front can hide the audio from a small window.
    for (int size = 4096; size <= (1 << 22); size *= 4)
    {
        // The probe may read past the data, so FFmpeg requires zeroed padding after it; assign()
        // clears it again on each round.
        buffer.assign ((size_t) size + AVPROBE_PADDING_SIZE, 0);
        in.setPosition (0);
        const auto got = in.read (buffer.data(), size);
        if (got <= 0)
            return nullptr;
        AVProbeData pd {};
        pd.filename = "";
        pd.buf = buffer.data();
        pd.buf_size = got;
        int score = 0;
        const auto* f = av_probe_input_format3 (&pd, 1, &score);
        // A score at or below the retry mark is only a weak guess, so a larger window is tried
        // rather than accepting it.
        if (f != nullptr && score > AVPROBE_SCORE_RETRY)
            return f;
        // The whole file was in the window, so a larger one would show nothing new.
        if (got < size)
            break;
    }
    return nullptr;
}

juce::String errorText (int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror (code, text, sizeof (text));
    return text;
}

juce::String secondsText (long long frames, double rate)
{
    return juce::String ((double) frames / rate, 1) + " s";
}
} // namespace

// Owns everything FFmpeg allocates for one pass through the file. It can be dropped half open,
// since the free functions in the destructor accept null pointers.
struct FfmpegReader::State
{
    juce::File file;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    SwrContext* resampler = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    int stream = -1;
    int channels = 0;
    bool demuxed = false; // the demuxer gave its last packet
    bool drained = false; // the decoder gave its last frame
    bool failed = false;  // the file could not be read

    // Decoded frames not yet read: queue[ch][queueStart...] is the frame at queuePos.
    std::vector<std::vector<float>> queue;
    // An index shared by all channels; queuePos is the same frame counted from the start of the
    // file, so both must advance together.
    size_t queueStart = 0;
    long long queuePos = 0;
    // Scratch space for append(), kept between frames to reuse its memory.
    std::vector<float> converted;

    ~State()
    {
        swr_free (&resampler);
        av_frame_free (&frame);
        av_packet_free (&packet);
        avcodec_free_context (&codec);
        avformat_close_input (&format);
    }

    // Channel 0 speaks for all, because append() adds the same number of frames to each.
    size_t queued() const { return queue.empty() ? 0 : queue[0].size() - queueStart; }

    // On false, an untouched error means there is no audio stream or no decoder for it; a filled
    // one means the file was recognised but could not be opened.
    bool openFile (const AVInputFormat* container, juce::String& error)
    {
        const auto path = file.getFullPathName().toStdString();
        // Naming the container keeps FFmpeg from making its own guess. On failure it frees the
        // context and sets the pointer to null.
        int rc = avformat_open_input (&format, path.c_str(), container, nullptr);
        if (rc < 0)
        {
            error = "cannot be read (" + errorText (rc) + ")";
            return false;
        }
        rc = avformat_find_stream_info (format, nullptr);
        if (rc < 0)
        {
            error = "cannot be read (" + errorText (rc) + ")";
            return false;
        }
        const AVCodec* decoder = nullptr;
        stream = av_find_best_stream (format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream < 0 || decoder == nullptr)
            return false; // no audio, or none FFmpeg decodes
        const auto* par = format->streams[stream]->codecpar;
        codec = avcodec_alloc_context3 (decoder);
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (codec == nullptr || packet == nullptr || frame == nullptr
            || avcodec_parameters_to_context (codec, par) < 0)
        {
            error = "cannot be decoded (out of memory)";
            return false;
        }
        // Packet time stamps count in the stream's own units, which the decoder can't know
        // otherwise.
        codec->pkt_timebase = format->streams[stream]->time_base;
        codec->thread_count = 1; // one file per core: the batch runs files side by side
        rc = avcodec_open2 (codec, decoder, nullptr);
        if (rc < 0)
        {
            error = "cannot be decoded (" + errorText (rc) + ")";
            return false;
        }
        channels = codec->ch_layout.nb_channels;
        // At least one queue exists, so queue[0] is always there to index.
        queue.assign ((size_t) juce::jmax (1, channels), {});
        return true;
    }

    // Appends the decoded frame to the queue as planar float.
    bool append()
    {
        const int n = frame->nb_samples;
        const int frameChannels = frame->ch_layout.nb_channels;
        // An empty frame is no error. A change of channel count partway is, because the queue was
        // laid out for the count at opening.
        if (n <= 0 || frameChannels != channels)
            return n <= 0;
        // Frames already read are erased only once they make up half of the queue, which keeps the
        // moving of data cheap. With 4608 held and 2304 read, the unread 2304 move to the front;
        // queuePos stays, as it names the same frame.
        if (queueStart > 0 && queueStart >= queue[0].size() / 2)
        {
            for (auto& q : queue)
                q.erase (q.begin(), q.begin() + (std::ptrdiff_t) queueStart);
            queueStart = 0;
        }
        const auto fmt = (AVSampleFormat) frame->format;
        if (fmt == AV_SAMPLE_FMT_FLTP)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                const auto* src = reinterpret_cast<const float*> (frame->extended_data[ch]);
                queue[(size_t) ch].insert (queue[(size_t) ch].end(), src, src + n);
            }
            return true;
        }
        if (fmt == AV_SAMPLE_FMT_FLT)
        {
            const auto* src = reinterpret_cast<const float*> (frame->extended_data[0]);
            for (int ch = 0; ch < channels; ++ch)
            {
                auto& q = queue[(size_t) ch];
                const auto at = q.size();
                q.resize (at + (size_t) n);
                for (int i = 0; i < n; ++i)
                    q[at + (size_t) i] = src[(size_t) i * (size_t) channels + (size_t) ch];
            }
            return true;
        }
        // Integer and double samples: swresample scales them to float
        // (x / 2^(bits-1)), exact for every 16- and 24-bit value.
        if (resampler == nullptr)
        {
            // Layout and rate are the same on both sides, so only the sample type changes and n
            // frames in give n frames out.
            if (swr_alloc_set_opts2 (&resampler, &frame->ch_layout, AV_SAMPLE_FMT_FLTP, frame->sample_rate,
                                     &frame->ch_layout, fmt, frame->sample_rate, 0, nullptr)
                    < 0
                || swr_init (resampler) < 0)
                return false;
        }
        converted.resize ((size_t) n * (size_t) channels);
        std::vector<uint8_t*> planes ((size_t) channels);
        // The planes lie one after another in a single block, n floats each.
        for (int ch = 0; ch < channels; ++ch)
            planes[(size_t) ch] = reinterpret_cast<uint8_t*> (converted.data() + (size_t) ch * (size_t) n);
        const int got = swr_convert (resampler, planes.data(), n, const_cast<const uint8_t**> (frame->extended_data), n);
        if (got < 0)
            return false;
        for (int ch = 0; ch < channels; ++ch)
        {
            const auto* src = converted.data() + (size_t) ch * (size_t) n;
            queue[(size_t) ch].insert (queue[(size_t) ch].end(), src, src + got);
        }
        return true;
    }

    // Runs until one decoded frame has been handled, and returns false at the end of the audio or
    // on failure. Callers loop, since an empty frame also returns true without adding anything.
    bool decodeMore()
    {
        while (! drained && ! failed)
        {
            // Output is taken before input is offered: when the decoder answers EAGAIN here it is
            // ready to accept a packet, so the sends below aren't refused for a full decoder.
            const int rc = avcodec_receive_frame (codec, frame);
            if (rc == 0)
            {
                const bool ok = append();
                av_frame_unref (frame);
                if (! ok)
                {
                    failed = true;
                    return false;
                }
                return true;
            }
            if (rc == AVERROR_EOF)
            {
                drained = true;
                return false;
            }
            if (rc != AVERROR (EAGAIN))
                continue; // a damaged frame: the decoder goes on with the next

            if (demuxed)
            {
                // A null packet tells the decoder that no more input comes; it then hands out the
                // frames it still holds and ends with EOF.
                avcodec_send_packet (codec, nullptr);
                continue;
            }
            const int got = av_read_frame (format, packet);
            if (got < 0)
            {
                // The end of the data, where the file ends or stops making sense.
                if (got == AVERROR (EIO))
                    failed = true;
                demuxed = true;
                avcodec_send_packet (codec, nullptr);
                continue;
            }
            // Packets of other streams, such as cover art, are passed over.
            if (packet->stream_index == stream)
                avcodec_send_packet (codec, packet); // a damaged packet is skipped
            // The packet's data must be released before the next read reuses the struct, or it
            // would leak.
            av_packet_unref (packet);
        }
        return false;
    }
};

FfmpegReader::FfmpegReader (const juce::String& name, std::unique_ptr<State> state)
    : InputReader (nullptr, name), s (std::move (state))
{
}

// Defined here because destroying the State needs its full definition, which is in this file.
FfmpegReader::~FfmpegReader() = default;

// Returns null with error untouched when the bytes aren't recognised or hold no audio FFmpeg can
// decode, and null with a message when opening fails.
std::unique_ptr<FfmpegReader> FfmpegReader::open (const juce::File& file, juce::String& error)
{
    // This level is global to the process; it keeps FFmpeg's own messages out of the console
    // output.
    av_log_set_level (AV_LOG_QUIET);
    const auto* container = probeContents (file);
    if (container == nullptr)
        return {};

    auto state = std::make_unique<State>();
    state->file = file;
    if (! state->openFile (container, error))
        return {};

    // These pointers lead into the format context, which stays in place when the State's owning
    // pointer is moved into the reader below.
    const auto* st = state->format->streams[state->stream];
    const auto* par = st->codecpar;
    const auto codec = codecName (par->codec_id);
    const auto box = containerName (*container);
    // Gives "MP3 file" for a bare stream and "AAC in MP4 file" for a wrapped one.
    const auto name = box.isEmpty() || box == codec ? codec + " file" : codec + " in " + box + " file";

    std::unique_ptr<FfmpegReader> r (new FfmpegReader (name, std::move (state)));
    r->sampleRate = par->sample_rate;
    r->numChannels = (unsigned int) juce::jmax (0, par->ch_layout.nb_channels);
    r->usesFloatingPointData = true;
    r->lossy = isLossy (par->codec_id);
    // Describes the source, not the samples delivered, which are float in any case. A lossless
    // file uses its raw depth, then its coded depth, then 16: raw 24 gives 24.
    r->bitsPerSample = r->lossy ? 32 : (unsigned int) juce::jlimit (8, 32, par->bits_per_raw_sample > 0 ? par->bits_per_raw_sample : par->bits_per_coded_sample > 0 ? par->bits_per_coded_sample
                                                                                                                                                                    : 16);

    const auto* fmt = r->s->format;
    // The stream's own duration is preferred, converted from its time base to frames. The
    // container's counts microseconds: 2,500,000 at 48 kHz becomes 120,000 frames.
    long long length = -1;
    if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
        length = av_rescale_q (st->duration, st->time_base, AVRational { 1, par->sample_rate });
    else if (fmt->duration != AV_NOPTS_VALUE && fmt->duration > 0)
        length = av_rescale (fmt->duration, par->sample_rate, AV_TIME_BASE);
    if (length <= 0)
        length = framesHeldByPackets (file); // Ogg FLAC states no length anywhere
    r->lengthInSamples = juce::jmax (0LL, length);
    const auto packed = av_get_packed_sample_fmt ((AVSampleFormat) par->format);
    // Many lossy decoders output float too, which says nothing about the file, so only lossless
    // codecs can set this.
    r->floatSource = ! r->lossy && (packed == AV_SAMPLE_FMT_FLT || packed == AV_SAMPLE_FMT_DBL);

    // A length from the stream's own header or index is a promise; one
    // guessed from the bit rate, or Ogg's from its last page, is not.
    const bool ogg = box == "Ogg";
    if (length > 0 && ! ogg && fmt->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
    {
        // The promise has two uses: readFloats() stops there, and truncation() compares it with
        // what was read, less the tolerance.
        r->promised = length;
        r->tolerance = lengthTolerance (*par);
    }
    r->noEndOfStream = ogg && ! oggEndsItsStream (file);
    return r;
}

// Goes back by decoding from frame 0 again, which keeps positions exact to the frame. The old
// State is replaced only once the new one has opened.
bool FfmpegReader::restart()
{
    auto fresh = std::make_unique<State>();
    fresh->file = s->file;
    juce::String ignored;
    if (! fresh->openFile (probeContents (s->file), ignored))
        return false;
    s = std::move (fresh);
    return true;
}

bool FfmpegReader::decodeMore()
{
    return s->decodeMore();
}

// Returns the frames written: fewer than asked at the end of the audio, 0 past it, and -1 if the
// file can't be reopened or fails before giving a frame.
int FfmpegReader::readFloats (float* const* dest, int channels, long long position, int numFrames)
{
    // A stated length ends the audio: MP4 counts its AAC's last frame's
    // padding out of it.
    if (promised > 0)
        numFrames = (int) juce::jlimit (0LL, (long long) numFrames, promised - position);
    // With 100,000 frames promised, a request for 4096 at 99,000 is cut to 1000, and one at
    // 100,000 yields nothing.
    if (numFrames <= 0)
        return 0;
    if (position < s->queuePos && ! restart())
        return -1;

    int done = 0;
    while (done < numFrames)
    {
        const auto want = position + done;
        // Frames before the wanted one are dropped.
        const auto ahead = want - s->queuePos;
        const auto queued = (long long) s->queued();
        // With 500 frames queued from 1000 and frame 1800 wanted, all 500 are dropped and queuePos
        // becomes 1500. If the next decoded frame holds 1152, its first 300 are skipped and
        // copying starts. An empty queue also lands here.
        if (ahead >= queued)
        {
            s->queuePos += queued;
            s->queueStart += (size_t) queued;
            if (! decodeMore())
                break;
            continue;
        }
        if (ahead > 0)
        {
            s->queuePos += ahead;
            s->queueStart += (size_t) ahead;
        }
        const int n = (int) std::min ((long long) (numFrames - done), (long long) s->queued());
        for (int ch = 0; ch < channels; ++ch)
        {
            // Channels beyond the file's own repeat its last one, so a mono file fills both sides
            // of a stereo buffer.
            const auto& q = s->queue[(size_t) juce::jmin (ch, s->channels - 1)];
            std::memcpy (dest[ch] + done, q.data() + s->queueStart, sizeof (float) * (size_t) n);
        }
        done += n;
        s->queuePos += n;
        s->queueStart += (size_t) n;
    }
    // Frames obtained before a failure are still delivered; the next call gets none and reports
    // it.
    if (s->failed && done == 0)
        return -1;
    return done;
}

// JUCE passes int pointers even for float readers; as usesFloatingPointData is set, the same
// memory is filled with floats.
bool FfmpegReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                juce::int64 startSampleInFile, int numSamples)
{
    std::vector<float*> dest ((size_t) numDestChannels);
    std::vector<float> scratch;
    for (int ch = 0; ch < numDestChannels; ++ch)
    {
        dest[(size_t) ch] = destChannels[ch] != nullptr ? reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer : nullptr;
        if (dest[(size_t) ch] == nullptr)
        {
            // Unwanted channels share one scratch buffer. Its size is the same each time, so
            // pointers taken for earlier channels stay valid.
            scratch.resize ((size_t) numSamples);
            dest[(size_t) ch] = scratch.data();
        }
    }
    const int got = readFloats (dest.data(), numDestChannels, startSampleInFile, numSamples);
    if (got < 0)
        return false;
    // A short read counts as success with silence after it: 300 frames out of 1024 leave 724
    // zeros.
    for (int ch = 0; ch < numDestChannels; ++ch)
        std::fill (dest[(size_t) ch] + got, dest[(size_t) ch] + numSamples, 0.0f);
    return true;
}

// An empty result means no cut was found. With 480,000 frames promised at 48 kHz and a tolerance
// of 4480, 476,000 read passes, while 470,000 is reported as 9.8 s of 10.0 s.
juce::String FfmpegReader::truncation (long long framesRead) const
{
    const auto read = secondsText (framesRead, sampleRate);
    if (noEndOfStream)
        return "truncated: " + read + " read, the Ogg stream has no end-of-stream page";
    if (promised > 0 && framesRead + tolerance < promised)
        return "truncated: " + read + " read, its header promises " + secondsText (promised, sampleRate);
    return {};
}

// Finds where the last audio packet ends, in frames, from time stamps alone. Returns -1 if the
// file can't be opened or no packet carries a time stamp.
long long framesHeldByPackets (const juce::File& file)
{
    av_log_set_level (AV_LOG_QUIET);
    const auto* container = probeContents (file);
    if (container == nullptr)
        return -1;
    AVFormatContext* format = nullptr;
    const auto path = file.getFullPathName().toStdString();
    if (avformat_open_input (&format, path.c_str(), container, nullptr) < 0)
        return -1;
    if (avformat_find_stream_info (format, nullptr) < 0)
    {
        avformat_close_input (&format);
        return -1;
    }
    long long end = -1;
    const int stream = av_find_best_stream (format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVPacket* packet = av_packet_alloc();
    if (stream >= 0 && packet != nullptr && format->streams[stream]->codecpar->sample_rate > 0)
    {
        const auto* st = format->streams[stream];
        const AVRational perFrame { 1, st->codecpar->sample_rate };
        // From a little before the end the header states; the packets'
        // own time stamps then say where the audio really ends.
        const auto stated = st->duration != AV_NOPTS_VALUE ? st->duration : 0;
        // The result isn't needed: the loop keeps the largest end it meets, so starting earlier
        // only costs time. With no stated duration every packet is read.
        if (stated > 0)
            av_seek_frame (format, stream, stated, AVSEEK_FLAG_BACKWARD);
        while (av_read_frame (format, packet) >= 0)
        {
            // A packet at 95,040 lasting 960, in units of 1/48000 s, puts the end at frame 96,000
            // for a 48 kHz stream.
            if (packet->stream_index == stream && packet->pts != AV_NOPTS_VALUE)
                end = std::max<long long> (end, av_rescale_q (packet->pts + packet->duration, st->time_base, perFrame));
            av_packet_unref (packet);
        }
    }
    av_packet_free (&packet);
    avformat_close_input (&format);
    return end;
}

// Answers true for a file that can't be opened or doesn't start as Ogg, so neither is reported as
// lacking its end page.
bool oggEndsItsStream (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return true;
    char magic[4] = {};
    if (in.read (magic, 4) != 4 || std::memcmp (magic, "OggS", 4) != 0)
        return true;

    // The last page lies within the last 64 KiB and a page header.
    const auto size = in.getTotalLength();
    // The largest page is 27 + 255 + 255 * 255 = 65,307 bytes, so these 65,818 hold a full last
    // page; a shorter file is read from its start.
    const auto start = std::max<juce::int64> (0, size - (65536 + 27 + 255));
    std::vector<unsigned char> tail ((size_t) (size - start));
    in.setPosition (start);
    if (in.read (tail.data(), (int) tail.size()) != (int) tail.size())
        return false;
    for (auto p = (juce::int64) tail.size() - 4; p >= 0; --p)
    {
        if (std::memcmp (tail.data() + p, "OggS", 4) != 0 || tail[(size_t) p + 4] != 0)
            continue;
        const auto avail = (juce::int64) tail.size() - p;
        if (avail < 27)
            return false;
        // Byte 26 of the header counts the segments, and one size byte for each follows it. Sizes
        // 255, 255 and 40 make a body of 550 and a page of 27 + 3 + 550 = 580 bytes.
        const int segments = tail[(size_t) p + 26];
        if (avail < 27 + segments)
            return false;
        juce::int64 body = 0;
        for (int i = 0; i < segments; ++i)
            body += tail[(size_t) (p + 27 + i)];
        if (avail < 27 + segments + body)
            return false; // the last page is cut
        // Bit 0x04 of the header's flag byte marks the last page of a stream.
        return (tail[(size_t) p + 5] & 0x04) != 0;
    }
    return false;
}
} // namespace qzcli
