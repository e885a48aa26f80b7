#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ib
{
// Tells the host, once more and from the plug-in's message thread, the current
// values of the four parameters a factory program sets. JUCE's VST3 wrapper
// passes a parameter change straight to the host only when it is raised on the
// plug-in's message thread; otherwise it just queues it for the next audio
// callback. A host setting the program from its own thread (on Linux the
// plug-in's message thread is a private one until an editor attaches the
// host's run loop) would keep showing, and later automate from, the old values.
class ProgramAnnouncer final : private juce::AsyncUpdater
{
public:
    explicit ProgramAnnouncer (juce::AudioProcessorValueTreeState& tree) noexcept : apvts (tree) {}
    ~ProgramAnnouncer() override { cancelPendingUpdate(); }

    // Any thread; the announcement follows on the message thread.
    void announceLater() { triggerAsyncUpdate(); }

private:
    void handleAsyncUpdate() override;

    juce::AudioProcessorValueTreeState& apvts;

    JUCE_DECLARE_NON_COPYABLE (ProgramAnnouncer)
};
} // namespace ib
