/*
 * Builds the plugin panel over a real processor, without a host window, and checks layout,
 * stacking, control setup and the traffic between controls and parameters. Most tests reach the
 * child components through PanelParts, act on them as a user would, then read the result back from
 * the processor or the panel. Notifications are sent synchronously and mouse events are handed
 * straight to the components, so results can be checked on the next line without running a message
 * loop. Tests create their own processor and panel, with the processor declared first because the
 * panel refers to it.
 */
#include "editor/EditorTestSupport.h"

#include "PluginProcessor.h"
#include "editor/IBContent.h"
#include "support/PanelParts.h"
#include "support/SetPlain.h"
#include "support/StoredProgram.h"

#include <vector>

namespace
{
// Records every program selection that reaches the processor.
struct CountingProcessor : ImbraProcessor
{
    // Records the index and then passes it on, so the program really changes and tests can also
    // check the parameters it sets.
    void setCurrentProgram (int index) override
    {
        calls.push_back (index);
        ImbraProcessor::setCurrentProgram (index);
    }
    // Kept in call order with repeats, so comparing against a one-element vector proves both the
    // index and that it was selected once.
    std::vector<int> calls;
};

// Reads the value in the parameter's own units, not normalised to 0..1. The id must name an
// existing parameter, since the returned pointer is dereferenced unchecked.
float plain (ImbraProcessor& p, const char* id) { return p.apvts.getRawParameterValue (id)->load(); }
} // namespace

TEST (IBContent, LaysOutEveryChildOnTheCanvas)
{
    ImbraProcessor proc;
    IBContent panel (proc);
    const qztest::PanelParts ui (panel);

    struct Row
    {
        const char* what;
        juce::Rectangle<int> actual, expected;
    };
    // The rows are built inside the lambda, so each call reads the bounds afresh. The expected
    // numbers are x, y, width, height on the 880 by 660 canvas with 20 pixel side margins. Boxes
    // in a row stand 14 apart: widthBox ends at 20 + 200 = 220 and corrBox starts at 234; gonioBox
    // ends at 674 + 186 = 860, which is 880 - 20.
    auto check = [&] {
        const Row rows[] = {
            { "panel", panel.getBounds(), { 0, 0, 880, 660 } },
            { "programBox, shortened by the docked button", ui.programBox.getBounds(), { 610, 22, 164, 30 } },
            { "presetButton", ui.presetButton.getBounds(), { 780, 22, 80, 30 } },
            { "eyesArea", panel.sections().eyesArea, { 20, 70, 840, 230 } },
            { "eyes", ui.eyes.getBounds(), { 20, 70, 840, 230 } },
            { "widthBox", panel.sections().widthBox, { 20, 316, 200, 214 } },
            { "corrBox", panel.sections().corrBox, { 234, 316, 426, 214 } },
            { "gonioBox", panel.sections().gonioBox, { 674, 316, 186, 214 } },
            { "widthKnob", ui.widthKnob.getBounds(), { 50, 350, 140, 130 } },
            { "meter", ui.meter.getBounds(), { 246, 360, 402, 158 } },
            { "gonio", ui.gonio.getBounds(), { 688, 356, 158, 160 } },
            { "alarmBox", panel.sections().alarmBox, { 20, 544, 219, 76 } },
            { "protectBox", panel.sections().protectBox, { 253, 544, 199, 76 } },
            { "bassBox", panel.sections().bassBox, { 466, 544, 209, 76 } },
            { "outputBox", panel.sections().outputBox, { 689, 544, 171, 76 } },
            { "resetButton", ui.resetButton.getBounds(), { 165, 578, 62, 24 } },
            { "protectToggle", ui.protectToggle.getBounds(), { 392, 575, 54, 30 } },
            { "bassHzKnob", ui.bassHzKnob.getBounds(), { 474, 568, 44, 44 } },
            { "bassMonoToggle", ui.bassMonoToggle.getBounds(), { 615, 575, 54, 30 } },
            { "outputKnob", ui.outputKnob.getBounds(), { 697, 568, 44, 44 } },
            { "bypassToggle", ui.bypassToggle.getBounds(), { 800, 575, 54, 30 } },
        };
        for (const auto& row : rows)
        {
            SCOPED_TRACE (row.what);
            EXPECT_EQ (row.actual, row.expected);
        }
    };

    {
        SCOPED_TRACE ("after construction");
        check();
    }
    {
        // A second layout pass must not shrink the selector again.
        SCOPED_TRACE ("after laying out again");
        // The selector must still end at 610 + 164 = 774, 6 pixels before the button at 780. A
        // layout that trimmed its current width instead of starting from the full one would fail
        // here.
        panel.resized();
        panel.resized();
        check();
    }
}

