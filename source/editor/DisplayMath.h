#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstddef>
#include <vector>

#include "PluginProcessor.h"

// The arithmetic behind the window's pictures, kept apart from the painting so
// it can be checked without rendering. Coordinates are those of the component
// (or canvas) that draws them.
namespace ibdisp
{
//==============================================================================
// Correlation bands: the number, the meter's segments and its history line
// all colour a correlation the same way.
enum class Band
{
    red,    // below 0
    yellow, // 0 up to (not including) 0.3
    ice     // 0.3 and above; also a NaN
};

Band bandFor (float correlation) noexcept;

// The inks the panel's read-outs and status words use.
enum class Ink
{
    txt,
    ice,
    yellow,
    red
};

struct Word
{
    juce::String text;
    Ink ink;
};

juce::Colour bandColour (Band) noexcept;
juce::Colour inkColour (Ink) noexcept;

//==============================================================================
// Panel read-outs.
// v with a fixed number of decimals (1 or 2), rounded half away from zero.
juce::String fixedText (double v, int decimals);
juce::String correlationText (float correlation);      // "+0.30", "-0.00", "+1.00"
juce::String widthText (double widthFactor);            // "100 %"
Word bassWord (bool monoOn, double crossoverHz);        // "120 Hz" or "spento"
Word outputWord (bool bypassOn, double gainDb);         // "-3.5 dB" or "BYPASS"
Word alarmWord (bool alert, bool latched);              // "CONTROFASE!", "rilevata", "nessuna"
Word protectWord (bool protectOn, bool limiting);       // "sta limitando", "attiva", "spenta"

// Text of the title, subtitle and banner, as the product spells them.
juce::String titleText();
juce::String subtitleText();
juce::String bannerText();

// The alert frame's four glow outlines around the eyes, outermost first.
juce::Rectangle<float> alertGlowRect (juce::Rectangle<float> eyes, int ring) noexcept;

//==============================================================================
// The panel's background: a vertical gradient from the top colour at y = 0
// to the bottom colour at y = 660.
constexpr juce::uint32 backgroundTop = 0xff1a1c21;
constexpr juce::uint32 backgroundBottom = 0xff101114;
constexpr float backgroundHeight = 660.0f;

// The background gradient as solid bands, in canvas units. The software
// renderer gives each device row of a vertical gradient one colour from a
// table of at most 256 entries; the bands are the runs of rows that share a
// colour, indexed the way the renderer indexes its table, for deviceScale
// device pixels per canvas pixel. Filled top to bottom with plain colour they
// give the gradient's pixels for a fraction of the cost of the per-pixel
// gradient blend. Each band reaches two device rows into the next, so a row
// that a fractional offset splits between two bands is still covered in full,
// by a blend of the two within two levels of the gradient. Returns the number
// of bands written, at most maxBackgroundBands.
struct BackgroundBand
{
    float top = 0, bottom = 0;
    juce::Colour colour;
};

constexpr int maxBackgroundBands = 256;
int backgroundBands (float deviceScale, BackgroundBand* bands) noexcept;

//==============================================================================
// Correlation meter.
constexpr int meterSegments = 40;
constexpr int historyLength = 400;

// Marks a correlation that names no segment (NaN).
constexpr int noSegment = -1000000;

struct MeterLayout
{
    float w = 0, h = 0;
    float barH = 0;    // segment bar height
    float sw = 0;      // segment width
    float gy = 0;      // top of the history graph
    float gh = 0;      // its height
    float midY = 0;    // its centre line

