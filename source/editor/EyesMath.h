#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

// The eyes panel's arithmetic, on its 1632 x 460 canvas.
namespace ibdisp
{
constexpr float eyesCanvasW = 1632.0f;
constexpr float eyesCanvasH = 460.0f;
constexpr int waveLines = 34;
constexpr int wavePoints = 205; // x = 0, 8, ... 1632

struct EyesShape
{
    float lo = 1;     // opening: width limited to 0 ... 1
    float hi = 0;     // width beyond unchanged, 0 ... 2
    float d = 143.5f; // half distance of the eyes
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

// The same in two steps: the scan of the half's source rows, four at a
// time, for the columns that carry alpha (the picture's part, kept while the
// picture is), then those runs placed in dest.
constexpr int inkBandRows = 4;
struct InkRun
{
    int top = 0, first = 0, last = 0; // first source row of the band; its first and last inked column
};
std::vector<InkRun> eyeInkRuns (const juce::Image& image, int srcX);
juce::RectangleList<int> eyeInkBands (const std::vector<InkRun>& runs, juce::Rectangle<int> dest);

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

// "⚠  P H A S E   A L E R T", as the product spells it.
juce::String bannerText();
} // namespace ibdisp
