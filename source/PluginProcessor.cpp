#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "presets/PresetFiles.h"

ImbraProcessor::ImbraProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, juce::Identifier (ib::ids::stateType), createLayout())
{
    raw.width = apvts.getRawParameterValue (ib::ids::width);
    raw.bassMono = apvts.getRawParameterValue (ib::ids::bassMono);
    raw.bassHz = apvts.getRawParameterValue (ib::ids::bassHz);
    raw.protect = apvts.getRawParameterValue (ib::ids::protect);
    raw.output = apvts.getRawParameterValue (ib::ids::output);
    raw.bypass = apvts.getRawParameterValue (ib::ids::bypass);

    for (auto& slot : scope)
        slot.store ({}, std::memory_order_relaxed);
}

ImbraProcessor::~ImbraProcessor()
{
    // A later instance at the same address must not inherit this one's preset name.
    qzpresets::forgetProcessor (this);
}

const juce::String ImbraProcessor::getName() const { return "QZ-Imbra"; }
double ImbraProcessor::getTailLengthSeconds() const { return 0.0; }
bool ImbraProcessor::acceptsMidi() const { return false; }
bool ImbraProcessor::producesMidi() const { return false; }
bool ImbraProcessor::isMidiEffect() const { return false; }
bool ImbraProcessor::hasEditor() const { return true; }
void ImbraProcessor::releaseResources() {}

juce::AudioProcessorEditor* ImbraProcessor::createEditor()
{
    return new ImbraEditor (*this);
}

bool ImbraProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;

    const auto in = layouts.getMainInputChannelSet();
    if (in == juce::AudioChannelSet::stereo())
        return true;

    return in == juce::AudioChannelSet::mono();
}

void ImbraProcessor::prepareToPlay (double sampleRate, int)
{
    // Filters, crossover back at 120 Hz, coefficients, detector and integrators.
    engine.prepare (sampleRate);
    scopeDecimation = ib::scopeDecimationFor (engine.sampleRate);

    // The ring, its counter and phase, the latch, signalPresent and the
    // published width carry over.
    correlation.store (1.0f);
    limitingActive.store (false);

    setLatencySamples (0);
}

void ImbraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    if (n == 0 || buffer.getNumChannels() < 2)
        return;

    if (getTotalNumInputChannels() == 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);

    const float width = raw.width->load();
    const float bassMono = raw.bassMono->load();
    const float bassHz = raw.bassHz->load();
    const float protect = raw.protect->load();
    const float output = raw.output->load();
    const float bypass = raw.bypass->load();

    if (left == nullptr || right == nullptr)
        return;

    const ib::BlockSetup setup = engine.beginBlock (width, bassMono, bassHz, protect, output, bypass);

    // Measure what goes back to the host: integrators and goniometer points.
    const int decimation = scopeDecimation;
    int phase = scopePhase;
    const bool limited = engine.process (setup, left, right, n, [&] (float outL, float outR) noexcept {
        engine.integrate (outL, outR);
        if (++phase >= decimation)
        {
            phase = 0;
            ib::pushScopePoint (scope, scopeWritten, { (outL + outR) * 0.5f, (outL - outR) * 0.5f });
        }
    });
    scopePhase = phase;

    const ib::CorrelationReading reading = ib::readCorrelation (engine.powL, engine.powR, engine.crossLR);
    signalPresent.store (reading.signalPresent);
    correlation.store (reading.correlation);
    if (reading.negative)
        negativeLatch.store (true);
    limitingActive.store (limited);
    effectiveWidth.store (engine.appliedWidth);
}

int ImbraProcessor::readScope (ScopePoint* dest, int maxPoints) const noexcept
{
    return ib::readScopePoints (scope, scopeWritten, dest, maxPoints);
}

// Called by the plug-in wrappers to create an instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ImbraProcessor();
}
