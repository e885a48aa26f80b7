#pragma once

#include <juce_core/juce_core.h>

namespace qzcli
{
// Where a run over many files stands, as the progress line shows it.
//
// No header is read for the estimate alone: a million headers on a network
// share would take minutes before the first file starts. A file's length is
// known once its job is prepared, which is at most two per worker ahead of
// the work; the files not opened yet are taken to be as long as the mean of
// those opened. The rate is this run's audio over its wall time, so files
// taken from a journal (--resume) count as done but not as speed.
struct RunProgress
{
    long long filesTotal = 0;   // the run's inputs (its share's)
    long long filesResumed = 0; // taken from the journal, not opened
    long long filesOpened = 0;  // opened by this run: done or in flight (a file that failed, with length 0)
    long long filesDone = 0;    // finished by this run, failed ones too
    double audioOpened = 0.0;   // seconds: the length of the files opened
    double audioDone = 0.0;     // seconds of audio this run has processed, in-flight files in part
    double audioResumed = 0.0;  // seconds of audio in the files resumed
    double elapsed = 0.0;       // wall seconds since this run started
};

struct ProgressFigures
{
    long long filesDone = 0; // resumed and finished
    double audioDone = 0.0;  // resumed and processed, seconds
    double audioLeft = 0.0;  // estimated, seconds
    double rate = 0.0;       // seconds of audio per second; 0 until some audio is done
    double secondsLeft = -1; // estimated; negative while the rate is unknown
    double fraction = 0.0;   // of the audio, 0 .. 1
};

ProgressFigures progressFigures (const RunProgress& p);

// "4100/10000 files  41 %  68:20:00 of audio  95.0 h/min  12:05 left": the
// rate in hours of audio per minute from one hour a minute up, below that
// as a multiple of real time.
juce::String progressText (const RunProgress& p);

// A duration as H:MM:SS, or M:SS under an hour (rounded down to the second).
juce::String durationText (double seconds);
} // namespace qzcli
