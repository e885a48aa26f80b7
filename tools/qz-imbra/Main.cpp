#include "source/AudioFiles.h"
#include "source/CliApp.h"
#include "source/Progress.h"

#include <juce_events/juce_events.h>

int main (int argc, char** argv)
{
    qzcli::installInterruptCleanup();

    // Parameters, timers and the editor need JUCE's message manager; this
    // thread becomes the message thread. No window is ever put on screen.
    juce::ScopedJuceInitialiser_GUI juce;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    qzcli::Console console;
    console.progress = qzcli::isTerminal (stderr);
    return qzcli::run (args, console);
}
