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
    void finish();

    // The bar for a fraction 0..1, `width` cells wide: "[#####.....]  50 %".
    static juce::String barText (double fraction, int width);

private:
    std::FILE* out;
    bool active;
    juce::String label;
    int lastPermille = -1;
};

bool isTerminal (std::FILE* stream);
} // namespace qzcli
