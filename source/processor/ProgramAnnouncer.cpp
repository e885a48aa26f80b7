#include "processor/ProgramAnnouncer.h"

#include "processor/ParamIDs.h"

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
                if (param != nullptr && value == announced[i] && value != restored[i].load())
                    param->setValueNotifyingHost (restored[i].load());
            }
        }
    }

    lastAnnouncementStart = restoresEnded.load();
    for (size_t i = 0; i < announced.size(); ++i)
        if (auto* param = apvts.getParameter (ids::programParameters[i]))
            announced[i] = param->getValue();
    announceNow();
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
