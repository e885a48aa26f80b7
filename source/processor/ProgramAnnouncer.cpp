#include "processor/ProgramAnnouncer.h"

#include "processor/ParamIDs.h"

#include <cmath>

namespace ib
{
static_assert (std::size (ids::programParameters) == std::tuple_size_v<ProgramAnnouncer::Values>);

void ProgramAnnouncer::announceNow()
{
    // The values as they are now: a later edit must not be overwritten by an
    // older program value.
    for (const auto* id : ids::programParameters)
        if (auto* param = apvts.getParameter (id))
            param->sendValueChangedMessageToListeners (param->getValue());
}

void ProgramAnnouncer::afterRestore (const juce::ValueTree& restoredTree)
{
    // From the tree, not the parameters: an announcement on its way may have
    // changed them again already.
    for (size_t i = 0; i < restored.size(); ++i)
    {
        const auto* id = ids::programParameters[i];
        if (auto* param = apvts.getParameter (id))
        {
            const auto child = restoredTree.getChildWithProperty ("id", juce::String (id));
            restored[i].store (child.isValid() ? param->convertTo0to1 ((float) child.getProperty ("value"))
                                               : param->getValue());
        }
    }
    programsAtRestore.store (programsChosen.load());
    restoredValuesPending.store (true);
    restoresEnded.fetch_add (1);

    // An announcement since the block before the last may still wait in the
    // host's queues.
    if (announcedYet.load() && audioBlocks.load() - audioBlocksAtAnnouncement.load() <= 1u)
        triggerAsyncUpdate();
}

void ProgramAnnouncer::handleAsyncUpdate()
{
    const auto restores = restoresEnded.load();
    if (restores != restoresSeen)
    {
        restoresSeen = restores;

        // The last announcement began before the restore ended, and no
        // program came after it: a parameter holding the value it announced
        // in place of the restored one got it back through the host.
        if (lastAnnouncementStart != restores && programsChosen.load() == programsAtRestore.load())
        {
            for (size_t i = 0; i < restored.size(); ++i)
            {
                auto* param = apvts.getParameter (ids::programParameters[i]);
                const auto value = param != nullptr ? param->getValue() : 0.0f;
                // Near, not equal: the value went through the host and back.
                const auto near = [] (float a, float b) { return std::abs (a - b) < 1.0e-6f; };
                if (param != nullptr && near (value, announced[i]) && ! near (value, restored[i].load()))
                    param->setValueNotifyingHost (restored[i].load());
            }
        }
    }

    // Marked before as well as after: a restore while this one is on its way
    // must see it.
    audioBlocksAtAnnouncement.store (audioBlocks.load());
    announcedYet.store (true);
    lastAnnouncementStart = restoresEnded.load();
    for (size_t i = 0; i < announced.size(); ++i)
        if (auto* param = apvts.getParameter (ids::programParameters[i]))
            announced[i] = param->getValue();
    announceNow();
    audioBlocksAtAnnouncement.store (audioBlocks.load());
    announcedYet.store (true);
}

void ProgramAnnouncer::announceRestoredValues()
{
    // On the message thread the wrapper passes values to the host at once and
    // keeps none, so there is nothing to replace.
    if (juce::MessageManager::existsAndIsCurrentThread() || ! restoredValuesPending.exchange (false))
        return;
    announceNow();
}
} // namespace ib
