#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "presets/PresetButton.h"
#include "presets/PresetTestEnv.h"

namespace
{
using Rect = juce::Rectangle<int>;

struct DockCase
{
    const char* label;
    Rect anchorBounds;
    Rect expectAnchor;
    Rect expectButton;
};

// A parent holding the anchor, and the button docked to it as the editor does.
struct DockRig
{
    ImbraProcessor processor;
    juce::Component parent;
    juce::Component anchor;
    qzpresets::Button button { processor, "QZ-Imbra" };

    DockRig()
    {
        parent.setBounds (0, 0, 880, 660);
        parent.addAndMakeVisible (anchor);
    }
};
} // namespace

TEST (PresetButtonDocking, SplitsTheAnchorOnceAndLeavesEmptyAnchorsAlone)
{
    const DockCase cases[] = {
        { "no width", { 10, 10, 0, 30 }, { 10, 10, 0, 30 }, {} },
        { "no height", { 10, 10, 50, 0 }, { 10, 10, 50, 0 }, {} },
        { "10 wide", { 0, 0, 10, 30 }, { 0, 0, 0, 30 }, { 5, 0, 5, 30 } },
        { "200 wide", { 0, 0, 200, 30 }, { 0, 0, 114, 30 }, { 120, 0, 80, 30 } },
        { "editor selector", { 610, 22, 250, 30 }, { 610, 22, 164, 30 }, { 780, 22, 80, 30 } },
        { "taller than a button", { 100, 40, 200, 50 }, { 100, 40, 114, 50 }, { 220, 49, 80, 32 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        DockRig rig;
        rig.anchor.setBounds (c.anchorBounds);
        rig.button.dockTo (rig.anchor, 80);

        EXPECT_EQ (rig.button.getParentComponent(), &rig.parent);
        EXPECT_EQ (rig.anchor.getBounds(), c.expectAnchor);
        EXPECT_EQ (rig.button.getBounds(), c.expectButton);

        // Later calls find the split they made and must not shrink the anchor again.
        rig.button.update();
        rig.button.update();
        EXPECT_EQ (rig.anchor.getBounds(), c.expectAnchor);
        EXPECT_EQ (rig.button.getBounds(), c.expectButton);
    }
}

TEST (PresetButtonDocking, FollowsNewFullBoundsAndVisibilityOfTheAnchor)
{
    DockRig rig;
    rig.anchor.setBounds (610, 22, 250, 30);
    rig.button.dockTo (rig.anchor, 80);
    ASSERT_EQ (rig.button.getBounds(), Rect (780, 22, 80, 30));

    // The owner's resized() hands the anchor its full bounds again.
    rig.anchor.setBounds (366, 13, 150, 18);
    rig.button.update();
    EXPECT_EQ (rig.anchor.getBounds(), Rect (366, 13, 69, 18));
    EXPECT_EQ (rig.button.getBounds(), Rect (441, 13, 75, 18));

    EXPECT_TRUE (rig.button.isVisible());
    rig.anchor.setVisible (false);
    EXPECT_FALSE (rig.button.isVisible());
    rig.anchor.setVisible (true);
    EXPECT_TRUE (rig.button.isVisible());

    // Docking while the anchor is hidden keeps the button hidden.
    rig.anchor.setVisible (false);
    rig.anchor.setBounds (0, 0, 200, 30);
    EXPECT_EQ (rig.button.getBounds(), Rect (120, 0, 80, 30));
    EXPECT_FALSE (rig.button.isVisible());
}

TEST (PresetButtonDocking, WaitsForTheAnchorToHaveAParent)
{
    ImbraProcessor processor;
    juce::Component parent, anchor;
    anchor.setBounds (0, 0, 200, 30);
    qzpresets::Button button (processor, "QZ-Imbra");

    button.dockTo (anchor, 80);
    EXPECT_EQ (button.getParentComponent(), nullptr);
    EXPECT_EQ (anchor.getBounds(), Rect (0, 0, 200, 30));

    // Joining a parent reaches the button through the listener.
    parent.addAndMakeVisible (anchor);
    EXPECT_EQ (button.getParentComponent(), &parent);
    EXPECT_EQ (anchor.getBounds(), Rect (0, 0, 114, 30));
    EXPECT_EQ (button.getBounds(), Rect (120, 0, 80, 30));
}

TEST (PresetButtonDocking, AnAnchorDeletedFirstIsNotTouchedAgain)
{
    ImbraProcessor processor;
    juce::Component parent;
    auto anchor = std::make_unique<juce::Component>();
    parent.addAndMakeVisible (*anchor);
    anchor->setBounds (0, 0, 200, 30);

    auto button = std::make_unique<qzpresets::Button> (processor, "QZ-Imbra");
    button->dockTo (*anchor, 80);
    anchor.reset();
    EXPECT_EQ (button->anchor, nullptr);
    button->update();
    button.reset(); // would unregister from the dead anchor if it still held it
}

TEST (PresetButton, ShowsItsFixedTextAndTooltip)
{
    ImbraProcessor processor;
    qzpresets::Button button (processor, "QZ-Imbra");
    EXPECT_EQ (button.getButtonText(), "SUONI");
    EXPECT_EQ (button.getTooltip(), "Salva il suono o richiama un suono salvato (vale in tutte le sessioni)");
}
