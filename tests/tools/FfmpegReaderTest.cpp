#include "CliTestSupport.h"

#include "FfmpegReader.h"
#include "support/EncodedFiles.h"

using namespace clitest;

namespace
{
constexpr int musicRate = 48000;
constexpr double musicSeconds = 2.0;

// The source's samples as a float file of them holds them.
float sourceSample (const std::vector<std::vector<int>>& s, int ch, size_t i)
{
    return (float) s[(size_t) ch][i] / 32768.0f;
}

// The source as a WAV and every encoding of it, made once per test.
struct EncodedSet
{
    explicit EncodedSet (const ScratchDir& dir) : source (qztest::musicSamples (musicRate, musicSeconds))
    {
        wav = dir.file ("source.wav");
        EXPECT_TRUE (qztest::writeWav16 (wav, source, musicRate));
    }

    juce::File make (const ScratchDir& dir, const qztest::Encoding& e) const
    {
        const auto f = dir.file (e.fileName);
        std::string log;
        EXPECT_TRUE (qztest::encode (wav, f, e.args, log)) << e.name << ": " << log;
        return f;
    }

    std::vector<std::vector<int>> source;
    juce::File wav;
};
} // namespace

// Each format opens by its contents, holds the source's frames exactly in
// number and place (the codec's delay is taken off), and its samples: the
// same integers for a lossless codec, within the codec's error otherwise.
TEST (FfmpegReader, EveryFormatGivesTheSourceBackInPlace)
{
    ScratchDir dir;
    const EncodedSet set (dir);
    const auto frames = set.source[0].size();

    for (const auto& e : qztest::encodings())
    {
        SCOPED_TRACE (e.name);
        const auto file = set.make (dir, e);
        juce::String error;
        auto reader = qzcli::openInput (file, error);
        ASSERT_NE (reader, nullptr) << error;
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->sampleRate, (double) musicRate);
        EXPECT_EQ (qzcli::isLossy (*reader), ! e.lossless);
        EXPECT_EQ (qzcli::depthText (*reader), e.lossless ? "16-bit" : "");

        const auto d = readAllFrames (*reader);
        ASSERT_FALSE (d.failed);
        EXPECT_EQ (d.frames, (long long) frames);
        EXPECT_EQ (qzcli::truncationOf (*reader, d.frames), "");

        // A sample out of place by one shows as an error of 0.08 at 2.5 kHz.
        constexpr size_t edge = 2048;
        double largest = 0.0;
        long long wrongIntegers = 0;
        for (int ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < std::min (frames, (size_t) d.frames); ++i)
            {
                const float x = d.samples[(size_t) ch][i];
                if (i >= edge && i + edge < frames)
                    largest = std::max (largest, (double) std::abs (x - sourceSample (set.source, ch, i)));
                wrongIntegers += std::lround (x * 32768.0) != set.source[(size_t) ch][i] ? 1 : 0;
            }
        if (e.lossless)
            EXPECT_EQ (wrongIntegers, 0);
        else
            EXPECT_LT (largest, e.largestError);
    }
}

// Ogg Vorbis goes through FFmpeg's decoder; it must give libvorbis's
// samples (JUCE's reader is libvorbis) to float rounding.
TEST (FfmpegReader, OggVorbisMatchesLibvorbis)
{
    ScratchDir dir;
    const EncodedSet set (dir);
    const auto& vorbis = qztest::encodings()[3];
    ASSERT_STREQ (vorbis.name, "Vorbis");
    const auto file = set.make (dir, vorbis);

    juce::String error;
    auto ours = qzcli::openInput (file, error);
    ASSERT_NE (ours, nullptr) << error;
    EXPECT_NE (dynamic_cast<qzcli::FfmpegReader*> (ours.get()), nullptr);
    const auto got = readAllFrames (*ours);

    const auto reference = readAudio (file);
    ASSERT_TRUE (reference.ok);
    ASSERT_EQ (got.frames, (long long) reference.buffer.getNumSamples());
    double largest = 0.0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < reference.buffer.getNumSamples(); ++i)
            largest = std::max (largest, (double) std::abs (got.samples[(size_t) ch][(size_t) i] - reference.buffer.getSample (ch, i)));
    EXPECT_LE (largest, 1.0e-6);
}

// A read before the decoder's place starts over; one after it skips ahead:
// the samples are those of reading in order.
TEST (FfmpegReader, ReadsAtAnyPositionGiveTheSamplesOfAnOrderedRead)
{
    ScratchDir dir;
    const EncodedSet set (dir);
    const auto file = set.make (dir, qztest::encodings()[0]);
    juce::String error;
    auto reader = qzcli::openInput (file, error);
    ASSERT_NE (reader, nullptr) << error;
    const auto whole = readAllFrames (*reader);

    for (const long long position : { 70000LL, 100LL, 0LL, 95000LL, 95999LL })
    {
        SCOPED_TRACE (position);
        std::vector<float> l (300), r (300);
        float* dest[] = { l.data(), r.data() };
        const int n = qzcli::readFrames (*reader, dest, 2, position, 300);
        EXPECT_EQ (n, (int) std::min (300LL, whole.frames - position));
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (l[(size_t) i], whole.samples[0][(size_t) (position + i)]) << i;
    }
}

// A STREAMINFO count is a promise: one far beyond the data ends at the data
// (not at 24 hours of zeros) and says so; a count of 0 is unknown, not short.
TEST (FfmpegReader, FlacCountsBeyondTheDataEndWhereTheDataEnds)
{
    ScratchDir dir;
    const EncodedSet set (dir);
    const auto& flac = qztest::encodings()[5];
    ASSERT_STREQ (flac.name, "FLAC");
    const auto frames = (long long) set.source[0].size();

    struct Row
    {
        const char* name;
        uint64_t total;
        const char* truncation;
    };
    const Row rows[] = {
        { "huge", 0xffffffffULL, "truncated: 2.0 s read, its header promises 89478.5 s" },
        { "a little more", (uint64_t) frames + 4096, "truncated: 2.0 s read, its header promises 2.1 s" },
        { "unknown", 0, "" },
        { "exact", (uint64_t) frames, "" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto file = set.make (dir, flac);
        ASSERT_TRUE (qztest::setFlacTotal (file, row.total));
        juce::String error;
        auto reader = qzcli::openInput (file, error);
        ASSERT_NE (reader, nullptr) << error;
        EXPECT_EQ ((long long) reader->lengthInSamples, frames);
        const auto d = readAllFrames (*reader);
        EXPECT_EQ (d.frames, frames);
        EXPECT_EQ (qzcli::truncationOf (*reader, d.frames), row.truncation);
        // The samples are JUCE's, as before: the same as reading the WAV.
        const auto wav = readAudio (set.wav);
        EXPECT_EQ (d.samples[1][1234], wav.buffer.getSample (1, 1234));
    }
}
