/*
 * Paints one analysed file as a picture of fixed size and hands it to the PNG writer. drawPlot
 * takes its rectangles from plotLanes and paints in layers: fields, episode shading and silent
 * stretches first, then the traces, then the time grid and frames, so the order of the calls
 * decides what covers what. Values become rows through corrY and dbY, which both clamp, so no
 * reading leaves its lane. Traces put timeline column i at pixel i without scaling and fit the
 * lane only if the timeline holds plotColumns() columns; episodes and ticks are placed by time
 * over the duration instead.
 */
#include "Plot.h"

#include "Snapshot.h"
#include "editor/MeterMath.h"
#include "editor/Palette.h"

#include <cmath>

namespace qzcli
{
namespace
{
// Both the lane width in pixels and the number of timeline columns. With the margins a picture is
// 64 + 1200 + 24 = 1288 pixels wide.
constexpr int columnsPerPlot = 1200;
constexpr int leftMargin = 64, rightMargin = 24;
constexpr int titleHeight = 48, laneGap = 30, axisHeight = 34;
constexpr int corrHeight = 180, bandsHeight = 150, levelHeight = 110;
// The bottom of the level lane, and what toDb gives for zero. It has to stay negative: dbY divides
// by it to get a share of the lane's height.
constexpr float levelFloorDb = -60.0f;

const juce::Colour background { 0xff101216u };
const juce::Colour field { 0xff0b0c0fu };
const juce::Colour zeroLine { 0xff2a2d34u };
const juce::Colour lowBand { 0xffff9f43u };
const juce::Colour silence { 0xff1c1e23u };
const juce::Colour silenceHatch { 0xff3a3d45u };

// +1 and -1 sit a few pixels inside the lane, so a reading that stays there
// (a bass fully in or out of phase) is not lost in the lane's edge.
float corrY (const juce::Rectangle<float>& r, float v)
{
    constexpr float inset = 4.0f;
    // In the 180 pixel lane that starts at y = 48, +1 lands on row 52, 0 on 138 and -1 on 224.
    return r.getY() + inset + (1.0f - juce::jlimit (-1.0f, 1.0f, v)) * 0.5f * (r.getHeight() - 2.0f * inset);
}

float dbY (const juce::Rectangle<float>& r, float db)
{
    // 0 dB is the top edge and the floor the bottom one: -20 dB is 20/60, a third of the way down.
    // Levels above 0 dB stay on the top edge.
    return r.getY() + juce::jlimit (0.0f, 1.0f, db / levelFloorDb) * r.getHeight();
}

float toDb (double linear)
{
    // The logarithm of zero is minus infinity, so silence takes the floor. Quieter levels than the
    // floor pass through here and are clamped by dbY.
    return linear > 0.0 ? (float) (20.0 * std::log10 (linear)) : levelFloorDb;
}

void drawCaption (juce::Graphics& g, const juce::Rectangle<float>& lane, const juce::String& text)
{
    g.setColour (ibcol::dim);
    g.setFont (ibFont (13.0f, false));
    g.drawText (text, lane.reduced (8.0f, 4.0f), juce::Justification::topRight, false);
}

// A correlation field as the meter's history draws it: dark, with its lower
// half red, a zero line and the scale on the left.
void drawCorrelationField (juce::Graphics& g, const juce::Rectangle<float>& lane)
{
    g.setColour (field);
    g.fillRect (lane);
    g.setColour (ibcol::red.withAlpha ((juce::uint8) 0x1a));
    // withTop moves only the upper edge, so the tint runs from the zero row down to the lane's
    // bottom.
    g.fillRect (lane.withTop (corrY (lane, 0.0f)));
    g.setColour (zeroLine.withAlpha (0.5f));
    for (const float v : { -0.5f, 0.5f })
        g.fillRect (lane.getX(), corrY (lane, v), lane.getWidth(), 1.0f);
    g.setColour (zeroLine);
    g.fillRect (lane.getX(), corrY (lane, 0.0f), lane.getWidth(), 1.0f);

    g.setColour (ibcol::dim);
    g.setFont (ibFont (12.0f, false));
    for (const auto& [v, text] : { std::pair<float, const char*> { 1.0f, "+1" }, { 0.5f, "+0.5" }, { 0.0f, "0" }, { -0.5f, "-0.5" }, { -1.0f, "-1" } })
        g.drawText (text, juce::Rectangle<float> (0.0f, corrY (lane, v) - 7.0f, lane.getX() - 8.0f, 14.0f),
                    juce::Justification::centredRight, false);
}

// Calls f (i, column, before) for each column to draw, before being the one
// drawn last (nullptr at first); columns the file left empty (a short file)
// repeat the one before.
template <typename F>
void forEachShownColumn (const std::vector<TimelineColumn>& columns, F&& f)
{
    const TimelineColumn* last = nullptr;
    for (size_t i = 0; i < columns.size(); ++i)
    {
        // Empty columns before the first used one have nothing to repeat and are skipped, so f may
        // start at an i above 0.
        const auto* c = columns[i].used ? &columns[i] : last;
        if (c == nullptr)
            continue;
        // f has to run before last moves on, or before would be the column itself. For a repeated
        // column the two are the same object.
        f (i, *c, last);
        last = c;
    }
}

// Each column's range of a reading as a vertical stroke, at least a pixel
// tall; a column without signal has none.
template <typename Range, typename Ink>
void drawRanges (juce::Graphics& g, const std::vector<TimelineColumn>& columns, const juce::Rectangle<float>& lane,
                 Range range, Ink ink)
{
    forEachShownColumn (columns, [&] (size_t i, const TimelineColumn& c, const TimelineColumn* before) {
        const ReadingRange& own = range (c);
        if (! own.signal)
            return;
        auto lo = own.min, hi = own.max;
        // Kept before the stroke is stretched, so the colour comes from this column's own minimum
        // and not from its neighbour's.
        const auto ownLow = lo;
        // With 0.6 to 0.8 before and 0.2 to 0.3 here, hi rises to 0.6 and the stroke spans 0.2 to
        // 0.6, touching the earlier one. Ranges that already overlap stay as they are. After a
        // silent column nothing is joined, so no line crosses the gap.
        if (before != nullptr && range (*before).signal)
        {
            // Reach the column before, so a fast change reads as a line, not dots.
            lo = juce::jmin (lo, range (*before).max);
            hi = juce::jmax (hi, range (*before).min);
        }
        const float top = corrY (lane, hi), bottom = corrY (lane, lo);
        g.setColour (ink (ownLow));
        // The padding gives a steady reading, where top equals bottom, 1.5 pixels, which the
        // minimum then raises to 2.
        g.fillRect (lane.getX() + (float) i, top - 0.75f, 1.0f, juce::jmax (2.0f, bottom - top + 1.5f));
    });
}

// The first step that cuts the duration into at most 12 parts, so the table has to stay in
// ascending order. For 100 s, a step of 5 would give 20 parts and 10 gives 10, so 10 is taken.
// Durations above 86400 s get four hours.
double niceStep (double seconds)
{
    const double steps[] = { 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200 };
    for (const double s : steps)
        if (seconds / s <= 12.0)
            return s;
    return 14400.0;
}

// The step picks the form for the short scales, the time itself the rest: with a step of 5, 55
// reads "55 s" and 75 reads "1:15". From an hour up the hours come first, 3725 being "1:02:05".
juce::String tickText (double t, double step)
{
    if (step < 1.0)
        return juce::String (t, 1) + " s";
    if (step < 60.0 && t < 60.0)
        return juce::String ((int) std::lround (t)) + " s";
    const auto whole = (long long) std::llround (t);
    if (whole >= 3600)
        return juce::String (whole / 3600) + ":" + juce::String ((whole / 60) % 60).paddedLeft ('0', 2) + ":"
               + juce::String (whole % 60).paddedLeft ('0', 2);
    return juce::String (whole / 60) + ":" + juce::String (whole % 60).paddedLeft ('0', 2);
}
} // namespace

int plotColumns() noexcept
{
    return columnsPerPlot;
}

// From top to bottom the lanes cover rows 48 to 228, 258 to 408 and 438 to 548. drawPlot adds up
// the same constants for its height, so a lane added here needs its room there too.
PlotLanes plotLanes() noexcept
{
    const float x0 = (float) leftMargin, w = (float) columnsPerPlot;
    float y = (float) titleHeight;
    PlotLanes lanes;
    lanes.correlation = { x0, y, w, (float) corrHeight };
    y += corrHeight + laneGap;
    lanes.bands = { x0, y, w, (float) bandsHeight };
    y += bandsHeight + laneGap;
    lanes.level = { x0, y, w, (float) levelHeight };
    return lanes;
}

float correlationRow (const juce::Rectangle<float>& lane, float correlation) noexcept
{
    return corrY (lane, correlation);
}

juce::Image drawPlot (const Timeline& timeline, const FileReport& r, double below)
{
    const int width = leftMargin + columnsPerPlot + rightMargin;
    const int height = titleHeight + corrHeight + laneGap + bandsHeight + laneGap + levelHeight + axisHeight;
    juce::Image image (juce::Image::RGB, width, height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (background);

    const auto& columns = timeline.data();
    const float x0 = (float) leftMargin, w = (float) columnsPerPlot;
    const auto lanes = plotLanes();
    const auto corrLane = lanes.correlation, bandLane = lanes.bands, levelLane = lanes.level;

    // Title: the file, and the figures that decide its verdict.
    g.setColour (ibcol::txt);
    g.setFont (ibFont (17.0f, true));
    const auto name = r.shownName.isNotEmpty() ? r.shownName : r.inputPath;
    g.drawText (name, juce::Rectangle<float> (x0, 8.0f, w * 0.6f, 22.0f), juce::Justification::centredLeft, true);
    g.setFont (ibFont (13.0f, false));
    g.setColour (ibcol::dim);
    g.drawText (clockText (r.durationSeconds) + "  " + r.inputFormat,
                juce::Rectangle<float> (x0, 28.0f, w * 0.6f, 16.0f), juce::Justification::centredLeft, true);
    const auto& whole = r.whole();
    const bool bad = r.verdict() != "ok";
    // Red for any kind but information, whatever the verdict's text; yellow for an informative
    // verdict other than "ok"; the normal colour for "ok".
    g.setColour (r.verdictKind() != FindingKind::information ? ibcol::red : bad ? ibcol::yellow
                                                                                : ibcol::ice);
    g.setFont (ibFont (14.0f, true));
    g.drawText ((whole.hasSignal ? "correlation mean " + juce::String (whole.mean, 2) + ", min " + juce::String (whole.min, 2)
                                 : juce::String ("no signal"))
                    + "   " + juce::String ((int) whole.episodes.size()) + (whole.episodes.size() == 1 ? " episode" : " episodes")
                    + " below " + juce::String (below, 2) + "   " + r.verdict(),
                juce::Rectangle<float> (x0 + w * 0.4f, 8.0f, w * 0.6f, 22.0f), juce::Justification::centredRight, true);

    // Correlation, with the episodes shaded over it.
    drawCorrelationField (g, corrLane);
    drawCorrelationField (g, bandLane);
    // Keeps the divisions below defined for a file of no length.
    const double duration = juce::jmax (1.0e-9, r.durationSeconds);
    for (const auto& e : whole.episodes)
    {
        // An episode from 30 to 45 s in a file of 120 s runs from x = 64 + 300 to 64 + 450.
        const float a = x0 + (float) (e.start / duration) * w;
        const float b = x0 + (float) (e.end / duration) * w;
        g.setColour (ibcol::red.withAlpha ((juce::uint8) 0x38));
        // At least a pixel wide, or a short episode in a long file would vanish.
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (a, corrLane.getY(), juce::jmax (a + 1.0f, b), corrLane.getBottom()));
        g.setColour (ibcol::red);
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (a, corrLane.getBottom() - 4.0f, juce::jmax (a + 1.0f, b), corrLane.getBottom()));
    }
    // A threshold of 0 would fall on the zero line, which is there already.
    if (below != 0.0)
    {
        g.setColour (ibcol::yellow.withAlpha (0.6f));
        const float ty = corrY (corrLane, (float) below);
        for (float x = corrLane.getX(); x < corrLane.getRight(); x += 8.0f)
            g.fillRect (x, ty, 4.0f, 1.0f);
    }
    // Stretches without signal have no correlation: hatched grey, no trace.
    forEachShownColumn (columns, [&] (size_t i, const TimelineColumn& c, const TimelineColumn*) {
        // The overall correlation decides for both lanes. The grey is opaque and hides the field,
        // shading and threshold in this column, so this pass has to come after those and before
        // the traces.
        if (c.corr.signal)
            return;
        for (const auto* lane : { &corrLane, &bandLane })
        {
            g.setColour (silence);
            g.fillRect (lane->getX() + (float) i, lane->getY(), 1.0f, lane->getHeight());
            g.setColour (silenceHatch);
            // Starting one row lower in each next column turns the dots into diagonals, repeating
            // every 8 pixels.
            for (float y = lane->getY() + (float) (i % 8); y < lane->getBottom(); y += 8.0f)
                g.fillRect (lane->getX() + (float) i, y, 1.0f, 1.0f);
        }
    });
    // The first function picks the reading to draw, the second colours a stroke by its lowest
    // value, so a brief dip shows in its colour.
    drawRanges (
        g, columns, corrLane, [] (const TimelineColumn& c) -> const ReadingRange& { return c.corr; },
        [] (float lo) { return ibdisp::bandColour (ibdisp::bandFor (lo)); });
    drawCaption (g, corrLane, "correlation");

