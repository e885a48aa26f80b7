#include "editor/IBContent.h"

#include "editor/DisplayRefresh.h"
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

void IBContent::timerCallback()
{
    // 1-4. What the processor published, and the panel's flags.
    const auto& feed = proc.getFeed();
    const ib::AnalysisSnapshot published = feed.read();
    const float c = published.correlation;
    const auto shownFlags = ibdisp::displayFlags (c, published.signalPresent, published.negativeLatch,
                                                  protectToggle.getToggleState(), published.limitingActive);

    // 5. Meter: the raw reading and its history, and beside it how far the
    // guard holds the applied width below the one set.
    meterScratch = meter.getState();
    meterScratch.value = c;
    ibdisp::pushHistory (meterScratch.history, c);
    const bool protectOn = protectToggle.getToggleState();
    meterScratch.guardShown = protectOn;
    ibdisp::pushHistory (meterScratch.guard, ib::guardHold (published.effectiveWidth, (float) widthKnob.getValue(),
                                                             protectOn, bypassToggle.getToggleState()));
    meter.setState (meterScratch);

    // 6. Goniometer: the newest points, oldest first.
    scopeScratch.alert = shownFlags.alert;
    scopeScratch.points.resize ((size_t) ib::AnalysisFeed::scopeReadMax);
    const int n = feed.readScope (scopeScratch.points.data(), ib::AnalysisFeed::scopeReadMax);
    scopeScratch.points.resize ((size_t) n);
    gonio.setState (scopeScratch);

    // 7. Eyes: the clock, the smoothed width and redness, the blink counter.
    auto e = eyes.getState();
    const float widthGoal = ibdisp::eyesWidthTarget (bypassToggle.getToggleState(), published.effectiveWidth);
    e.clock += ibdisp::tickSeconds;
    e.widthLevel = ibdisp::smoothTowards (e.widthLevel, widthGoal, ibdisp::eyesWidthCoeff);
    e.redLevel = ibdisp::smoothTowards (e.redLevel, shownFlags.alert ? 1.0f : 0.0f, ibdisp::eyesRedCoeff);
    e.alert = shownFlags.alert;
    e.tick = ibdisp::nextTick (e.tick);
    eyes.setState (e);

    // 8. Knob arcs.
    setArc (widthKnob, shownFlags.limiting ? ibcol::yellow : ibcol::ice);
    setArc (bassHzKnob, bassMonoToggle.getToggleState() ? ibcol::ice : juce::Colour (ibdisp::bassArcOff));
    setArc (outputKnob, ibcol::ice);

    // What is heard: a state, a preset or a program puts it back to ST.
    listenSelector.setMode (proc.getListenMode());

    // 9. Mirror a program change made by the host, without calling back.
    const int program = proc.getCurrentProgram();
    if (program != lastProgram)
    {
        lastProgram = program;
        programBox.setSelectedId (program + 1, juce::dontSendNotification);
    }

    // 10. The panel's own read-outs, repainted where they change.
    setState ({ c, shownFlags.alert, shownFlags.negLatched, shownFlags.limiting });
}
