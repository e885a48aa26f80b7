#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// Gives a processor a stored program index the way a host does: it restores
// a saved state that carries the index, any int, also one outside the table.
// The parameters come back as they were.
inline void restoreProgramIndex (juce::AudioProcessor& p, int index)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    if (xml == nullptr)
        return;
    xml->setAttribute ("program", index);
    juce::MemoryBlock changed;
    juce::AudioProcessor::copyXmlToBinary (*xml, changed);
    p.setStateInformation (changed.getData(), (int) changed.getSize());
}
