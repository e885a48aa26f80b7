#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

#include "parameters/FactoryPresets.h"
#include "parameters/InstanceSerial.h"
#include "parameters/ParamIDs.h"
#include "parameters/PendingProgram.h"
#include "sound/AnalysisFeed.h"
#include "sound/BypassFade.h"
#include "sound/Engine.h"
#include "sound/ListenStage.h"

class ImbraProcessor : public juce::AudioProcessor
{
public:
    ImbraProcessor();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

    // The host's own bypass where ours is not announced to it (LV2's
    // "enabled" port, a graph's bypassed node): the same as our Bypass, a
    // crossfade to the input, the meters and the window still running.
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlockBypassed;

    // The next block starts at its Bypass setting without a fade.
    void reset() override;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // Our "Bypass", so that a VST3 host lists one and uses it as its bypass.
    juce::AudioProcessorParameter* getBypassParameter() const override;

    // The measurements for the window: its tick reads them (read side);
    // tests and benchmarks publish through the same feed.
    ib::AnalysisFeed& getFeed() noexcept { return feed; }
    const ib::AnalysisFeed& getFeed() const noexcept { return feed; }

    // The RESET button: clears the latched phase alarm.
    void resetAlarm() noexcept { feed.clearLatch(); }

    // What the user hears: stereo, mid or side. Monitoring only, from any
    // thread: not a parameter, not in the state; a restored state, a preset
    // or a program puts it back to stereo. The meters measure the stereo
    // output whatever it is.
    void setListenMode (ib::ListenMode mode) noexcept;
    ib::ListenMode getListenMode() const noexcept { return listenMode.load(); }

    // The DSP state, for tests and tools. Not while processing.
    const ib::Engine& getEngine() const noexcept { return engine; }

    // The program index as stored: a restored state may carry one outside
    // the table (getCurrentProgram may report it limited).
    int getStoredProgram() const noexcept { return currentProgram; }

    juce::AudioProcessorValueTreeState apvts;

private:
    // Who this instance is to what is kept for it outside (the preset name).
    const ib::InstanceSerial serial { *this };

    // Plain-value atomics of the six parameters, looked up once.
    struct RawParams
    {
        std::atomic<float>* width = nullptr;
        std::atomic<float>* bassMono = nullptr;
        std::atomic<float>* bassHz = nullptr;
        std::atomic<float>* protect = nullptr;
        std::atomic<float>* output = nullptr;
        std::atomic<float>* bypass = nullptr;
    };
    RawParams raw;

    // The six plain values, one atomic load each, in parameter order.
    ib::Settings readSettings() const noexcept;

    // processBlock's work; hostBypass: the host's bypass is on.
    void render (juce::AudioBuffer<float>& buffer, bool hostBypass) noexcept;

    // The engine and the fade over a block whose output needs the input:
    // in parts no longer than the input's copy, measured after the fade.
    ib::Engine::BlockResult renderWithInput (const ib::Settings& settings, const ib::BypassFade::Settings& fadeSettings,
                                             float* left, float* right, int numSamples,
                                             ib::AnalysisFeed::BlockMeter& meter) noexcept;

    ib::Engine engine;
    ib::AnalysisFeed feed;
    ib::BypassFade bypassFade;
    // The input of a block beside its processed signal, sized in
    // prepareToPlay; a larger block goes through in parts.
    static constexpr int minInputCopy = 512, maxInputCopy = 16384;
    juce::AudioBuffer<float> inputCopy { 2, minInputCopy };
    std::atomic<bool> restartFade { false }; // reset() asks, the audio thread does it
    ib::ListenStage listen;
    std::atomic<ib::ListenMode> listenMode { ib::ListenMode::stereo };
    static_assert (std::atomic<ib::ListenMode>::is_always_lock_free);
    int currentProgram = 0;

    // A factory program's four values, told to the host.
    void applyProgram (int index);

    // Declared last so that it goes first, before the parameters it sets.
    ib::PendingProgram pendingProgram { [this] (int index) { applyProgram (index); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImbraProcessor)
};
