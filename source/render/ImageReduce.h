#pragma once

#include <juce_graphics/juce_graphics.h>

// Box-filtered reduction of an image. The software renderer picks source
// pixels without averaging when it shrinks an image by much more than two,
// so thin lines break up; halving first by 2 x 2 averages leaves it at most
// a factor of two to resample, which it does smoothly.
namespace ibdisp
{
// One halving: (w + 1) / 2 by (h + 1) / 2 ARGB pixels, each the mean of a
// 2 x 2 block of premultiplied pixels (an odd last column or row is averaged
// over the pixels it has). A non-ARGB source is converted first; an invalid
// one gives an invalid image.
juce::Image halveImage (const juce::Image& source);

// How many halvings keep a width x height image at least as large as a
// destination of destWidth x destHeight device pixels on both axes.
int halvingSteps (int width, int height, float destWidth, float destHeight) noexcept;

// The source halved halvingSteps times; the source itself if no step is due.
juce::Image reducedFor (const juce::Image& source, float destWidth, float destHeight);
} // namespace ibdisp
