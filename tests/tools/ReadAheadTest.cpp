#include "CliTestSupport.h"

#include "ReadAhead.h"
#include "Renderer.h"
#include "support/EncodedFiles.h"

using namespace clitest;

namespace
{
juce::AudioBuffer<float> ramp (int frames)
{
    juce::AudioBuffer<float> b (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        b.setSample (0, i, (float) i);
        b.setSample (1, i, (float) -i);
    }
    return b;
}
} // namespace

// Reads in order, back, ahead and past the end give the source's frames,
// block sizes that do not divide the read-ahead's own among them.
TEST (ReadAheadThreaded, GivesTheSourcesFramesWhereverItIsRead)
{
    const auto source = ramp (100003);
    qzcli::ReadAheadReader reader (std::make_unique<qzcli::BufferReader> (source, 48000.0), 4096, 3);
    EXPECT_EQ (reader.lengthInSamples, 100003);

    const auto inOrder = readAllFrames (reader, 1000);
    ASSERT_EQ (inOrder.frames, 100003);
    for (int i = 0; i < 100003; i += 997)
        ASSERT_EQ (inOrder.samples[1][(size_t) i], (float) -i) << i;

    struct Row
    {
        long long position;
        int frames, expected;
    };
    const Row rows[] = { { 777, 5000, 5000 }, { 5777, 300, 300 }, { 50, 10, 10 }, { 99000, 4000, 1003 }, { 100003, 10, 0 }, { 0, 1, 1 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.position);
        std::vector<float> l ((size_t) row.frames), r ((size_t) row.frames);
        float* dest[] = { l.data(), r.data() };
        ASSERT_EQ (reader.readFloats (dest, 2, row.position, row.frames), row.expected);
        for (int i = 0; i < row.expected; ++i)
            ASSERT_EQ (l[(size_t) i], (float) (row.position + i)) << i;
    }
    // Destroyed with its thread running ahead: it stops.
}

// What the source says of a short read passes through: a truncated file read
// ahead is still truncated.
TEST (ReadAheadThreaded, KeepsTheSourcesTruncation)
{
    ScratchDir dir;
    const auto wav = dir.file ("s.wav");
    ASSERT_TRUE (qztest::writeWav16 (wav, qztest::musicSamples (48000, 1.0), 48000));
    const auto flac = dir.file ("s.flac");
    std::string log;
    ASSERT_TRUE (qztest::encode (wav, flac, { "-c:a", "flac" }, log)) << log;
    ASSERT_TRUE (qztest::setFlacTotal (flac, 96000));

    juce::String error;
    auto opened = qzcli::openInput (flac, error);
    ASSERT_NE (opened, nullptr) << error;
    qzcli::ReadAheadReader reader (std::move (opened));
    const auto d = readAllFrames (reader);
    EXPECT_EQ (d.frames, 48000);
    EXPECT_EQ (qzcli::truncationOf (reader, d.frames), "truncated: 1.0 s read, its header promises 2.0 s");
    EXPECT_EQ (qzcli::depthText (reader), "16-bit");
}
