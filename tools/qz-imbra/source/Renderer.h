#pragma once

#include "AnalysisReport.h"
#include "AudioFiles.h"

#include <functional>

class ImbraProcessor;

namespace qzcli
{
// Reads from a float buffer as if it were a file (the built-in demo signal).
class BufferReader final : public juce::AudioFormatReader
{
public:
    BufferReader (const juce::AudioBuffer<float>& source, double sampleRate);

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

private:
    const juce::AudioBuffer<float>& buffer;
};

// Reads the published measurements of the last processed block.
BlockMeasurement readMeasurement (const ImbraProcessor& processor) noexcept;

// Sets the buses for a mono or stereo input (always stereo out) and prepares
// the processor the way a host does before playback.
bool prepareProcessor (ImbraProcessor& processor, int inputChannels, double sampleRate, int blockSize);

struct RenderResult
{
    long long samples = 0;
    std::vector<ChannelLevel> input, output;
    MeasurementLog log;
    double totalSeconds = 0.0;   // wall time of the whole run: read, process, write
    double processSeconds = 0.0; // wall time inside processBlock
    long long clippedSamples = 0;
    bool writeFailed = false; // the error is then the writer's failureMessage()
};

class FileAnalysis;

struct RenderJob
{
    int blockSize = 512;
    AudioFileWriter* writer = nullptr; // null: measure only
    FileAnalysis* analysis = nullptr;  // null: the processor's meters only
    // Called after each block with the samples done so far and the total.
    std::function<void (long long done, long long total)> progress;
};

// Runs the whole input through the prepared processor block by block, in
// place, exactly as a host would, and collects levels and the measurements
// the processor publishes after each block. Reading stops where the audio
// ends; truncationOf (reader, result.samples) says whether that is before
// its header's end.
bool renderThrough (ImbraProcessor& processor, juce::AudioFormatReader& reader, const RenderJob& job,
                    RenderResult& result, juce::String& error);
} // namespace qzcli
