#include "editor/EditorTestSupport.h"
#include "support/OpenEditor.h"
#include "support/PanelParts.h"
#include "presets/PresetTestEnv.h"

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "editor/Palette.h"

#include <memory>

namespace
{
using qztest::OpenEditor;

float scaleOf (const juce::Component& c)
{
    const auto t = c.getTransform();
    EXPECT_FLOAT_EQ (t.mat01, 0.0f);
    EXPECT_FLOAT_EQ (t.mat10, 0.0f);
    EXPECT_FLOAT_EQ (t.mat00, t.mat11) << "one factor for both axes";
    return t.mat00;
}
} // namespace

TEST (ImbraEditor, OpensAtTheCanvasSizeWithCornerResizerAndLimits)
{
    ImbraProcessor proc;
    OpenEditor open (proc);
    ASSERT_NE (open.editor, nullptr);
    auto& ed = *open.editor;

    EXPECT_EQ (ed.getWidth(), 880);
    EXPECT_EQ (ed.getHeight(), 660);
    EXPECT_FLOAT_EQ (scaleOf (ed.content), 1.0f);
    EXPECT_EQ (ed.content.getBounds(), juce::Rectangle<int> (0, 0, 880, 660));
    EXPECT_EQ (ed.content.getParentComponent(), &ed);

    EXPECT_TRUE (ed.isResizable());
    auto* c = ed.getConstrainer();
    ASSERT_NE (c, nullptr);
    EXPECT_EQ (c->getMinimumWidth(), 528);
    EXPECT_EQ (c->getMinimumHeight(), 396);
    EXPECT_EQ (c->getMaximumWidth(), 1760);
    EXPECT_EQ (c->getMaximumHeight(), 1320);
    EXPECT_DOUBLE_EQ (c->getFixedAspectRatio(), 880.0 / 660.0);

    int resizers = 0;
    for (auto* child : ed.getChildren())
        if (auto* corner = dynamic_cast<juce::ResizableCornerComponent*> (child))
        {
            ++resizers;
            EXPECT_EQ (corner->getBounds(), juce::Rectangle<int> (862, 642, 18, 18));
        }
    EXPECT_EQ (resizers, 1);
}