TEST (IBContent, ChildrenStackInTheOrderTheyWereAdded)
{
    ImbraProcessor proc;
    IBContent panel (proc);
    const qztest::PanelParts ui (panel);

    // JUCE paints children from first to last, so this list runs from back to front. Adding a
    // child to the panel, or reordering them, means updating it.
    const std::vector<juce::Component*> expected {
        &ui.eyes, &ui.meter, &ui.gonio, &ui.listenSelector, &ui.widthKnob, &ui.bassHzKnob, &ui.outputKnob,
        &ui.protectToggle, &ui.bassMonoToggle, &ui.bypassToggle, &ui.resetButton,
        &ui.programBox, &ui.presetButton
    };
    std::vector<juce::Component*> actual (panel.getChildren().begin(), panel.getChildren().end());

    // Last, over everything, the panel's own tooltip window: hidden until it shows a tip.
    ASSERT_EQ (actual.size(), expected.size() + 1);
    // The last child is the topmost one. It is identified by type and then removed from the list,
    // so that the remaining pointers can be compared one for one.
    auto* tooltips = dynamic_cast<juce::TooltipWindow*> (actual.back());
    ASSERT_NE (tooltips, nullptr);
    EXPECT_FALSE (tooltips->isVisible());
    actual.pop_back();

    EXPECT_EQ (actual, expected);
    for (auto* c : expected)
        EXPECT_TRUE (c->isVisible());
}

TEST (IBContent, DescribedTooltipsShowInThePanel)
{
    // Hosts that keep no tooltip window of their own still show the width
    // knob's and SUONI's tips: the panel has its own window, which shows
    // them inside the panel. (It asks for tips only while the process is in
    // the foreground, which a test is not.)
    ImbraProcessor proc;
    IBContent panel (proc);
    const qztest::PanelParts ui (panel);
    juce::TooltipWindow* tooltips = nullptr;
    // The window is looked up by its type among the panel's direct children; one parented
    // elsewhere would leave the pointer null and stop the test.
    for (auto* c : panel.getChildren())
        if (auto* t = dynamic_cast<juce::TooltipWindow*> (c))
            tooltips = t;
    ASSERT_NE (tooltips, nullptr);

    const juce::String tips[] = { juce::String::fromUTF8 ("Apertura dell'immagine stereo (100% = come entra)"),
                                  "Salva il suono o richiama un suono salvato (vale in tutte le sessioni)" };
    juce::Component* owners[] = { &ui.widthKnob, &ui.presetButton };
    for (int k = 0; k < 2; ++k)
    {
        SCOPED_TRACE (tips[k]);
        auto* client = dynamic_cast<juce::TooltipClient*> (owners[k]);
        ASSERT_NE (client, nullptr);
        EXPECT_EQ (client->getTooltip(), tips[k]);
        // Shows the tip directly instead of waiting for the window's own hover check. The position
        // is given in screen coordinates, hence the owner's screen bounds.
        tooltips->displayTip (owners[k]->getScreenBounds().getCentre(), client->getTooltip());
        EXPECT_TRUE (tooltips->isVisible());
        EXPECT_EQ (tooltips->getParentComponent(), &panel);
        // As the window is a child of the panel, its bounds are in panel coordinates and can be
        // compared with the local bounds.
        EXPECT_TRUE (panel.getLocalBounds().contains (tooltips->getBounds()));
        // Hiding the tip between rounds makes the next visibility check depend on its own
        // displayTip call, not on a leftover from the previous owner.
        tooltips->hideTip();
    }
    EXPECT_FALSE (tooltips->isVisible());
}

