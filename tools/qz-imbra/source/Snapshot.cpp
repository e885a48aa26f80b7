/*
 * Paints the plug-in window as it looks after playing a file, and stores pictures as PNG.
 * renderSnapshot opens the editor, then lets renderThrough drive the audio; its progress callback
 * calls tickTimers, so that the window's timers follow the audio's time and not the clock. After a
 * last tick the window is painted into the image, which writePng can encode.
 */
#include "Snapshot.h"

#include "PluginProcessor.h"

#include <cmath>

namespace qzcli
{
namespace
{
constexpr int canvasWidth = 880;
constexpr int canvasHeight = 660;
constexpr double ticksPerSecond = 30.0;

void collectTimers (juce::Component& c, juce::Array<juce::Timer*>& timers)
{
    if (auto* t = dynamic_cast<juce::Timer*> (&c))
        timers.addIfNotAlreadyThere (t);
    for (auto* child : c.getChildren())
        collectTimers (*child, timers);
}
} // namespace

void tickTimers (juce::Component& root)
{
    // Collected first: a callback may add or remove children.
    juce::Array<juce::Timer*> timers;
    collectTimers (root, timers);
    // Asked just before each call, so a timer that an earlier callback stopped is not ticked.
    for (auto* t : timers)
        if (t->isTimerRunning())
            t->timerCallback();
}

bool renderSnapshot (ImbraProcessor& processor, juce::AudioFormatReader& reader, double scale, int blockSize,
                     juce::Image& image, RenderResult& result, juce::String& error)
{
    if (! processor.hasEditor())
    {
        error = "the plug-in has no window";
        return false;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    if (editor == nullptr)
    {
        error = "the plug-in window could not be opened";
        return false;
    }

    const int width = (int) std::lround (canvasWidth * scale);
    const int height = (int) std::lround (canvasHeight * scale);
    editor->setSize (width, height);

    const double samplesPerTick = reader.sampleRate / ticksPerSecond;
    double nextTick = samplesPerTick;

    RenderJob job;
    job.blockSize = blockSize;
    job.progress = [&] (long long done, long long) {
        // A loop, as one block can span several ticks: at 48000 Hz a tick is 1600 samples, so a
        // first report of 4096 gives two ticks, at 1600 and 3200.
        while ((double) done >= nextTick)
        {
            tickTimers (*editor);
            nextTick += samplesPerTick;
        }
    };

    if (! renderThrough (processor, reader, job, result, error))
        return false;

    // Lets the window take up the audio since the last full tick before it is painted.
    tickTimers (*editor);
    image = editor->createComponentSnapshot (editor->getLocalBounds(), true, 1.0f);
    editor.reset();

    if (! image.isValid())
    {
        error = "the window could not be painted";
        return false;
    }
    return true;
}

bool writePng (const juce::Image& image, const juce::File& file, juce::String& error)
{
    AtomicFile out (file);
    {
        auto stream = out.open (error);
        if (stream == nullptr)
            return false;
        juce::PNGImageFormat png;
        if (! png.writeImageToStream (image, *stream))
        {
            error = displayName (file) + ": the picture could not be encoded";
            return false;
        }
    }
    return out.commit (error);
}
} // namespace qzcli
