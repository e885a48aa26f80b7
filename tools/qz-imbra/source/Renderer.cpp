/*
 * Feeds audio from a reader through the processor block by block, measuring levels before and
 * after and logging what the processor publishes. renderThrough does not prepare the processor, so
 * prepareProcessor has to succeed first, with a block size that covers the job's. The writer, the
 * analysis and the progress callback are optional; the same block passes through each in turn.
 * BufferReader lets audio in memory take the place of a file.
 */
#include "Renderer.h"

#include "FileAnalysis.h"
#include "PluginProcessor.h"

namespace qzcli
{
BufferReader::BufferReader (const juce::AudioBuffer<float>& source, double rate)
    : juce::AudioFormatReader (nullptr, "buffer"), buffer (source)
{
    sampleRate = rate;
    bitsPerSample = 32;
    lengthInSamples = source.getNumSamples();
    numChannels = (unsigned int) source.getNumChannels();
    usesFloatingPointData = true;
}

bool BufferReader::readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                                juce::int64 startSampleInFile, int numSamples)
{
    for (int ch = 0; ch < numDestChannels; ++ch)
    {
        // The samples are floats although the interface says int, as usesFloatingPointData
        // announces.
        auto* dest = reinterpret_cast<float*> (destChannels[ch]);
        if (dest == nullptr)
            continue;
        dest += startOffsetInDestBuffer;
        for (int i = 0; i < numSamples; ++i)
        {
            const auto pos = startSampleInFile + i;
            // Positions outside the buffer and channels it lacks read as silence, so a read never
            // fails.
            dest[i] = (ch < buffer.getNumChannels() && pos >= 0 && pos < buffer.getNumSamples())
                          ? buffer.getSample (ch, (int) pos)
                          : 0.0f;
        }
    }
    return true;
}

BlockMeasurement readMeasurement (const ImbraProcessor& p) noexcept
{
    BlockMeasurement m;
    // Read once, so that the fields below come from the same snapshot.
    const ib::AnalysisSnapshot published = p.getFeed().read();
    m.correlation = published.correlation;
    m.effectiveWidth = published.effectiveWidth;
    m.limiting = published.limitingActive;
    m.latched = published.negativeLatch;
    m.signal = published.signalPresent;
    m.setWidth = published.setWidth;
    m.guarding = published.guarding;
    return m;
}

bool prepareProcessor (ImbraProcessor& processor, int inputChannels, double sampleRate, int blockSize)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (inputChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    // The layout has to be settled before preparing; if it is refused, the processor is left
    // unprepared.
    if (! processor.setBusesLayout (layout))
        return false;

    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    return true;
}

bool renderThrough (ImbraProcessor& processor, juce::AudioFormatReader& reader, const RenderJob& job,
                    RenderResult& result, juce::String& error)
{
    const auto startTicks = juce::Time::getHighResolutionTicks();
    const int inChannels = (int) juce::jlimit (1u, 2u, reader.numChannels);
    const int block = juce::jmax (1, job.blockSize);
    const auto total = (long long) reader.lengthInSamples;
    const double rate = reader.sampleRate;

    LevelMeter inMeter (inChannels), outMeter (2);
    juce::AudioBuffer<float> storage (2, block);
    storage.clear();
    juce::MidiBuffer midi;
    juce::int64 processTicks = 0;

    result = {};

    const auto pos = readInBlocks (
        reader, storage.getArrayOfWritePointers(), inChannels, block,
        [&] (long long at, int n) {
            // A view of the storage, not a copy, cut to the n frames of a short last block.
            juce::AudioBuffer<float> buffer (storage.getArrayOfWritePointers(), 2, n);
            // After the first block the right channel still holds the processor's previous output.
            if (inChannels == 1)
                buffer.clear (1, 0, n); // the processor fills it from the left

            // Processing overwrites the block in place, so the input has to be measured before it.
            inMeter.add (buffer, inChannels, n);

            const auto t0 = juce::Time::getHighResolutionTicks();
            processor.processBlock (buffer, midi);
            processTicks += juce::Time::getHighResolutionTicks() - t0;

            const auto measured = readMeasurement (processor);
            result.log.add (measured, n, rate);
            if (job.analysis != nullptr)
                job.analysis->addBlock (buffer.getReadPointer (0), buffer.getReadPointer (1), n);
            outMeter.add (buffer, 2, n);

            if (job.writer != nullptr && ! job.writer->write (buffer, n))
            {
                result.writeFailed = true;
                error = job.writer->failureMessage();
                return false;
            }
            // The total grows if the reader delivers more than it announced, so progress never
            // passes 100 %.
            if (job.progress)
                job.progress (at + n, juce::jmax (at + n, total));
            return true;
        },
        error);
    // The flag is checked beside the position, so a failed write fails the render whatever count
    // comes back.
    if (pos < 0 || result.writeFailed)
        return false;

    if (job.analysis != nullptr)
        job.analysis->finish();
    result.samples = pos;
    result.input = inMeter.result();
    result.output = outMeter.result();
    result.clippedSamples = job.writer != nullptr ? job.writer->clippedSamples() : 0;
    result.processSeconds = juce::Time::highResolutionTicksToSeconds (processTicks);
    result.totalSeconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - startTicks);
    return true;
}
} // namespace qzcli
