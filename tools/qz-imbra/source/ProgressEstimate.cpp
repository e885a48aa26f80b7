/*
 * Turns the raw counters of a run into an estimate and then into one line of text. progressText
 * calls progressFigures afresh each time; no state is kept between calls, so an estimate follows
 * from its counters alone.
 */
#include "ProgressEstimate.h"

#include <cmath>

namespace qzcli
{
ProgressFigures progressFigures (const RunProgress& p)
{
    ProgressFigures f;
    f.filesDone = p.filesResumed + p.filesDone;
    f.audioDone = p.audioResumed + p.audioDone;

    const auto unopened = juce::jmax (0LL, p.filesTotal - p.filesResumed - p.filesOpened);
    const double meanLength = p.filesOpened > 0 ? p.audioOpened / (double) p.filesOpened : 0.0;
    // Of 10 files, 2 resumed and 4 opened with 400 s in all, 4 are unopened at a mean of 100 s.
    // With 250 s done, 150 + 400 = 550 s are left; if that took 5 s, the rate is 50 and 11 s
    // remain.
    f.audioLeft = juce::jmax (0.0, p.audioOpened - p.audioDone) + (double) unopened * meanLength;

    if (p.elapsed > 0.0 && p.audioDone > 0.0)
        f.rate = p.audioDone / p.elapsed;
    // While files are unopened, nothing left only means that no length is known yet.
    if (f.audioLeft <= 0.0 && unopened == 0)
        f.secondsLeft = 0.0;
    else if (f.rate > 0.0)
        f.secondsLeft = f.audioLeft / f.rate;

    const double whole = f.audioDone + f.audioLeft;
    if (whole > 0.0)
        f.fraction = f.audioDone / whole;
    else if (p.filesTotal > 0)
        f.fraction = (double) f.filesDone / (double) p.filesTotal;
    f.fraction = juce::jlimit (0.0, 1.0, f.fraction);
    return f;
}

juce::String durationText (double seconds)
{
    const auto s = (long long) std::floor (juce::jmax (0.0, seconds));
    const auto two = [] (long long v) { return juce::String (v).paddedLeft ('0', 2); };
    if (s >= 3600)
        return juce::String (s / 3600) + ":" + two (s / 60 % 60) + ":" + two (s % 60);
    return juce::String (s / 60) + ":" + two (s % 60);
}

juce::String progressText (const RunProgress& p)
{
    const auto f = progressFigures (p);
    juce::String rate = "--";
    if (f.rate >= 60.0)
        rate = juce::String (f.rate / 60.0, 1) + " h/min";
    else if (f.rate > 0.0)
        rate = juce::String (f.rate, 1) + "x real time";
    const auto left = f.secondsLeft >= 0.0 ? durationText (f.secondsLeft) : juce::String ("--");
    // Floor, not round: 100 % only when everything is done.
    const int percent = (int) std::floor (f.fraction * 100.0 + 1.0e-9);
    return juce::String (f.filesDone) + "/" + juce::String (p.filesTotal) + " files  "
           + juce::String (percent).paddedLeft (' ', 3) + " %  " + durationText (f.audioDone) + " of audio  " + rate
           + "  " + left + " left";
}
} // namespace qzcli
