#pragma once

#include "render/JuceRendererAdapter.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The look that hands out the window's context (JuceRendererAdapter.h).
//
// JUCE's Linux peer asks its top-level component's look for the graphics
// context of every repaint; ours gives the context that copies pictures.
namespace ibui
{
// JUCE's default look, unchanged, but for the context it paints windows with.
class WindowLook : public juce::LookAndFeel_V4
{
public:
    WindowLook();
    ~WindowLook() override;

    std::unique_ptr<juce::LowLevelGraphicsContext> createGraphicsContext (const juce::Image&, juce::Point<int> origin,
                                                                          const juce::RectangleList<int>& clip) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowLook)
};

// While one of these lives, the module's default look is a WindowLook, so the
// window around an editor (the Standalone's, a plug-in wrapper's, a test
// host's) paints through a WindowContext. Shared by every open editor; the
// last one to close puts JUCE's own default back. Leaves a default that is
// not JUCE's plain one alone.
class DefaultWindowLook
{
public:
    DefaultWindowLook();
    ~DefaultWindowLook();

    // Whether the default look is the shared WindowLook.
    static bool installed() noexcept;

private:
    JUCE_DECLARE_NON_COPYABLE (DefaultWindowLook)
};
} // namespace ibui