TEST (ImbraEditor, SizesStayFourToThreeWithinLimitsAndScaleFollowsTheWidth)
{
    struct Row
    {
        const char* what;
        juce::Rectangle<int> request;
        int expectedWidth, expectedHeight;
    };
    const Row rows[] = {
        { "smallest", { 0, 0, 528, 396 }, 528, 396 },
        { "largest", { 0, 0, 1760, 1320 }, 1760, 1320 },
        { "in between", { 0, 0, 1100, 825 }, 1100, 825 },
        { "too small", { 0, 0, 300, 225 }, 528, 396 },
        { "too large", { 0, 0, 4000, 3000 }, 1760, 1320 },
        { "off ratio, too wide", { 0, 0, 1200, 600 }, -1, -1 },
        { "off ratio, too tall", { 0, 0, 700, 900 }, -1, -1 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        ImbraProcessor proc;
        OpenEditor open (proc);
        auto& ed = *open.editor;

        ed.setBoundsConstrained (row.request);
        const int w = ed.getWidth(), h = ed.getHeight();
        if (row.expectedWidth > 0)
        {
            EXPECT_EQ (w, row.expectedWidth);
            EXPECT_EQ (h, row.expectedHeight);
        }
        // Always 4 : 3 (to the pixel) and within the limits.
        EXPECT_LE (std::abs (w * 3 - h * 4), 4) << w << " x " << h;
        EXPECT_GE (w, 528);
        EXPECT_LE (w, 1760);
        EXPECT_GE (h, 396);
        EXPECT_LE (h, 1320);

        EXPECT_FLOAT_EQ (scaleOf (ed.content), (float) w / 880.0f);
        EXPECT_EQ (ed.content.getBounds(), juce::Rectangle<int> (0, 0, 880, 660)) << "the panel keeps its canvas";
    }

    // The two ends of the range, exactly.
    ImbraProcessor proc;
    OpenEditor open (proc);
    open.editor->setSize (528, 396);
    EXPECT_FLOAT_EQ (scaleOf (open.editor->content), 0.6f);
    open.editor->setSize (1760, 1320);
    EXPECT_FLOAT_EQ (scaleOf (open.editor->content), 2.0f);
}

TEST (ImbraEditor, OpenAndCloseTwoHundredTimesOnALiveProcessor)
{
    ScopedUserFolders folders; // the preset menu lists the user's folder
    ImbraProcessor proc;
    constexpr int block = 256;
    proc.setPlayConfigDetails (2, 2, 48000.0, block);
    proc.prepareToPlay (48000.0, block);

    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random random (3);

    for (int round = 0; round < 200; ++round)
    {
        for (int i = 0; i < block; ++i)
        {
            buffer.setSample (0, i, 0.5f * (random.nextFloat() - 0.5f));
            buffer.setSample (1, i, 0.5f * (random.nextFloat() - 0.5f));
        }
        proc.processBlock (buffer, midi);

        OpenEditor open (proc);
        ASSERT_NE (open.editor, nullptr);
        ASSERT_EQ (proc.getActiveEditor(), open.editor);
        auto& panel = open.editor->content;
        panel.timerCallback();

        // Leave something open at close: the selector's list, the preset
        // menu or the save dialog, in turn.
        switch (round % 4)
        {
            case 0: qztest::partsOf (panel).programBox.showPopup(); break;
            case 1: qztest::partsOf (panel).presetButton.showMenu(); break;
            case 2: qztest::partsOf (panel).presetButton.askName ("x"); break;
            default: break;
        }
        if (round % 8 == 5)
            open.editor->setSize (1760, 1320);
        if (round % 10 == 7)
        {
            // Some hosts put the window on screen before it is closed.
            open.editor->addToDesktop (0);
            open.editor->setVisible (true);
        }

        open.close();
        EXPECT_EQ (proc.getActiveEditor(), nullptr);
        proc.processBlock (buffer, midi);

        // Run whatever the closed window left posted (menu dismissal, async
        // callbacks): it must find its components gone and do nothing.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    juce::PopupMenu::dismissAllActiveMenus();
    proc.releaseResources();
}

TEST (ImbraEditor, WindowSnapshotsAtOneAndTwoTimes)
{
    ImbraProcessor proc;
    OpenEditor open (proc);
    auto& ed = *open.editor;
    const auto dir = edtest::outputDir ("editor");

    struct Row
    {
        int width, height;
        const char* file;
    };
    const Row rows[] = { { 880, 660, "window_100.png" }, { 1760, 1320, "window_200.png" }, { 528, 396, "window_60.png" } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.file);
        ed.setSize (row.width, row.height);
        const float s = (float) row.width / 880.0f;
        const auto img = ed.createComponentSnapshot (ed.getLocalBounds(), true, 1.0f);
        ASSERT_EQ (img.getWidth(), row.width);
        EXPECT_TRUE (edtest::writePng (img, dir.getChildFile (row.file)));

        // Points of the controls, in canvas pixels, land at s times them.
        auto at = [&] (int x, int y) { return img.getPixelAt ((int) ((float) x * s), (int) ((float) y * s)); };
        const int tol = row.width < 880 ? 24 : 8;
        // Selector fill right of its text, left of its arrow.
        EXPECT_COLOUR_NEAR (at (745, 30), juce::Colour (0xff0f1013u), tol);
        // The bass-mono switch is on by default: its thumb sits right.
        EXPECT_COLOUR_NEAR (at (615 + 27 + 11, 575 + 15), juce::Colour (0xffeaf6ffu), tol);
        // Protection and bypass are off: thumbs left, on a dark track on the right.
        EXPECT_COLOUR_NEAR (at (392 + 27 - 11, 575 + 15), juce::Colour (0xff8b909bu), tol);
        EXPECT_COLOUR_NEAR (at (800 + 27 + 11, 575 + 15), ibcol::seg, tol);
        // The RESET pill and the SUONI button are filled.
        EXPECT_COLOUR_NEAR (at (172, 590), juce::Colour (0xff1d2027u), tol);
        EXPECT_COLOUR_NEAR (at (786, 37), juce::Colour (0xff1d2027u), tol);
        // The width knob stands at 100 %: the top of its arc is lit.
        EXPECT_COLOUR_NEAR (at (120, 354 + 3), ibcol::ice, tol + 10);
    }
}

TEST (ImbraEditor, OpaqueWindowCoversEveryPixelAtEverySize)
{
    // The editor tells the window around it that it paints all of itself,
    // so the window paints nothing behind it: every pixel must then be the
    // editor's own, whatever the size (odd widths leave the scaled panel a
    // fraction of a pixel over the editor's edge).
    ImbraProcessor proc;
    OpenEditor open (proc);
    auto& ed = *open.editor;
    EXPECT_TRUE (ed.isOpaque());

    for (const int width : { 880, 1760, 528, 1205, 1003 })
    {
        SCOPED_TRACE (width);
        ed.setSize (width, width * 3 / 4);
        juce::Image image (juce::Image::ARGB, ed.getWidth(), ed.getHeight(), false);
        image.clear (image.getBounds(), juce::Colour (0xffff00ffu)); // what the window would leave
        {
            juce::Graphics g (image);
            ed.paintEntireComponent (g, true);
        }
        int left = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (const auto c = image.getPixelAt (x, y); c.getRed() > 200 && c.getBlue() > 200 && c.getGreen() < 60)
                    ++left;
        EXPECT_EQ (left, 0);
    }
}
