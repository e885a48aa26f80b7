#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace ib
{
// Tells the host, once more and from the message thread, the current values of
// the four parameters a factory program sets. A VST3 host that changes the
// program through its program parameter otherwise keeps showing the old
// values: JUCE's VST3 wrapper drops the notifications raised inside that call
// when it is not on the plug-in's message thread (and while it is applying the
// host's own parameter changes).
class ProgramAnnouncer final : private juce::AsyncUpdater
{
public:
    explicit ProgramAnnouncer (juce::AudioProcessorValueTreeState& tree) noexcept : apvts (tree) {}
    ~ProgramAnnouncer() override { cancelPendingUpdate(); }

    // Any thread; the announcement follows on the message thread.
    void announceLater() { triggerAsyncUpdate(); }

    // Sends the announcement now if one is pending (message thread).
    void flush() { handleUpdateNowIfNeeded(); }

private:
    void handleAsyncUpdate() override;

    juce::AudioProcessorValueTreeState& apvts;

    JUCE_DECLARE_NON_COPYABLE (ProgramAnnouncer)
};
} // namespace ib
