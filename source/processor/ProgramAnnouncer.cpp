#include "processor/ProgramAnnouncer.h"

#include "processor/ParamIDs.h"

namespace ib
{
void ProgramAnnouncer::handleAsyncUpdate()
{
    // The values as they are now: a later edit must not be overwritten by an
    // older program value.
    for (const auto* id : ids::programParameters)
        if (auto* param = apvts.getParameter (id))
            param->sendValueChangedMessageToListeners (param->getValue());
}
} // namespace ib
