#include "editor/DisplayRefresh.h"

#include "PluginProcessor.h"
#include "editor/IBLookAndFeel.h"
#include "editor/MeterMath.h"
#include "editor/Palette.h"
#include "sound/GuardTrace.h"

namespace ibdisp
{
DisplayFlags displayFlags (float correlation, bool signalPresent, bool latch,
                           bool protectOn, bool limitingActive) noexcept
{
    DisplayFlags f;
    f.alert = correlation < 0.0f && signalPresent;
    f.negLatched = latch;
    f.limiting = protectOn && limitingActive;
    return f;
}

float eyesWidthTarget (bool bypassOn, float effectiveWidth) noexcept
{
    return bypassOn ? 1.0f : effectiveWidth;
}
} // namespace ibdisp

namespace
{
// Sets a knob's arc colour; repaints the knob only when it changes.
void setArc (juce::Slider& knob, juce::Colour colour)
{
    const juce::var value ((int) colour.getARGB());
    auto& properties = knob.getProperties();
    if (const auto* current = properties.getVarPointer (IBLookAndFeel::arcProperty); current != nullptr && *current == value)
        return;
    properties.set (IBLookAndFeel::arcProperty, value);
    knob.repaint();
}
} // namespace

DisplayRefresh::DisplayRefresh (ImbraProcessor& processor, Displays displays) noexcept
    : proc (processor), shown (displays)
{
}

PanelState DisplayRefresh::tick (Switches switches)
{
    const auto& feed = proc.getFeed();
    const ib::AnalysisSnapshot published = feed.read();
    const float c = published.correlation;
    const auto shownFlags = ibdisp::displayFlags (c, published.signalPresent, published.negativeLatch,
                                                  switches.protect, published.limitingActive);

    // The meter: the raw reading and its history, and beside it how far the
    // guard held the applied width below the set one in the same block.
    meterScratch = shown.meter.getState();
    meterScratch.value = c;
    ibdisp::pushHistory (meterScratch.history, c);
    meterScratch.guardShown = switches.protect;
    ibdisp::pushHistory (meterScratch.guard,
                         ib::guardHold (published.effectiveWidth, published.setWidth, published.guarding, false));
    shown.meter.setState (meterScratch);

    // The goniometer: the newest points, oldest first.
    scopeScratch.alert = shownFlags.alert;
    scopeScratch.points.resize ((size_t) ib::AnalysisFeed::scopeReadMax);
    const int n = feed.readScope (scopeScratch.points.data(), ib::AnalysisFeed::scopeReadMax);
    scopeScratch.points.resize ((size_t) n);
    shown.gonio.setState (scopeScratch);

    // The eyes: the clock, the smoothed width and redness, the blink counter.
    auto e = shown.eyes.getState();
    const float widthGoal = ibdisp::eyesWidthTarget (switches.bypass, published.effectiveWidth);
    e.clock += ibdisp::tickSeconds;
    e.widthLevel = ibdisp::smoothTowards (e.widthLevel, widthGoal, ibdisp::eyesWidthCoeff);
    e.redLevel = ibdisp::smoothTowards (e.redLevel, shownFlags.alert ? 1.0f : 0.0f, ibdisp::eyesRedCoeff);
    e.alert = shownFlags.alert;
    e.tick = ibdisp::nextTick (e.tick);
    shown.eyes.setState (e);

    setArc (shown.widthKnob, shownFlags.limiting ? ibcol::yellow : ibcol::ice);
    setArc (shown.bassHzKnob, switches.bassMono ? ibcol::ice : juce::Colour (ibdisp::bassArcOff));
    setArc (shown.outputKnob, ibcol::ice);

    // What is heard: a state, a preset or a program puts it back to ST.
    shown.listenSelector.setMode (proc.getListenMode());

    // A program change made by the host shows in the box, without calling back.
    const int program = proc.getCurrentProgram();
    if (program != lastProgram)
    {
        lastProgram = program;
        shown.programBox.setSelectedId (program + 1, juce::dontSendNotification);
    }

    return { c, shownFlags.alert, shownFlags.negLatched, shownFlags.limiting };
}
