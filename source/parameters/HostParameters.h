#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>

// The parameter kinds of the layout: JUCE's, but holding only values that a
// host reads back unchanged and a saved state restores exactly. JUCE keeps
// setValue private, so these keep their own value; the base's get() and
// conversion operators are replaced by the ones here and must not be reached
// through a pointer to the JUCE type.
namespace ib
{
// A continuous parameter that keeps its value when a host sends a non-finite
// one: JUCE's would take a NaN (no range clamps it) into the parameter and
// from there into every saved state.
class FloatParameter final : public juce::AudioParameterFloat
{
public:
    using juce::AudioParameterFloat::AudioParameterFloat;

    float get() const noexcept { return convertFrom0to1 (normalised.load()); }
    operator float() const noexcept { return get(); }

private:
    float getValue() const override { return normalised.load(); }

    void setValue (float newValue) override
    {
        if (! std::isfinite (newValue))
            return;
        // What JUCE's keeps: the snapped plain value, seen normalised.
        normalised.store (convertTo0to1 (convertFrom0to1 (newValue)));
        valueChanged (get());
    }

    std::atomic<float> normalised { static_cast<const juce::AudioProcessorParameter&> (*this).getDefaultValue() };
};

// An on/off parameter whose normalised value is exactly 0 or 1, and which
// ignores a non-finite value. JUCE's keeps the last float a host gave it: 0.8
// reads as on but goes back to the host as 0.8, and a restored "on" stays at
// 0.8, since the parameter tree sees no change.
class SwitchParameter final : public juce::AudioParameterBool
{
public:
    using juce::AudioParameterBool::AudioParameterBool;

    bool get() const noexcept { return normalised.load() >= 0.5f; }
    operator bool() const noexcept { return get(); }

private:
    float getValue() const override { return normalised.load(); }

    void setValue (float newValue) override
    {
        if (! std::isfinite (newValue))
            return;
        // The threshold of AudioParameterBool::get().
        normalised.store (newValue >= 0.5f ? 1.0f : 0.0f);
        valueChanged (get());
    }

    std::atomic<float> normalised { static_cast<const juce::AudioProcessorParameter&> (*this).getDefaultValue() };
};
} // namespace ib
