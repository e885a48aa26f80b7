/*
 * Builds the fixed-size panel, ties its controls to the processor and repaints only the regions
 * whose content has changed. Thirty times a second the timer runs the refresh object, and the
 * state it returns goes to setState. There shownNow turns that state and the controls' current
 * values into texts and colours, which are compared with the last set before any repaint. The
 * regions depend on rectangles that resized() fills, so the layout has to run before the first
 * tick; the constructor sees to that.
 */
#include "editor/IBContent.h"

#include "IBData.h"
#include "editor/KnobRepaint.h"
#include "editor/MeterMath.h"
#include "editor/PanelLayout.h"
#include "parameters/ParameterText.h"
#include "parameters/ParameterTable.h"

#include <utility>

namespace
{
void setUpKnob (juce::Slider& knob, juce::Component& popupParent)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Angles run clockwise from the top: 225 to 495 degrees, a sweep of 270 that leaves the gap at
    // the bottom.
    knob.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f,
                              juce::MathConstants<float>::pi * 2.75f, true);
    // A drag of 220 pixels covers the knob's whole range.
    knob.setMouseDragSensitivity (220);
    knob.setVelocityBasedMode (false);
    knob.setPopupDisplayEnabled (true, true, &popupParent, 2000);
    // A turn repaints the end of the arc and the pointer, not the whole knob.
    knob.setCachedComponentImage (new KnobRepaint (knob));
}
} // namespace