TEST (IBContent, KnobsSwitchesAndButtonsAreSetUpAlike)
{
    ImbraProcessor proc;
    IBContent panel (proc);
    const qztest::PanelParts ui (panel);

    for (auto* knob : { &ui.widthKnob, &ui.bassHzKnob, &ui.outputKnob })
    {
        SCOPED_TRACE (knob == &ui.widthKnob ? "width" : knob == &ui.bassHzKnob ? "bassHz"
                                                                               : "output");
        EXPECT_EQ (knob->getSliderStyle(), juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (knob->getTextBoxPosition(), juce::Slider::NoTextBox);
        const auto rotary = knob->getRotaryParameters();
        // The angles are 1.25 pi and 2.75 pi, a sweep of 1.5 pi or 270 degrees. The end lies past
        // 2 pi because JUCE wants the end angle greater than the start for a clockwise knob.
        EXPECT_FLOAT_EQ (rotary.startAngleRadians, 3.9269909858703613f);
        EXPECT_FLOAT_EQ (rotary.endAngleRadians, 8.63938045501709f);
        EXPECT_TRUE (rotary.stopAtEnd);
        EXPECT_FALSE (knob->getVelocityBasedMode());
        // Compares addresses: the knob has to use the panel's own look-and-feel object, not
        // another instance of the same class.
        EXPECT_EQ (&knob->getLookAndFeel(), &panel.lookAndFeel());

        // Pressing the knob shows its value bubble inside the panel, so it
        // scales with the window instead of floating on the desktop.
        const auto e = edtest::mouseAt (*knob, knob->getLocalBounds().getCentre().toFloat(), 1);
        knob->mouseDown (e);
        // The bubble is looked up while the button is still down, because the slider keeps it for
        // the duration of the press. The mouseUp below ends the gesture before the next knob is
        // tried.
        const auto* bubble = knob->getCurrentPopupDisplay();
        ASSERT_NE (bubble, nullptr);
        EXPECT_EQ (bubble->getParentComponent(), &panel);
        EXPECT_TRUE (bubble->isVisible());
        EXPECT_FALSE (bubble->isOnDesktop());
        knob->mouseUp (e);
    }

    EXPECT_EQ (ui.widthKnob.getTooltip(),
               juce::String::fromUTF8 ("Apertura dell'immagine stereo (100% = come entra)"));
    // Sliders and toggles are different classes, so the casts give the list the one base type that
    // carries the tooltip.
    for (juce::SettableTooltipClient* c : { (juce::SettableTooltipClient*) &ui.bassHzKnob,
                                            (juce::SettableTooltipClient*) &ui.outputKnob,
                                            (juce::SettableTooltipClient*) &ui.protectToggle,
                                            (juce::SettableTooltipClient*) &ui.bassMonoToggle,
                                            (juce::SettableTooltipClient*) &ui.bypassToggle })
        EXPECT_TRUE (c->getTooltip().isEmpty());

    for (auto* toggle : { &ui.protectToggle, &ui.bassMonoToggle, &ui.bypassToggle })
    {
        EXPECT_TRUE (toggle->getButtonText().isEmpty());
        EXPECT_TRUE (toggle->getName().isEmpty());
    }
    EXPECT_EQ (ui.resetButton.getName(), "RESET");
    EXPECT_EQ (ui.resetButton.getButtonText(), "RESET");
    EXPECT_TRUE (ui.programBox.getName().isEmpty());
    EXPECT_EQ (ui.presetButton.getButtonText(), "SUONI");
    EXPECT_EQ (ui.presetButton.getParentComponent(), &panel);
}

TEST (IBContent, DragOverTwoHundredTwentyPixelsSweepsTheWholeRange)
{
    ImbraProcessor proc;
    IBContent panel (proc);
    const qztest::PanelParts ui (panel);
    auto& knob = ui.outputKnob;
    // Starts at the bottom of the range, so that the full 220 pixels upwards have to cover all of
    // it. The synchronous notification brings the parameter down with the knob.
    knob.setValue (knob.getMinimum(), juce::sendNotificationSync);

    const auto centre = knob.getLocalBounds().getCentre().toFloat();
    // Builds an event dy pixels from the knob's centre; negative values are upwards, which raises
    // a vertical-drag knob.
    auto at = [&] (float dy) {
        auto e = edtest::mouseAt (knob, centre.translated (0.0f, dy), 1);
        return e.withNewPosition (centre.translated (0.0f, dy));
    };
    knob.mouseDown (at (0.0f));
    knob.mouseDrag (at (-110.0f));
    // From -12 to 12 over 220 pixels is about 0.109 per pixel, so the tolerance of 0.11 allows an
    // error of one pixel at the midpoint.
    EXPECT_NEAR (plain (proc, "output"), 0.0f, 0.11f); // half the way
    knob.mouseDrag (at (-220.0f));
    knob.mouseUp (at (-220.0f));
    EXPECT_FLOAT_EQ (plain (proc, "output"), 12.0f);
}

TEST (IBContent, ControlsFollowTheParametersAtOnce)
{
    ImbraProcessor proc;
    // These are set before the panel exists, so the controls can't learn them from a change
    // message: they must read the current values while the panel is being built.
    qztest::setPlain (proc, "width", 2.0f);
    qztest::setPlain (proc, "bassHz", 250.0f);
    qztest::setPlain (proc, "output", -6.0f);
    qztest::setPlain (proc, "protect", 1.0f);
    qztest::setPlain (proc, "bassMono", 0.0f);
    qztest::setPlain (proc, "bypass", 1.0f);

    IBContent panel (proc);
    const qztest::PanelParts ui (panel);
    EXPECT_NEAR (ui.widthKnob.getValue(), 2.0, 1.0e-6);
    EXPECT_NEAR (ui.bassHzKnob.getValue(), 250.0, 1.0e-6);
    EXPECT_NEAR (ui.outputKnob.getValue(), -6.0, 1.0e-6);
    EXPECT_TRUE (ui.protectToggle.getToggleState());
    EXPECT_FALSE (ui.bassMonoToggle.getToggleState());
    EXPECT_TRUE (ui.bypassToggle.getToggleState());

    // ... and the other way round.
    ui.bassMonoToggle.setToggleState (true, juce::sendNotificationSync);
    // The synchronous notification carries the click through to the parameter before
    // setToggleState returns, so no waiting is needed.
    EXPECT_FLOAT_EQ (plain (proc, "bassMono"), 1.0f);
}

TEST (IBContent, DoubleClickOrAltClickReturnsEachKnobToItsDefault)
{
    struct Row
    {
        const char* id;
        const char* knob; // its child ID
        float moved, expected;
    };
    const Row rows[] = {
        { "width", IBContent::ChildID::widthKnob, 2.5f, 1.0f },
        { "bassHz", IBContent::ChildID::bassHzKnob, 300.0f, 120.0f },
        { "output", IBContent::ChildID::outputKnob, -7.5f, 0.0f },
    };

    // Runs six cases, three knobs by two gestures, each on a fresh processor and panel so that no
    // earlier reset can carry over.
    for (const bool alt : { false, true })
        for (const auto& row : rows)
        {
            SCOPED_TRACE (std::string (row.id) + (alt ? ", alt-click" : ", double-click"));
            ImbraProcessor proc;
            IBContent panel (proc);
            auto& knob = qztest::childWithID<juce::Slider> (panel, row.knob);

            qztest::setPlain (proc, row.id, row.moved);
            // Confirms that the knob really left its default; otherwise the checks after the
            // gesture would pass even if the gesture did nothing.
            ASSERT_NEAR (knob.getValue(), row.moved, 1.0e-4);

            const auto centre = knob.getLocalBounds().getCentre().toFloat();
            if (alt)
            {
                const auto e = edtest::mouseAt (knob, centre, 1, juce::ModifierKeys::altModifier);
                knob.mouseDown (e);
                knob.mouseUp (e);
            }
            else
            {
                // The double-click handler is called directly with a click count of 2. The alt
                // branch needs a press and a release instead, because that reset is part of the
                // slider's ordinary mouse handling.
                knob.mouseDoubleClick (edtest::mouseAt (knob, centre, 2));
            }

            EXPECT_FLOAT_EQ (plain (proc, row.id), row.expected);
            EXPECT_NEAR (knob.getValue(), row.expected, 1.0e-6);
        }
}

TEST (IBContent, OpeningShowsTheCurrentProgramWithoutSelectingIt)
{
    struct Row
    {
        int current;
        int expectedId;
    };
    // 42: a restored state can carry a program outside the table.
    const Row rows[] = { { 0, 1 }, { 3, 4 }, { 6, 7 }, { 42, 0 }, { -1, 0 } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.current);
        CountingProcessor proc;
        // The qualified call skips the recording override, so the list is still empty when the
        // panel opens and anything in it later comes from the panel.
        proc.ImbraProcessor::setCurrentProgram (3);
        restoreProgramIndex (proc, row.current);
        // A panel that selected the program again on opening would overwrite this value, so 0.5
        // surviving is a second proof beside the empty call list.
        qztest::setPlain (proc, "width", 0.5f); // edited by hand after the program

        IBContent panel (proc);
        const qztest::PanelParts ui (panel);
        EXPECT_EQ (ui.programBox.getNumItems(), 7);
        // Item IDs are the program index plus one, as JUCE reserves 0 for no selection. Program 3
        // therefore shows ID 4, while 42 and -1 have no item and show 0, yet the processor keeps
        // its index unchanged.
        EXPECT_EQ (ui.programBox.getSelectedId(), row.expectedId);
        EXPECT_TRUE (proc.calls.empty());
        EXPECT_FLOAT_EQ (plain (proc, "width"), 0.5f);
        EXPECT_EQ (proc.getCurrentProgram(), row.current);
    }
}