    // The bands: above the crossover behind, below it in front.
    drawRanges (
        g, columns, bandLane, [] (const TimelineColumn& c) -> const ReadingRange& { return c.high; },
        [] (float) { return ibcol::ice.withAlpha (0.75f); });
    drawRanges (
        g, columns, bandLane, [] (const TimelineColumn& c) -> const ReadingRange& { return c.low; },
        [] (float) { return lowBand.withAlpha (0.85f); });
    const auto hz = juce::String (r.crossoverHz, 0) + " Hz";
    g.setFont (ibFont (13.0f, false));
    g.setColour (lowBand);
    // Both captions are aligned right; trimming 110 pixels here leaves room for the other one
    // beside it.
    g.drawText ("below " + hz, bandLane.reduced (8.0f, 4.0f).withTrimmedRight (110.0f), juce::Justification::topRight, false);
    g.setColour (ibcol::ice);
    g.drawText ("above " + hz, bandLane.reduced (8.0f, 4.0f), juce::Justification::topRight, false);

    // Level: RMS filled, peak as a line above it.
    g.setColour (field);
    g.fillRect (levelLane);
    g.setColour (ibcol::dim);
    g.setFont (ibFont (12.0f, false));
    for (const float db : { 0.0f, -20.0f, -40.0f, -60.0f })
    {
        g.setColour (zeroLine);
        g.fillRect (levelLane.getX(), dbY (levelLane, db), levelLane.getWidth(), 1.0f);
        g.setColour (ibcol::dim);
        g.drawText (juce::String ((int) db) + " dB", juce::Rectangle<float> (0.0f, dbY (levelLane, db) - 7.0f, x0 - 8.0f, 14.0f),
                    juce::Justification::centredRight, false);
    }
    forEachShownColumn (columns, [&] (size_t i, const TimelineColumn& c, const TimelineColumn*) {
        const float x = x0 + (float) i;
        // The mean of the squares is taken over the column's own count. A count of 0 gives the
        // floor, so the bar has no height.
        const float rmsY = dbY (levelLane, toDb (c.count > 0 ? std::sqrt (c.sumSquares / (double) c.count) : 0.0));
        const float peakY = dbY (levelLane, toDb (c.peak));
        g.setColour (ibcol::ice2.withAlpha (0.8f));
        g.fillRect (x, rmsY, 1.0f, levelLane.getBottom() - rmsY);
        g.setColour (ibcol::ice);
        g.fillRect (x, peakY, 1.0f, 1.5f);
    });
    drawCaption (g, levelLane, "level: peak and RMS");

