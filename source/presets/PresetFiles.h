#pragma once

namespace juce { class AudioProcessor; }

namespace qzpresets
{
// Drops the processor's entry from the table of current preset names.
void forgetProcessor (const juce::AudioProcessor* processor);
} // namespace qzpresets
