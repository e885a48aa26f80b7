#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

namespace ib
{
// Tells JUCE's VST3 wrapper, once more, the current values of the four
// parameters a factory program sets.
//
// The wrapper passes a parameter change straight to the host only when it is
// raised on the plug-in's message thread; otherwise it keeps it for the next
// audio callback, and the host's answer sets the parameter again. A host that
// sets the program from its own thread (on Linux the plug-in's message thread
// is a private one until an editor attaches the host's run loop) would keep
// showing, and later automate from, the old values: announceLater() tells it
// the new ones from the message thread.
//
// Both outlive a restore. The wrapper ignores every notification raised
// inside setState, so the program's values it kept would come back over the
// restored session at the next audio callback: the restored values are told
// again at the first chance outside setState on the host's thread (the
// wrapper's question for the current program right after it,
// announceRestoredValues()), where they replace the kept ones. An
// announcement from the message thread waits in the host's queues until its
// next audio callback, or its next look at the controller, and one shortly
// before the restore comes back after it: then the restored values are told
// once more from the message thread, last, and set again where such an
// announcement has already brought its values back. Only then: told without
// need, they would come back in the same way over a program chosen next.
class ProgramAnnouncer final : private juce::AsyncUpdater
{
public:
    explicit ProgramAnnouncer (juce::AudioProcessorValueTreeState& tree) noexcept : apvts (tree) {}
    ~ProgramAnnouncer() override { cancelPendingUpdate(); }

    using Values = std::array<float, 4>;

    // Before and after a program change, any thread; the announcement
    // follows on the message thread.
    void programChosen() noexcept { programsChosen.fetch_add (1); }
    void announceLater() { triggerAsyncUpdate(); }

    // Audio thread, at the start of every block. The audio thread is the
    // count's only writer, so a plain load and store do what an atomic
    // increment would, without its full barrier in every block.
    void audioBlockBegins() noexcept { audioBlocks.store (audioBlocks.load (std::memory_order_relaxed) + 1u, std::memory_order_relaxed); }

    // At the end of a restore, any thread.
    void afterRestore (const juce::ValueTree& restoredTree);

    // Called where the wrapper asks right after a restore; does something
    // only then, and only off the message thread.
    void announceRestoredValues();

private:
    void handleAsyncUpdate() override;
    void announceNow();

    juce::AudioProcessorValueTreeState& apvts;
    std::atomic<bool> restoredValuesPending { false };
    std::atomic<unsigned> restoresEnded { 0 }, programsChosen { 0 }, programsAtRestore { 0 };
    // The audio blocks begun, and their count when an announcement was last
    // sent (none yet: no announcement is waiting in the host's queues).
    std::atomic<unsigned> audioBlocks { 0 }, audioBlocksAtAnnouncement { 0 };
    std::atomic<bool> announcedYet { false };
    std::array<std::atomic<float>, std::tuple_size_v<Values>> restored {};

    // Message thread only.
    unsigned restoresSeen = 0, lastAnnouncementStart = 0;
    Values announced {};

    JUCE_DECLARE_NON_COPYABLE (ProgramAnnouncer)
};
} // namespace ib
