#pragma once

#include "Renderer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qzcli
{
// Calls the callback of every running timer among the component and its
// children, as one tick of the message loop's timers would.
void tickTimers (juce::Component& root);

// Opens the processor's editor at `scale` times its 880 x 660 canvas, feeds it
// the reader's audio block by block with a timer tick every 1/30 s of audio,
// then paints the whole window into `image`. The processor must be prepared.
bool renderSnapshot (ImbraProcessor& processor, juce::AudioFormatReader& reader, double scale, int blockSize,
                     juce::Image& image, RenderResult& result, juce::String& error);

// Writes the image as PNG through a temporary file beside `file`.
bool writePng (const juce::Image& image, const juce::File& file, juce::String& error);
} // namespace qzcli
