/*
 * Draws a progress line and redraws it in place with a carriage return, either as a bar from
 * counts (update) or as a bar with text (show). Each remembers what it drew last and writes only
 * on a change. finish() ends the bar for good, and the destructor calls it too.
 */
#include "Progress.h"

#include <unistd.h>

namespace qzcli
{
bool isTerminal (std::FILE* stream)
{
    return stream != nullptr && ::isatty (::fileno (stream)) != 0;
}

ProgressBar::ProgressBar (std::FILE* stream, bool enabled, juce::String text)
    : out (stream), active (enabled && stream != nullptr), label (std::move (text))
{
}

ProgressBar::~ProgressBar()
{
    finish();
}

juce::String ProgressBar::barText (double fraction, int width)
{
    fraction = juce::jlimit (0.0, 1.0, fraction);
    const int filled = (int) (fraction * width + 1.0e-9);
    // The small addend offsets binary rounding: 0.29 * 100 comes out just under 29 and would be
    // cut to 28.
    return "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", width - filled)
           + "] " + juce::String ((int) (fraction * 100.0 + 1.0e-9)).paddedLeft (' ', 3) + " %";
}

void ProgressBar::update (long long done, long long total)
{
    if (! active || total <= 0)
        return;
    const int permille = (int) (1000 * done / total);
    if (permille == lastPermille)
        return;
    lastPermille = permille;
    const auto line = "\r" + label + " " + barText ((double) done / (double) total, 40);
    std::fputs (line.toRawUTF8(), out);
    std::fflush (out);
}

void ProgressBar::show (double fraction, const juce::String& text)
{
    if (! active)
        return;
    fraction = juce::jlimit (0.0, 1.0, fraction);
    const int width = 20, filled = (int) (fraction * width + 1.0e-9);
    const auto line = label + " [" + juce::String::repeatedString ("#", filled)
                      + juce::String::repeatedString (".", width - filled) + "]  " + text;
    if (line == lastLine)
        return;
    lastLine = line;
    // Marks that something was drawn, which is what makes finish() erase the line.
    lastPermille = 0;
    // The text may be shorter than the last one, so the rest of the line is erased first.
    std::fputs (("\r\033[K" + line).toRawUTF8(), out);
    std::fflush (out);
}

void ProgressBar::clear()
{
    if (! active || lastLine.isEmpty())
        return;
    std::fputs ("\r\033[K", out);
    std::fflush (out);
    lastLine = {};
}

void ProgressBar::finish()
{
    if (! active)
        return;
    // Makes a second call, such as the destructor's, do nothing.
    active = false;
    if (lastPermille >= 0)
    {
        // Clear the bar so the report starts on a clean line.
        std::fputs ("\r\033[K", out);
        std::fflush (out);
    }
}
} // namespace qzcli