    juce::Rectangle<float> segment (int i) const noexcept;
    juce::Rectangle<float> glow (int i) const noexcept;
    juce::Rectangle<float> graph() const noexcept;
    // Point of history reading i on the graph (x fixed per index).
    juce::Point<float> historyPoint (int i, float reading) const noexcept;
};

MeterLayout meterLayout (float w, float h) noexcept;

// The segment that stands for the correlation (ties to even: 0 gives 20).
int currentSegment (float correlation) noexcept;
// Lit segments run from the bar's centre (19.5) to the current one.
bool segmentLit (int i, int current) noexcept;
// The colour band of segment i by its own position.
Band segmentBand (int i) noexcept;

// Appends a reading and keeps the newest historyLength, oldest first.
void pushHistory (std::vector<float>& history, float reading);

//==============================================================================
// Goniometer.
struct GonioFrame
{
    float s = 0, ox = 0, oy = 0, r = 0, cx = 0, cy = 0, d = 0;
};

GonioFrame gonioFrame (float w, float h) noexcept;

// RMS distance of the point cloud from the centre, summed in double.
double scopeRms (const ScopePoint* points, std::size_t n) noexcept;

// Below this level the scope shows only its disc, grid and labels.
constexpr double silentRms = 0.00001;

// Gain that puts the cloud's RMS distance at a third of the radius.
float gonioGain (float radius, double rms) noexcept;

// Top-left corner of the 1.6-px dot of one point: mid up, side to the left.
juce::Point<float> gonioDot (ScopePoint p, float gain, const GonioFrame& f) noexcept;

//==============================================================================
// Eyes panel, on its 1632 x 460 canvas.
constexpr float eyesCanvasW = 1632.0f;
constexpr float eyesCanvasH = 460.0f;
constexpr int waveLines = 34;
constexpr int wavePoints = 205; // x = 0, 8, ... 1632

struct EyesShape
{
    float lo = 1;      // opening: width limited to 0 ... 1
    float hi = 0;      // width beyond unchanged, 0 ... 2
    float d = 143.5f;  // half distance of the eyes
    float xL = 672.5f, xR = 959.5f;
    float spread = 0.4f;
    float amp = 52.0f; // wave amplitude
};

EyesShape eyesShape (float widthLevel) noexcept;

// The two bells centred on the eyes.
double eyesBell (double x, const EyesShape& s) noexcept;

// Height of wave line i at canvas x, straight from the formula.
double waveY (int line, double x, double clock, double redLevel, const EyesShape& s) noexcept;

// All 34 x 205 heights at once, line by line: the same values as waveY, but
// each sine, bell and tanh that does not depend on the line is taken once per
// x, and the line-dependent phases by angle addition.
void waveField (double clock, double redLevel, const EyesShape& s, float* ys) noexcept;

juce::Colour waveColour (int line, float redLevel) noexcept;

// Destination rectangles of the two image halves (x rounded half away from zero).
juce::Rectangle<int> leftEyeDest (const EyesShape& s) noexcept;
juce::Rectangle<int> rightEyeDest (const EyesShape& s) noexcept;

// Where the half image starting at source column srcX (320 x 230 source
// pixels, drawn into dest) carries any alpha: bands of a few source rows, in
// dest units, with a margin for the bilinear taps and a device pixel at the
// smallest window scale. Clipping the drawing to them leaves the picture as
// it is (fully transparent taps blend to nothing) and spares the resampler
// the empty margins of the artwork.
juce::RectangleList<int> eyeInkBands (const juce::Image& image, int srcX, juce::Rectangle<int> dest);

// The same bands as one outline, into out (cleared first, its storage
// kept). Under a curved clip the renderer intersects one path far faster
// than a list of rectangles; the bands' rims lie where the half is
// transparent, so their soft edges change nothing but the resampler's span
// steps.
void eyeInkOutline (const juce::Image& image, int srcX, juce::Rectangle<int> dest, juce::Path& out);

// The open layer drawn at the given opacity over the base layer, into
// scratch (made ARGB at the base's size if it is not). Drawing the result
// once gives the two layers' picture up to the rounding of the blends.
// False, leaving scratch alone, when the layers differ in size.
bool flattenEyeLayers (const juce::Image& base, const juce::Image& open, float openOpacity, juce::Image& scratch);

// The glow: a radial gradient of radius 220 round the canvas centre, to be
// seen in the square around that circle. Beyond the radius the gradient is
// transparent and it fades to nothing before, so filling a slightly wider
// disc gives the square's pixels; the disc's soft rim lies where the
// gradient is clear even at the smallest window scale.
constexpr float glowRadius = 220.0f;
juce::Rectangle<float> glowSquare() noexcept;
juce::Rectangle<float> glowDisc() noexcept;

// The eye images and the glow switch to red past half the alert level.
bool eyesRed (float redLevel) noexcept;
// The open layer is drawn only when it would be visible.
bool openLayerShown (const EyesShape& s) noexcept;
// The banner blinks: 18 ticks on, 12 off.
bool bannerShown (bool alert, int tick) noexcept;
juce::Rectangle<float> bannerRect (float w, float h) noexcept;

//==============================================================================
// The refresh tick's own arithmetic.
struct DisplayFlags
{
    bool alert = false;
    bool negLatched = false;
    bool limiting = false;
};

DisplayFlags displayFlags (float correlation, bool signalPresent, bool latch,
                           bool protectOn, bool limitingActive) noexcept;

constexpr float eyesWidthCoeff = 0.22f;
constexpr float eyesRedCoeff = 0.25f;
constexpr float tickSeconds = 1.0f / 30.0f;

inline float smoothTowards (float level, float goal, float coeff) noexcept
{
    return level + (goal - level) * coeff;
}

inline int nextTick (int tick) noexcept { return (tick + 1) % 30; }

float eyesWidthTarget (bool bypassOn, float effectiveWidth) noexcept;

// Grey of the bass knob's arc while bass mono is off.
constexpr juce::uint32 bassArcOff = 0xff555a63;
} // namespace ibdisp
