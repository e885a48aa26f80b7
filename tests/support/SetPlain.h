#pragma once

#include "PluginProcessor.h"

#include <stdexcept>
#include <string>

namespace qztest
{
// Sets a parameter to a plain value the way a host does: normalised, with
// the listeners told. Throws for an ID the processor does not have.
inline void setPlain (ImbraProcessor& p, const char* id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    if (param == nullptr)
        throw std::invalid_argument (std::string ("no parameter ") + id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}
} // namespace qztest
