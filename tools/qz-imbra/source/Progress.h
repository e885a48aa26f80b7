#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>

namespace qzcli
{
// A one-line progress bar on a terminal; silent when the stream is not one,
// so redirected output and logs stay clean.
class ProgressBar
{
public:
    ProgressBar (std::FILE* stream, bool enabled, juce::String label);
    ~ProgressBar();

    void update (long long done, long long total);
    // The bar at `fraction` and a text beside it; drawn again only when it changes.
    void show (double fraction, const juce::String& text);
    // Takes the line away, so that a row can be printed; the next show() draws it again.
    void clear();
    void finish();

    // The bar for a fraction 0..1, `width` cells wide: "[#####.....]  50 %".
    static juce::String barText (double fraction, int width);

private:
    std::FILE* out;
    bool active;
    juce::String label;
    int lastPermille = -1;
    juce::String lastLine;
};

bool isTerminal (std::FILE* stream);
} // namespace qzcli