    // Time axis under the lanes.
    const double step = niceStep (r.durationSeconds);
    g.setFont (ibFont (12.0f, false));
    // Adding a step such as 0.1 again and again drifts slightly; the small allowance keeps a tick
    // that falls on the very end. A file of no length still gets its tick at 0.
    for (double t = 0.0; t <= r.durationSeconds + 1.0e-9; t += step)
    {
        const float x = x0 + (float) (t / duration) * w;
        g.setColour (zeroLine);
        for (const auto* lane : { &corrLane, &bandLane, &levelLane })
            g.fillRect (x, lane->getY(), 1.0f, lane->getHeight());
        g.setColour (ibcol::dim);
        g.drawText (tickText (t, step), juce::Rectangle<float> (x - 40.0f, levelLane.getBottom() + 6.0f, 80.0f, 16.0f),
                    juce::Justification::centred, false);
    }
    // Frames go on last, so that neither traces nor grid lines cut into them.
    g.setColour (ibcol::edge);
    for (const auto* lane : { &corrLane, &bandLane, &levelLane })
        g.drawRect (*lane, 1.0f);
    return image;
}

bool writePlot (const Timeline& timeline, const FileReport& report, double below, const juce::File& file,
                juce::String& error)
{
    return writePng (drawPlot (timeline, report, below), file, error);
}
} // namespace qzcli
