#pragma once

#include "FfmpegReader.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace qzcli
{
// Decodes its source on a thread of its own, a few blocks ahead of the
// reads: a lone file's decoding then runs beside its measuring instead of
// before it. Reads in order come from those blocks; a read elsewhere starts
// the thread again from there. Only that thread touches the source until
// the reader is destroyed.
class ReadAheadReader final : public InputReader
{
public:
    explicit ReadAheadReader (std::unique_ptr<juce::AudioFormatReader> source, int blockFrames = 16384, int blocksAhead = 4);
    ~ReadAheadReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;
    int readFloats (float* const* dest, int channels, long long position, int numFrames) override;
    juce::String truncation (long long framesRead) const override;

private:
    struct Block
    {
        std::vector<std::vector<float>> samples;
        int frames = 0;
    };

    void decode();

    std::unique_ptr<juce::AudioFormatReader> source;
    const int blockFrames, blocksAhead, channels;

    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Block> ready;
    size_t frontOffset = 0;     // frames of ready.front() already read
    long long readPosition = 0; // the frame the next read in order asks for
    long long restartAt = -1;   // where the thread is to decode from next, or -1
    bool sourceEnded = false;   // the thread read the last block (or failed)
    bool sourceFailed = false;
    bool stopping = false;
    std::thread thread;
};
} // namespace qzcli
