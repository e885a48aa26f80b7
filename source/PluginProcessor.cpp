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
    engine.sampleRate = sampleRate;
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

    juce::ignoreUnused (width, bassMono, bassHz, protect, output, bypass);
}

int ImbraProcessor::readScope (ScopePoint* dest, int maxPoints) const noexcept
{
    const std::uint32_t written = scopeWritten.load (std::memory_order_acquire);
    const auto n = (int) std::min<std::uint32_t> ({ written, (std::uint32_t) scopeReadMax,
                                                    (std::uint32_t) juce::jmax (0, maxPoints) });
    for (int k = 0; k < n; ++k)
    {
        const std::uint32_t index = (written - (std::uint32_t) n + (std::uint32_t) k) % (std::uint32_t) scopeSize;
        dest[k] = scope[index].load (std::memory_order_relaxed);
    }
    return n;
}

// Called by the plug-in wrappers to create an instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ImbraProcessor();
}
