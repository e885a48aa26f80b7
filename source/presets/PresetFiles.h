#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The user presets ("suoni"): one file per preset in a per-user folder, shared
// by every session and every host. Message thread only.
namespace qzpresets
{
// File extension of a preset, with its dot.
inline constexpr const char* fileSuffix = ".qzsuono";

// Largest byte count a preset payload may claim. A real state is well under
// 1 KiB; anything above this is a damaged or hostile file.
inline constexpr int maxPayloadBytes = 1 << 20;

// The folder of a plug-in's presets; creates nothing.
juce::File folderFor (const juce::String& pluginName);

// Writes the processor's current state as the preset presetName. The file is
// replaced in one step, so it is either the old preset or the complete new one.
bool save (juce::AudioProcessor& processor, const juce::String& pluginName, const juce::String& presetName);

// Reads the preset presetName (a name as listed) into the processor. True when
// a state block was handed to the processor.
bool load (juce::AudioProcessor& processor, const juce::String& pluginName, const juce::String& presetName);

// Moves the preset presetName to the user's Trash. True if it was there and moved.
bool remove (const juce::String& pluginName, const juce::String& presetName);

// The names of the stored presets, in natural order (digit runs by value,
// letter case ignored).
juce::StringArray listNames (const juce::String& pluginName);

// The preset the processor last saved or loaded ("" if none), to read or
// assign until the next call. Kept per instance (ib::InstanceSerial); a
// processor without a serial keeps none.
juce::String& currentName (juce::AudioProcessor& processor);

// Decodes JUCE's base-64 text form ("<count>.<chars>") into dest, refusing a
// count that is missing, not plain decimal digits, zero, or above maxPayloadBytes.
bool decodePayload (const juce::String& text, juce::MemoryBlock& dest);
} // namespace qzpresets
