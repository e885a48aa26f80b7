#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "processor/Analysis.h"
#include "processor/Engine.h"
#include "processor/FactoryPresets.h"
#include "processor/ParamIDs.h"
#include "processor/ProgramAnnouncer.h"

class ImbraProcessor : public juce::AudioProcessor
{
public:
    static constexpr int scopeSize = ib::scopeSize;
    static constexpr int scopeReadMax = ib::scopeReadMax;

    ImbraProcessor();
    ~ImbraProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;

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

    static juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

    // Copies the newest min(scopeWritten, scopeReadMax, maxPoints) goniometer
    // points, oldest first, into dest; returns how many. Message thread.
    int readScope (ScopePoint* dest, int maxPoints) const noexcept;

    juce::AudioProcessorValueTreeState apvts;

private:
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

public:
    ib::Engine engine;

    // Published measurements: written by the audio thread, read by the editor.
    std::atomic<float> correlation { 1.0f };
    std::atomic<float> effectiveWidth { 1.0f };
    std::atomic<bool> limitingActive { false };
    std::atomic<bool> negativeLatch { false };
    std::atomic<bool> signalPresent { false };

    // Goniometer ring: one writer (audio thread); each point is one 8-byte atomic.
    ib::ScopeRing scope;
    std::atomic<std::uint32_t> scopeWritten { 0 };
    int scopeDecimation = 4;
    int scopePhase = 0;

    int currentProgram = 0;

private:
    // Declared last so that it goes first, before the tree it reads.
    ib::ProgramAnnouncer programAnnouncer { apvts };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImbraProcessor)
};
