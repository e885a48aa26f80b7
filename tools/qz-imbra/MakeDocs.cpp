// Writes the manual page and the bash completion of qz-imbra into a folder:
//   qz_make_docs DIR DATE   ->  DIR/qz-imbra.1, DIR/qz-imbra.bash
#include "source/ManualPage.h"

#include <juce_events/juce_events.h>

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fputs ("usage: qz_make_docs DIR DATE\n", stderr);
        return 2;
    }
    // The help reads the parameters from a processor, which needs JUCE's
    // message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    const juce::File dir (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (argv[1])));
    const auto date = juce::String::fromUTF8 (argv[2]);
    if (! dir.createDirectory()
        || ! dir.getChildFile ("qz-imbra.1").replaceWithText (qzcli::manualPage (date), false, false, "\n")
        || ! dir.getChildFile ("qz-imbra.bash").replaceWithText (qzcli::bashCompletion(), false, false, "\n"))
    {
        std::fprintf (stderr, "qz_make_docs: cannot write into %s\n", dir.getFullPathName().toRawUTF8());
        return 1;
    }
    return 0;
}