TEST (IBContent, ProgramBoxListsTheFactoryPresets)
{
    ImbraProcessor proc;
    IBContent panel (proc);
    const qztest::PanelParts ui (panel);
    const auto& presets = ibFactoryPresets();
    // Stops here on a count mismatch, before the loop compares items and presets index by index.
    ASSERT_EQ (ui.programBox.getNumItems(), (int) presets.size());
    for (int i = 0; i < (int) presets.size(); ++i)
    {
        EXPECT_EQ (ui.programBox.getItemId (i), i + 1);
        EXPECT_EQ (ui.programBox.getItemText (i), juce::String (presets[(size_t) i].name));
    }
}

TEST (IBContent, ChoosingItemKSelectsProgramKMinusOneOnce)
{
    for (int k = 1; k <= 7; ++k)
    {
        SCOPED_TRACE (k);
        CountingProcessor proc;
        IBContent panel (proc);
        const qztest::PanelParts ui (panel);
        // Start from another item, so every k is a real change.
        ui.programBox.setSelectedId (k == 1 ? 2 : 1, juce::dontSendNotification);

        // The starting item was set silently, so this is the one change that notifies. With k = 3
        // the list must hold just 2, and the width must be that of preset 2.
        ui.programBox.setSelectedId (k, juce::sendNotificationSync);
        EXPECT_EQ (proc.calls, std::vector<int> { k - 1 });
        EXPECT_EQ (proc.getCurrentProgram(), k - 1);
        EXPECT_EQ (panel.shownProgram(), k - 1);
        EXPECT_FLOAT_EQ (plain (proc, "width"), ibFactoryPresets()[(size_t) (k - 1)].width);
    }

    // Clearing the selection (ID 0) changes nothing.
    CountingProcessor proc;
    IBContent panel (proc);
    const qztest::PanelParts ui (panel);
    ui.programBox.setSelectedId (0, juce::sendNotificationSync);
    EXPECT_TRUE (proc.calls.empty());
    // The value -1 stands for no program shown; the index must not be passed on as a selection.
    EXPECT_EQ (panel.shownProgram(), -1);
}

