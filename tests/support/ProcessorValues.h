#pragma once

#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "parameters/ParameterTable.h"

#include <array>
#include <initializer_list>
#include <stdexcept>
#include <utility>

// The six parameters of a processor as plain values, for tests that set,
// compare and restore them. Values are named by parameter ID; any value not
// named is the parameter's default.
namespace qztest
{
class Values
{
public:
    Values()
    {
        for (size_t i = 0; i < ib::parameterTable.size(); ++i)
            plain[i] = ib::parameterTable[i].defaultValue;
    }

    Values (std::initializer_list<std::pair<const char*, float>> named) : Values()
    {
        for (const auto& [id, value] : named)
            (*this)[id] = value;
    }

    // A copy with one value changed.
    Values with (const char* id, float value) const
    {
        auto copy = *this;
        copy[id] = value;
        return copy;
    }

    float& operator[] (const char* id) { return plain[indexOf (id)]; }
    float operator[] (const char* id) const { return plain[indexOf (id)]; }

private:
    static size_t indexOf (const char* id)
    {
        if (const auto* facts = ib::findParameter (id))
            return (size_t) (facts - ib::parameterTable.data());
        throw std::invalid_argument (std::string ("no parameter ") + id);
    }

    std::array<float, ib::parameterTable.size()> plain {};
};

inline Values valuesOf (ImbraProcessor& p)
{
    Values v;
    for (const auto& facts : ib::parameterTable)
        v[facts.id] = p.apvts.getRawParameterValue (facts.id)->load();
    return v;
}

inline void setPlain (ImbraProcessor& p, const char* id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

// Sets all six, in host order.
inline void setValues (ImbraProcessor& p, const Values& v)
{
    for (const auto& facts : ib::parameterTable)
        setPlain (p, facts.id, v[facts.id]);
}

// Switches exactly; the others within a ten-thousandth of their step (every
// value a parameter holds is snapped to its step).
inline void expectValues (ImbraProcessor& p, const Values& expected)
{
    const auto actual = valuesOf (p);
    for (const auto& facts : ib::parameterTable)
    {
        if (facts.kind == ib::ParameterKind::onOff)
            EXPECT_EQ (actual[facts.id], expected[facts.id]) << facts.id;
        else
            EXPECT_NEAR (actual[facts.id], expected[facts.id], 1.0e-4f * facts.interval) << facts.id;
    }
}
} // namespace qztest
