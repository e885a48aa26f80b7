// Compiles JUCE, with plug-in hosting switched on, into the hosting library.
#include <juce_audio_utils/juce_audio_utils.h>
