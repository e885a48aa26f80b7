/*
 * Runs a decoder on its own thread and hands its blocks to the reading side through a queue.
 * decode() fills the queue up to blocksAhead and sleeps; readFloats() empties it and wakes the
 * thread for each block used up. The queue, the restart position and the flags are shared and
 * touched only under the mutex, while one condition variable serves both directions. A read out of
 * order drops the queue and sets restartAt, which the thread picks up before its next block.
 */
#include "ReadAhead.h"

#include "AudioFiles.h"

#include <cstring>

namespace qzcli
{
ReadAheadReader::ReadAheadReader (std::unique_ptr<juce::AudioFormatReader> r, int frames, int ahead)
    : InputReader (nullptr, r->getFormatName()), source (std::move (r)), blockFrames (juce::jmax (1, frames)), blocksAhead (juce::jmax (1, ahead)), channels ((int) juce::jlimit (1u, 2u, source->numChannels))
{
    sampleRate = source->sampleRate;
    bitsPerSample = source->bitsPerSample;
    usesFloatingPointData = true;
    numChannels = source->numChannels;
    lengthInSamples = source->lengthInSamples;
    metadataValues = source->metadataValues;
    if (const auto* in = dynamic_cast<const InputReader*> (source.get()))
    {
        lossy = in->lossy;
        floatSource = in->floatSource;
    }
    else
        floatSource = source->usesFloatingPointData;
    // Last, because decode() uses the source and the sizes at once.
    thread = std::thread ([this] { decode(); });
}

ReadAheadReader::~ReadAheadReader()
{
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // Set under the lock, so the thread cannot check its condition, miss the change and sleep
        // through the wake-up.
        stopping = true;
    }
    changed.notify_all();
    thread.join();
}

void ReadAheadReader::decode()
{
    long long position = 0;
    for (;;)
    {
        {
            std::unique_lock<std::mutex> lock (mutex);
            changed.wait (lock, [this] { return stopping || restartAt >= 0 || (! sourceEnded && (int) ready.size() < blocksAhead); });
            if (stopping)
                return;
            if (restartAt >= 0)
            {
                position = restartAt;
                restartAt = -1;
            }
        }

        // Decoding runs without the lock, so reads can go on taking finished blocks meanwhile.
        Block block;
        block.samples.assign ((size_t) channels, std::vector<float> ((size_t) blockFrames));
        // With one channel both pointers name the same vector.
        float* dest[2] = { block.samples[0].data(), block.samples[(size_t) channels - 1].data() };
        const int n = readFrames (*source, dest, channels, position, blockFrames);
        block.frames = juce::jmax (0, n);
        position += block.frames;

        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (restartAt < 0) // a block from before a restart is of no use
            {
                if (block.frames > 0)
                    ready.push_back (std::move (block));
                // A short block is taken as the end, and so is a failure, since a negative n is
                // below blockFrames too.
                sourceEnded = n < blockFrames;
                sourceFailed = n < 0;
            }
        }
        changed.notify_all();
    }
}

int ReadAheadReader::readFloats (float* const* dest, int numDest, long long position, int numFrames)
{
    std::unique_lock<std::mutex> lock (mutex);
    if (position != readPosition)
    {
        ready.clear();
        frontOffset = 0;
        sourceEnded = false;
        sourceFailed = false;
        restartAt = position;
        readPosition = position;
        changed.notify_all();
    }

    int done = 0;
    while (done < numFrames)
    {
        changed.wait (lock, [this] { return ! ready.empty() || (sourceEnded && restartAt < 0); });
        if (ready.empty())
            break;
        auto& front = ready.front();
        // Reading 20000 frames from blocks of 16384 takes the whole first block, then 3616 frames
        // of the next, where frontOffset stays for the following read.
        const int n = juce::jmin (numFrames - done, front.frames - (int) frontOffset);
        // Channels asked for beyond those decoded repeat the last one.
        for (int ch = 0; ch < numDest; ++ch)
            std::memcpy (dest[ch] + done, front.samples[(size_t) juce::jmin (ch, channels - 1)].data() + frontOffset, sizeof (float) * (size_t) n);
        done += n;
        frontOffset += (size_t) n;
        if ((int) frontOffset == front.frames)
        {
            ready.pop_front();
            frontOffset = 0;
            changed.notify_all();
        }
    }
    readPosition += done;
    // Frames decoded before a failure are handed out first; only a read that gets none reports it.
    if (done == 0 && sourceFailed)
        return -1;
    return done;
}

bool ReadAheadReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                   juce::int64 startSampleInFile, int numSamples)
{
    std::vector<float*> dest ((size_t) numDestChannels);
    std::vector<float> scratch ((size_t) numSamples);
    // Channels the caller does not want still need a target, and share one scratch buffer.
    for (int ch = 0; ch < numDestChannels; ++ch)
        dest[(size_t) ch] = destChannels[ch] != nullptr ? reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer : scratch.data();
    const int got = readFloats (dest.data(), numDestChannels, startSampleInFile, numSamples);
    if (got < 0)
        return false;
    for (auto* d : dest)
        std::fill (d + got, d + numSamples, 0.0f);
    return true;
}

juce::String ReadAheadReader::truncation (long long framesRead) const
{
    // The source's promise is fixed when it opens; what it says of a count
    // needs nothing the thread changes.
    return truncationOf (*source, framesRead);
}
} // namespace qzcli