// The displays and controls given to refresh are members declared before it, so they exist when
// its initialiser runs. In the body the attachments come before the first shownNow(), which reads
// the values they put into the controls, and the timer starts last.
IBContent::IBContent (ImbraProcessor& p)
    : proc (p),
      refresh (p, { eyes, meter, gonio, listenSelector, widthKnob, bassHzKnob, outputKnob, programBox })
{
    setLookAndFeel (&lnf);

    const std::pair<juce::Component*, const char*> named[] = {
        { &eyes, ChildID::eyes },
        { &meter, ChildID::meter },
        { &gonio, ChildID::gonio },
        { &listenSelector, ChildID::listenSelector },
        { &widthKnob, ChildID::widthKnob },
        { &bassHzKnob, ChildID::bassHzKnob },
        { &outputKnob, ChildID::outputKnob },
        { &protectToggle, ChildID::protectToggle },
        { &bassMonoToggle, ChildID::bassMonoToggle },
        { &bypassToggle, ChildID::bypassToggle },
        { &resetButton, ChildID::resetButton },
        { &programBox, ChildID::programBox },
        { &presetButton, ChildID::presetButton },
    };
    for (const auto& [child, id] : named)
        child->setComponentID (id);

    logo = juce::ImageCache::getFromMemory (IBData::studio_logo_png, IBData::studio_logo_pngSize);

    addAndMakeVisible (eyes);
    addAndMakeVisible (meter);
    addAndMakeVisible (gonio);

    // What the user hears: never stored, so the tick keeps it in step with
    // the processor, which goes back to ST with a state, a preset or a program.
    listenSelector.setMode (proc.getListenMode());
    listenSelector.setTooltip (juce::String::fromUTF8 ("Ascolto di controllo: ST, MONO (L+R)/2, SIDE (L-R)/2. Non viene salvato"));
    listenSelector.onChoose = [this] (ib::ListenMode m) {
        proc.setListenMode (m);
        // Reads the mode back, so the selector shows what the processor holds and not what was
        // asked for.
        listenSelector.setMode (proc.getListenMode());
    };
    addAndMakeVisible (listenSelector);

    for (auto* knob : { &widthKnob, &bassHzKnob, &outputKnob })
    {
        setUpKnob (*knob, *this);
        addAndMakeVisible (*knob);
    }

    // Plain units: the attachments give each knob its parameter's range.
    widthKnob.setDoubleClickReturnValue (true, ib::parameterFacts (ib::ids::width).defaultValue);
    bassHzKnob.setDoubleClickReturnValue (true, ib::parameterFacts (ib::ids::bassHz).defaultValue);
    outputKnob.setDoubleClickReturnValue (true, ib::parameterFacts (ib::ids::output).defaultValue);

    widthKnob.setTooltip (juce::String::fromUTF8 ("Apertura dell'immagine stereo (100% = come entra)"));

    // The switches carry no text: the panel paints their captions.
    for (auto* toggle : { &protectToggle, &bassMonoToggle, &bypassToggle })
    {
        toggle->setButtonText (juce::String());
        addAndMakeVisible (*toggle);
    }

    addAndMakeVisible (resetButton);
    resetButton.onClick = [this] { proc.resetAlarm(); };

    // Each attachment sets its control to the parameter's present value at once, then keeps the
    // two in step.
    auto& tree = proc.apvts;
    widthAttachment = std::make_unique<SliderAttachment> (tree, ib::ids::width, widthKnob);
    bassHzAttachment = std::make_unique<SliderAttachment> (tree, ib::ids::bassHz, bassHzKnob);
    outputAttachment = std::make_unique<SliderAttachment> (tree, ib::ids::output, outputKnob);
    protectAttachment = std::make_unique<ButtonAttachment> (tree, ib::ids::protect, protectToggle);
    bassMonoAttachment = std::make_unique<ButtonAttachment> (tree, ib::ids::bassMono, bassMonoToggle);
    bypassAttachment = std::make_unique<ButtonAttachment> (tree, ib::ids::bypass, bypassToggle);

    // Item ids are index + 1 because ComboBox keeps 0 for no selection: program 0 is id 1.
    const auto& presets = ibFactoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        programBox.addItem (juce::String::fromUTF8 (presets[i].name), (int) i + 1);

    // Opening the window must never change the program.
    programBox.setSelectedId (proc.getCurrentProgram() + 1, juce::dontSendNotification);
    programBox.onChange = [this] {
        const int id = programBox.getSelectedId();
        // 0 means nothing is selected; without this return the processor would be asked for
        // program -1.
        if (id <= 0)
            return;
        proc.setCurrentProgram (id - 1);
        refresh.programChosen (id - 1);
    };
    addAndMakeVisible (programBox);

    // A change of size calls resized() at once, so the children it places have been set up by now.
    setSize (ibl::canvasWidth, ibl::canvasHeight);

    // resized() has docked the preset button already; this finds nothing to change.
    dockPresetButton();

    tooltips = std::make_unique<juce::TooltipWindow> (this);
    // The baseline for the first setState; left empty, the first tick would repaint regions that
    // had not changed.
    shown = shownNow();
    // JUCE does not draw what lies behind an opaque component, so paint has to cover the whole
    // area.
    setOpaque (true);

    startTimerHz (30);
}

void IBContent::timerCallback()
{
    setState (refresh.tick ({ protectToggle.getToggleState(), bassMonoToggle.getToggleState(),
                              bypassToggle.getToggleState() }));
}

// The timer stops first, so no tick reaches displays that are being torn down. The look and feel
// is detached because lnf, a member, is destroyed before the Component base that would still refer
// to it.
IBContent::~IBContent()
{
    stopTimer();
    tooltips.reset();
    setLookAndFeel (nullptr);
}

void IBContent::dockPresetButton()
{
    // Registers as a listener of programBox only once, then splits its bounds.
    presetButton.dockTo (programBox, 80);
}

