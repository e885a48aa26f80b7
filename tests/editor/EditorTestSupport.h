#pragma once

// Helpers for the window tests: pixel probes, snapshots and synthetic mouse
// events. Everything runs on the test's message thread, without sleeping.

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "support/TestOutput.h"

#include <cstdlib>
#include <string>

namespace edtest
{
// Largest channel difference between two colours, alpha included.
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs ((int) a.getAlpha() - (int) b.getAlpha()),
                       std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()) });
}

inline std::string describe (juce::Colour c)
{
    return ("0x" + c.toDisplayString (true)).toStdString();
}

#define EXPECT_COLOUR_NEAR(actual, expected, tolerance)                 \
 EXPECT_LE (edtest::colourDistance ((actual), (expected)), (tolerance)) \
     << "actual " << edtest::describe (actual) << ", expected " << edtest::describe (expected)

// An opaque black image to draw on, so probed colours are plain RGB.
inline juce::Image blackImage (int w, int h)
{
    juce::Image img (juce::Image::ARGB, w, h, true);
    juce::Graphics g (img);
    g.fillAll (juce::Colours::black);
    return img;
}

inline juce::File outputDir (const juce::String& sub)
{
    auto dir = qztest::outputFolder (sub);
    return dir;
}

inline bool writePng (const juce::Image& img, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (img, out);
}

// A left-button mouse event at pos over c, with the given extra modifiers.
inline juce::MouseEvent mouseAt (juce::Component& c, juce::Point<float> pos, int clicks,
                                 juce::ModifierKeys extra = {})
{
    const auto mods = extra.withFlags (juce::ModifierKeys::leftButtonModifier);
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), pos, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, pos, now, clicks, false);
}
} // namespace edtest