TEST (IBContent, ResetClearsTheLatchUntilTheAudioSetsItAgain)
{
    ImbraProcessor proc;
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    // Two inputs and two outputs are declared before prepareToPlay, matching the stereo buffer
    // used below.
    proc.setPlayConfigDetails (2, 2, rate, block);
    proc.prepareToPlay (rate, block);

    IBContent panel (proc);
    const qztest::PanelParts ui (panel);

    // Out of phase: right = -left, well above the crossover.
    juce::AudioBuffer<float> buffer (2, block);
    juce::MidiBuffer midi;
    juce::Random random (7);
    auto playOutOfPhase = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < block; ++i)
            {
                // Tone plus a little noise, from a fixed seed so that runs repeat. The same x goes
                // to both channels with opposite sign, so they stay exact opposites even where the
                // sine restarts at a block boundary. The buffer is refilled for each block because
                // processBlock works in place.
                const float x = 0.3f * (float) std::sin (juce::MathConstants<double>::twoPi * 2000.0 * i / rate)
                                + 0.05f * (random.nextFloat() - 0.5f);
                buffer.setSample (0, i, x);
                buffer.setSample (1, i, -x);
            }
            proc.processBlock (buffer, midi);
        }
    };

    const auto& feed = proc.getFeed();
    // 100 blocks of 512 samples at 48000 Hz last about 1.07 seconds, long enough here for the
    // reading to fall below zero and set the latch.
    playOutOfPhase (100); // about a second
    ASSERT_LT (feed.read().correlation, 0.0f);
    ASSERT_TRUE (feed.read().negativeLatch);

    // Calls the button's handler directly. No audio runs before the next read, so the latch has to
    // clear at once and not at the next block.
    ui.resetButton.onClick();
    EXPECT_FALSE (feed.read().negativeLatch);
    EXPECT_LT (feed.read().correlation, 0.0f) << "RESET touches only the latch";

    // The correlation is still negative, so a single further block is enough to set the latch
    // again.
    playOutOfPhase (1);
    EXPECT_TRUE (feed.read().negativeLatch);

    proc.releaseResources();
}

