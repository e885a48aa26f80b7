#pragma once

#include <gtest/gtest.h>

#include "PluginProcessor.h"

// The six parameters of a processor as plain values, in host order, for tests
// that set, compare and restore them.
namespace qztest
{
struct Values
{
    float width, bassMono, bassHz, protect, output, bypass;
};

inline Values valuesOf (ImbraProcessor& p)
{
    auto v = [&] (const char* id) { return p.apvts.getRawParameterValue (id)->load(); };
    return { v (ib::ids::width), v (ib::ids::bassMono), v (ib::ids::bassHz),
             v (ib::ids::protect), v (ib::ids::output), v (ib::ids::bypass) };
}

inline void setPlain (ImbraProcessor& p, const char* id, float plain)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (plain));
}

inline void expectValues (ImbraProcessor& p, const Values& expected)
{
    const auto actual = valuesOf (p);
    EXPECT_NEAR (actual.width, expected.width, 1.0e-5f) << "width";
    EXPECT_EQ (actual.bassMono, expected.bassMono) << "bassMono";
    EXPECT_NEAR (actual.bassHz, expected.bassHz, 1.0e-4f) << "bassHz";
    EXPECT_EQ (actual.protect, expected.protect) << "protect";
    EXPECT_NEAR (actual.output, expected.output, 1.0e-5f) << "output";
    EXPECT_EQ (actual.bypass, expected.bypass) << "bypass";
}
} // namespace qztest
