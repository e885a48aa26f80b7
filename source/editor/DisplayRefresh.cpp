#include "editor/IBContent.h"

#include "editor/DisplayMath.h"
#include "editor/IBLookAndFeel.h"
#include "editor/Palette.h"

namespace
{
void setArc (juce::Slider& knob, juce::Colour colour)
{
    knob.getProperties().set (IBLookAndFeel::arcProperty, (int) colour.getARGB());
}
} // namespace

void IBContent::timerCallback()
{
    // 1-4. What the processor published, and the panel's flags.
    const auto& feed = proc.getFeed();
    const ib::AnalysisSnapshot published = feed.read();
    const float c = published.correlation;
    corrValue = c;
    const auto shown = ibdisp::displayFlags (c, published.signalPresent, published.negativeLatch,
                                             protectToggle.getToggleState(), published.limitingActive);
    alert = shown.alert;
    negLatched = shown.negLatched;
    limiting = shown.limiting;

    // 5. Meter: the raw reading and its history.
    meter.value = c;
    ibdisp::pushHistory (meter.history, c);
    meter.repaint();

    // 6. Goniometer: the newest points, oldest first.
    gonio.alert = alert;
    gonio.points.resize ((size_t) ib::AnalysisFeed::scopeReadMax);
    const int n = feed.readScope (gonio.points.data(), ib::AnalysisFeed::scopeReadMax);
    gonio.points.resize ((size_t) n);
    gonio.repaint();

    // 7. Eyes: the clock, the smoothed width and redness, the blink counter.
    const float widthGoal = ibdisp::eyesWidthTarget (bypassToggle.getToggleState(), published.effectiveWidth);
    const float redGoal = alert ? 1.0f : 0.0f;
    eyes.clock += ibdisp::tickSeconds;
    eyes.widthLevel = ibdisp::smoothTowards (eyes.widthLevel, widthGoal, ibdisp::eyesWidthCoeff);
    eyes.redLevel = ibdisp::smoothTowards (eyes.redLevel, redGoal, ibdisp::eyesRedCoeff);
    eyes.alert = alert;
    eyes.tick = ibdisp::nextTick (eyes.tick);
    eyes.repaint();

    // 8. Knob arcs.
    setArc (widthKnob, limiting ? ibcol::yellow : ibcol::ice);
    setArc (bassHzKnob, bassMonoToggle.getToggleState() ? ibcol::ice : juce::Colour (ibdisp::bassArcOff));
    setArc (outputKnob, ibcol::ice);
    widthKnob.repaint();
    bassHzKnob.repaint();

    // 9. Mirror a program change made by the host, without calling back.
    const int program = proc.getCurrentProgram();
    if (program != lastProgram)
    {
        lastProgram = program;
        programBox.setSelectedId (program + 1, juce::dontSendNotification);
    }

    // 10. The panel's own regions that can change.
    const auto bounds = getLocalBounds();
    const juce::Rectangle<int> regions[] = {
        { 0, 0, getWidth(), 60 },
        widthBox,
        { corrBox.getX(), corrBox.getY(), corrBox.getWidth(), 44 },
        alarmBox,
        protectBox,
        bassBox,
        outputBox,
        eyesArea.expanded (14),
    };
    for (const auto& r : regions)
        if (const auto clipped = r.getIntersection (bounds); ! clipped.isEmpty())
            repaint (clipped);
}