TEST (IBContent, ClicksOnTheEyesReachThePanel)
{
    ImbraProcessor proc;
    IBContent panel (proc);
    const qztest::PanelParts ui (panel);
    panel.setVisible (true); // hit-testing skips hidden components

    struct Row
    {
        const char* what;
        juce::Point<int> at;
        juce::Component* expected;
    };
    // The eyes cover x 20 to 860 and y 70 to 300, so the corner points lie just inside them. The
    // last two points are the centres of their components, such as 246 + 201 = 447 and 360 + 79 =
    // 439 for the meter.
    const Row rows[] = {
        { "centre of the eyes", { 440, 185 }, &panel },
        { "top-left of the eyes", { 21, 71 }, &panel },
        { "bottom-right of the eyes", { 858, 298 }, &panel },
        { "the meter takes its own clicks", { 447, 439 }, &ui.meter },
        { "the width knob takes its own clicks", { 120, 415 }, &ui.widthKnob },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        EXPECT_EQ (panel.getComponentAt (row.at), row.expected);
    }
    // Both start as true, so the false results below can only have been written by the call.
    bool self = true, children = true;
    ui.eyes.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

TEST (IBContent, StartsWithQuietDisplayStateAndItsTimerRunning)
{
    ImbraProcessor proc;
    IBContent panel (proc);
    // No tick has run yet, so these are the initial values: a correlation of 1 keeps the display
    // calm until a reading arrives, and -1 means that the user has not yet picked a program here.
    EXPECT_FALSE (panel.getState().alert);
    EXPECT_FALSE (panel.getState().negLatched);
    EXPECT_FALSE (panel.getState().limiting);
    EXPECT_FLOAT_EQ (panel.getState().corrValue, 1.0f);
    EXPECT_EQ (panel.shownProgram(), -1);
    EXPECT_TRUE (panel.logoImage().isValid());
    EXPECT_EQ (panel.logoImage().getWidth(), 963);
    EXPECT_TRUE (panel.isTimerRunning());
    // In milliseconds, which gives about 30 refreshes a second.
    EXPECT_EQ (panel.getTimerInterval(), 33);
    EXPECT_EQ (&panel.getLookAndFeel(), &panel.lookAndFeel());
}
