#include <gtest/gtest.h>

#include "PluginProcessor.h"
#include "editor/EditorRender.h"
#include "editor/EditorTestSupport.h"
#include "editor/IBContent.h"
#include "editor/ListenSelector.h"
#include "editor/Palette.h"
#include "support/PanelParts.h"

#include <memory>

namespace
{
using ib::ListenMode;

const char* nameOf (ListenMode m) { return m == ListenMode::mono ? "MONO" : m == ListenMode::side ? "SIDE"
                                                                                                  : "ST"; }

struct Panel
{
    ImbraProcessor proc;
    std::unique_ptr<IBContent> panel;

    explicit Panel (ListenMode heard = ListenMode::stereo)
    {
        proc.setListenMode (heard);
        panel = std::make_unique<IBContent> (proc);
        panel->stopTimer();
    }

    // A part of the selector in panel coordinates.
    juce::Rectangle<int> segment (int i) const
    {
        return ibdisp::listenSegment (qztest::partsOf (*panel).listenSelector.getLocalBounds().toFloat(), i)
            .translated ((float) qztest::partsOf (*panel).listenSelector.getX(), (float) qztest::partsOf (*panel).listenSelector.getY())
            .toNearestInt();
    }

    juce::Rectangle<int> tag() const
    {
        return ibdisp::listenTag (qztest::partsOf (*panel).listenSelector.getLocalBounds().toFloat())
            .translated ((float) qztest::partsOf (*panel).listenSelector.getX(), (float) qztest::partsOf (*panel).listenSelector.getY())
            .toNearestInt();
    }

    // Clicks the middle of segment i, as the mouse would.
    void click (int i)
    {
        auto& s = qztest::partsOf (*panel).listenSelector;
        const auto centre = ibdisp::listenSegment (s.getLocalBounds().toFloat(), i).getCentre();
        ASSERT_TRUE (s.hitTest ((int) centre.x, (int) centre.y));
        s.mouseDown (edtest::mouseAt (s, centre, 1));
    }
};

double share (const juce::Image& image, juce::Rectangle<int> r, juce::Colour c, int tol)
{
    return (double) qztest::countNear (image, r, c, tol) / (double) (r.getWidth() * r.getHeight());
}
} // namespace

// Each mode lights its own segment; MONO and SIDE light it in the caution
// colour and show a tag that names them, which ST does not. The rest of the
// window is the same picture whatever is heard.
TEST (ListenSelector, TheModeHeardIsLitAndTaggedOnlyAwayFromStereo)
{
    Panel stereo;
    stereo.panel->timerCallback();
    const auto stereoShot = qztest::render (*stereo.panel);

    juce::Image tags[3];
    for (const auto mode : { ListenMode::stereo, ListenMode::mono, ListenMode::side })
    {
        SCOPED_TRACE (nameOf (mode));
        Panel w (mode);
        w.panel->timerCallback();
        ASSERT_EQ (qztest::partsOf (*w.panel).listenSelector.getMode(), mode);
        const auto image = qztest::render (*w.panel);
        const int chosen = ibdisp::listenIndexOf (mode);
        const bool away = mode != ListenMode::stereo;

        for (int i = 0; i < ibdisp::listenModes; ++i)
        {
            SCOPED_TRACE (ibdisp::listenLabel (i));
            const auto r = w.segment (i).reduced (2);
            if (i == chosen && away)
            {
                EXPECT_GT (share (image, r, ibcol::yellow, 24), 0.6);
            }
            else
            {
                EXPECT_EQ (qztest::countNear (image, r, ibcol::yellow, 60), 0);
            }
        }
        // The ST segment, when chosen, is marked in the accent, and only
        // then. JUCE 7 and 8 anti-alias its letters' edges differently (14
        // and 10 pixels within 40 levels of the accent, 17 and 14 within
        // 60), so they are counted within 60, still far from the unlit
        // grey's 115.
        const int accent = qztest::countNear (image, w.segment (0), ibcol::ice, 60);
        if (! away)
            EXPECT_GT (accent, 10);
        else
            EXPECT_EQ (accent, 0);

        const auto tag = w.tag();
        if (away)
        {
            EXPECT_GT (share (image, tag, ibcol::yellow, 24), 0.5);
            EXPECT_GT (qztest::countNear (image, tag, juce::Colour (0xff111111u), 40), 20); // the text
        }
        else
        {
            EXPECT_EQ (qztest::countNear (image, tag, ibcol::yellow, 60), 0);
        }
        tags[chosen] = image.getClippedImage (tag).createCopy();

        // Outside the selector nothing differs from the window heard in ST.
        auto masked = image.createCopy(), reference = stereoShot.createCopy();
        masked.clear (qztest::partsOf (*w.panel).listenSelector.getBounds());
        reference.clear (qztest::partsOf (*w.panel).listenSelector.getBounds());
        EXPECT_EQ (qztest::maxDifference (masked, reference, masked.getBounds()), 0);

        if (away)
            qztest::savePng (image, juce::String ("listen_") + nameOf (mode));
    }
    EXPECT_GT (qztest::maxDifference (tags[1], tags[2], tags[1].getBounds()), 100);
}

// A click chooses what the processor plays; the tick shows what the processor
// plays, so whatever puts it back to ST puts the selector back too. Only the
// segments take clicks: the tag and the box's title let them through.
TEST (ListenSelector, ClicksChooseAndTheSelectorFollowsTheProcessor)
{
    Panel w;
    auto& selector = qztest::partsOf (*w.panel).listenSelector;

    w.click (1);
    EXPECT_EQ (w.proc.getListenMode(), ListenMode::mono);
    EXPECT_EQ (selector.getMode(), ListenMode::mono);
    w.click (2);
    EXPECT_EQ (w.proc.getListenMode(), ListenMode::side);
    w.click (0);
    EXPECT_EQ (w.proc.getListenMode(), ListenMode::stereo);

    const auto tagCentre = ibdisp::listenTag (selector.getLocalBounds().toFloat()).getCentre().toInt();
    EXPECT_FALSE (selector.hitTest (tagCentre.x, tagCentre.y));
    EXPECT_FALSE (selector.hitTest (4, 6)); // over "GONIOMETRO"

    juce::MemoryBlock saved;
    w.proc.getStateInformation (saved);

    struct Row
    {
        const char* name;
        std::function<void()> action;
    };
    const Row rows[] = {
        { "a state restored", [&] { w.proc.setStateInformation (saved.getData(), (int) saved.getSize()); } },
        { "a factory preset chosen in the window", [&] { qztest::partsOf (*w.panel).programBox.setSelectedId (3, juce::sendNotificationSync); } },
        { "a program chosen by the host", [&] { w.proc.setCurrentProgram (5); } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        w.click (1);
        w.panel->timerCallback();
        ASSERT_EQ (selector.getMode(), ListenMode::mono);
        row.action();
        w.panel->timerCallback();
        EXPECT_EQ (w.proc.getListenMode(), ListenMode::stereo);
        EXPECT_EQ (selector.getMode(), ListenMode::stereo);
    }

    // A window opened while SIDE plays shows SIDE from the start.
    Panel side (ListenMode::side);
    EXPECT_EQ (qztest::partsOf (*side.panel).listenSelector.getMode(), ListenMode::side);
}
