#include "PluginProcessor.h"

#include "PluginEditor.h"
#include "parameters/ParameterLayout.h"

#include <algorithm>

ImbraProcessor::ImbraProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, juce::Identifier (ib::ids::stateType), ib::createParameterLayout())
{
    raw.width = apvts.getRawParameterValue (ib::ids::width);
    raw.bassMono = apvts.getRawParameterValue (ib::ids::bassMono);
    raw.bassHz = apvts.getRawParameterValue (ib::ids::bassHz);
    raw.protect = apvts.getRawParameterValue (ib::ids::protect);
    raw.output = apvts.getRawParameterValue (ib::ids::output);
    raw.bypass = apvts.getRawParameterValue (ib::ids::bypass);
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

juce::AudioProcessorParameter* ImbraProcessor::getBypassParameter() const
{
    // JUCE's LV2 client writes its "enabled" port into a bypass parameter it is
    // given at every block, connected or not: the user's and a restored
    // Bypass would be overwritten. There the port and ours stay apart.
    if (wrapperType == wrapperType_LV2)
        return nullptr;
    return apvts.getParameter (ib::ids::bypass);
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

void ImbraProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // Filters, crossover back at 120 Hz, coefficients and detector; the
    // feed's integrators, decimation and neutral readings (its ring, the
    // latch and the last width carry over). The engine's rate, already
    // made sane, for both.
    engine.prepare (sampleRate);
    feed.prepare (engine.sampleRate());
    listen.prepare (engine.sampleRate());
    bypassFade.prepare (engine.sampleRate());
    restartFade.store (false);

    // Room for the announced block; a host that sends more gets it in parts.
    inputCopy.setSize (2, juce::jlimit (minInputCopy, maxInputCopy, maximumExpectedSamplesPerBlock), false, false, true);

    setLatencySamples (0);
}

void ImbraProcessor::reset()
{
    restartFade.store (true);
}

void ImbraProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    render (buffer, false);
}

void ImbraProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    render (buffer, true);
}

void ImbraProcessor::render (juce::AudioBuffer<float>& buffer, bool hostBypass) noexcept
{
    const int n = buffer.getNumSamples();
    if (n == 0 || buffer.getNumChannels() < 2)
        return;

    // A mono input is heard on both sides, bypassed or not.
    if (getTotalNumInputChannels() == 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, n);

    float* left = buffer.getWritePointer (0);
    float* right = buffer.getWritePointer (1);
    ib::Settings settings = readSettings();
    if (left == nullptr || right == nullptr)
        return;
    if (hostBypass)
        settings.bypass = 1.0f;

    if (restartFade.load (std::memory_order_relaxed) && restartFade.exchange (false))
        bypassFade.reset();

    // The sound in place; the feed measures what goes back to the host,
    // sample by sample, and publishes at the end of the block.
    const ib::BypassFade::Settings fadeSettings { settings.bypassed() };
    auto meter = feed.startBlock();
    const auto block = bypassFade.beginBlock (fadeSettings)
                           ? renderWithInput (settings, fadeSettings, left, right, n, meter)
                           : engine.process (settings, left, right, n, meter);
    const ib::AnalysisFeed::BlockSettings shownSettings { settings.width, settings.guarded() };
    feed.finishBlock (meter, block.limited, block.appliedWidth, shownSettings);

    // Last, after every measurement: what the user chose to hear.
    listen.process ({ listenMode.load (std::memory_order_relaxed) }, left, right, n);
}

ib::Engine::BlockResult ImbraProcessor::renderWithInput (const ib::Settings& settings,
                                                         const ib::BypassFade::Settings& fadeSettings,
                                                         float* left, float* right, int numSamples,
                                                         ib::AnalysisFeed::BlockMeter& meter) noexcept
{
    // The engine keeps running underneath, so that the processed side is
    // where it should be when Bypass goes off again.
    float* inLeft = inputCopy.getWritePointer (0);
    float* inRight = inputCopy.getWritePointer (1);
    const int part = inputCopy.getNumSamples();
    ib::Engine::BlockResult result {};
    for (int start = 0; start < numSamples; start += part)
    {
        const int count = juce::jmin (part, numSamples - start);
        float* l = left + start;
        float* r = right + start;
        std::copy (l, l + count, inLeft);
        std::copy (r, r + count, inRight);

        const auto partResult = engine.process (settings, l, r, count);
        result = { result.limited || partResult.limited, partResult.appliedWidth };
        bypassFade.process (fadeSettings, inLeft, inRight, l, r, count);

        for (int i = 0; i < count; ++i)
            meter (l[i], r[i]);
    }
    return result;
}

void ImbraProcessor::setListenMode (ib::ListenMode mode) noexcept
{
    const bool known = mode == ib::ListenMode::stereo || mode == ib::ListenMode::mono || mode == ib::ListenMode::side;
    listenMode.store (known ? mode : ib::ListenMode::stereo);
}

ib::Settings ImbraProcessor::readSettings() const noexcept
{
    ib::Settings s;
    s.width = raw.width->load();
    s.bassMono = raw.bassMono->load();
    s.bassHz = raw.bassHz->load();
    s.protect = raw.protect->load();
    s.output = raw.output->load();
    s.bypass = raw.bypass->load();
    return s;
}

// Called by the plug-in wrappers to create an instance.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new ImbraProcessor();
}
