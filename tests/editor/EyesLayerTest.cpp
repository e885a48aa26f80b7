#include <gtest/gtest.h>

#include "editor/EditorRender.h"
#include "editor/EyesPanel.h"

#include <cmath>
#include <vector>

namespace
{
// A sweep of the width as the refresh tick gives it, knob turned back and
// forth: the eyes close below 1, move apart above; the alert level crosses
// one half on the way, so the art and the glow turn red and back.
std::vector<EyesState> sweep()
{
    std::vector<EyesState> states;
    for (int k = 0; k < 48; ++k)
    {
        EyesState s;
        s.clock = 0.5f + (float) k / 30.0f;
        s.widthLevel = 1.75f + 1.35f * std::sin ((float) k * 0.2f);
        s.redLevel = k >= 20 && k < 28 ? 0.8f : 0.1f;
        s.alert = s.redLevel > 0.5f;
        s.tick = k % 30;
        states.push_back (s);
    }
    // Steps of a single canvas unit, and a jump back to rest.
    for (const float w : { 2.0f, 2.0f + 1.0f / 55.0f, 2.0f + 2.0f / 55.0f, 1.0f, 0.999f })
    {
        EyesState s;
        s.widthLevel = w;
        states.push_back (s);
    }
    return states;
}
} // namespace

// One panel keeps its eye layer from state to state and redraws only what
// moved, through the adapted renderer where the build has it; a fresh panel
// for each state draws it all through JUCE's plain renderer. Their pictures
// must be the same to the bit, at the window's scales and between them.
TEST (EyesLayer, SweptWidthsDrawAsJucesRendererDraws)
{
    for (const float scale : { 1.0f, 2.0f, 1.5f })
    {
        EyesPanel kept;
        kept.setSize (840, 230);
        const auto states = sweep();
        for (size_t k = 0; k < states.size(); ++k)
        {
            SCOPED_TRACE (juce::String (scale) + "x, state " + juce::String ((int) k) + ", width "
                          + juce::String (states[k].widthLevel, 4));
            juce::Image ours;
            {
                const qztest::RendererMode mode (ibui::rendererAdapted());
                kept.setState (states[k]);
                ours = qztest::render (kept, scale);
            }
            juce::Image plain;
            {
                const qztest::RendererMode mode (false);
                EyesPanel fresh;
                fresh.setSize (840, 230);
                fresh.setState (states[k]);
                plain = qztest::render (fresh, scale);
            }
            const auto differs = qztest::firstDifferentPixel (ours, plain);
            EXPECT_FALSE (differs.has_value()) << "first at " << differs->toString();
            if (differs.has_value())
            {
                qztest::savePng (ours, "eyes_sweep_ours");
                qztest::savePng (plain, "eyes_sweep_plain");
                return;
            }
        }
    }
}