void IBContent::resized()
{
    // Restores the full bounds before docking, which splits them; otherwise each layout would cut
    // the box again.
    programBox.setBounds (ibl::programBox);

    dockPresetButton();

    eyesArea = ibl::eyesArea;
    eyes.setBounds (eyesArea);

    // The boxes are stored before the controls inside them are placed, as the helpers below work
    // from them.
    widthBox = ibl::widthBox;
    corrBox = ibl::corrBox;
    gonioBox = ibl::gonioBox;

    widthKnob.setBounds (ibl::widthKnob);
    meter.setBounds (ibl::meterIn (corrBox));
    gonio.setBounds (ibl::gonioIn (gonioBox));
    listenSelector.setBounds (ibl::listenIn (gonioBox));

    alarmBox = ibl::alarmBox;
    protectBox = ibl::protectBox;
    bassBox = ibl::bassBox;
    outputBox = ibl::outputBox;

    resetButton.setBounds (ibl::resetButton);
    protectToggle.setBounds (ibl::toggleIn (protectBox));
    bassHzKnob.setBounds (ibl::smallKnobIn (bassBox));
    bassMonoToggle.setBounds (ibl::toggleIn (bassBox));
    outputKnob.setBounds (ibl::smallKnobIn (outputBox));
    bypassToggle.setBounds (ibl::toggleIn (outputBox));
}

//==============================================================================
juce::Rectangle<int> IBContent::titleStrip() const noexcept { return { 0, 0, getWidth(), 60 }; }

juce::Rectangle<int> IBContent::corrTop() const noexcept
{
    return { corrBox.getX(), corrBox.getY(), corrBox.getWidth(), 44 };
}

juce::Rectangle<int> IBContent::widthReadOut() const noexcept
{
    // Hangs from the knob's bottom edge, so it is right only once resized() has placed widthKnob.
    return { widthBox.getX(), widthKnob.getBottom() + 2, widthBox.getWidth(), 20 };
}

juce::Rectangle<int> IBContent::alertFrameArea() const noexcept { return eyesArea.expanded (14); }

IBContent::Shown IBContent::shownNow() const
{
    // The width, protect, bass and output words read the controls directly, so a turned knob is
    // noticed on the next tick even when PanelState stays the same.
    Shown s;
    s.alert = state.alert;
    s.corrText = ibdisp::correlationText (state.corrValue);
    s.corrInk = ibdisp::bandColour (ibdisp::bandFor (state.corrValue));
    s.widthText = ib::text::widthToText ((float) widthKnob.getValue());
    s.limiting = state.limiting;
    s.negLatched = state.negLatched;
    s.alarm = ibdisp::alarmWord (state.alert, state.negLatched);
    s.protect = ibdisp::protectWord (protectToggle.getToggleState(), state.limiting);
    s.bass = ibdisp::bassWord (bassMonoToggle.getToggleState(), bassHzKnob.getValue());
    s.output = ibdisp::outputWord (bypassToggle.getToggleState(), outputKnob.getValue());
    return s;
}

void IBContent::setState (const PanelState& s)
{
    // Stored first, since shownNow() reads the member and not the argument.
    state = s;
    const auto now = shownNow();
    const auto same = [] (const ibdisp::Word& a, const ibdisp::Word& b) { return a.text == b.text && a.ink == b.ink; };

    const auto bounds = getLocalBounds();
    const auto repaintClipped = [&] (juce::Rectangle<int> r) {
        if (const auto clipped = r.getIntersection (bounds); ! clipped.isEmpty())
            repaint (clipped);
    };

    if (now.alert != shown.alert)
    {
        repaintClipped (titleStrip());     // the title turns red
        repaintClipped (alertFrameArea()); // the frame round the eyes
    }
    if (now.alert != shown.alert || now.corrText != shown.corrText || now.corrInk != shown.corrInk)
        repaintClipped (corrTop()); // the box's title and the number
    // limiting counts in two places, this read-out and the protect box below. A change in
    // widthText alone repaints just this strip of 20 rows.
    if (now.widthText != shown.widthText || now.limiting != shown.limiting)
        repaintClipped (widthReadOut());
    if (! same (now.alarm, shown.alarm) || now.negLatched != shown.negLatched)
        repaintClipped (alarmBox);
    if (! same (now.protect, shown.protect) || now.limiting != shown.limiting)
        repaintClipped (protectBox);
    if (! same (now.bass, shown.bass))
        repaintClipped (bassBox);
    if (! same (now.output, shown.output))
        repaintClipped (outputBox);

    // Replaced only after all the comparisons, so the next call measures against what was last
    // sent for repainting.
    shown = now;
}
