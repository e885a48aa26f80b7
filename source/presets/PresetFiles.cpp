#include "presets/PresetFiles.h"

namespace qzpresets
{
void forgetProcessor (const juce::AudioProcessor*) {}
} // namespace qzpresets
