#include "editor/KnobMath.h"

#include <algorithm>
#include <cmath>

namespace ibdisp
{
namespace
{
constexpr float margin = 3.0f;

// The path's own step along an arc (Path::addCentredArc adds a vertex every
// 0.05 radians), doubled: the vertex before the last shared one keeps its join.
constexpr float arcVertexReach = 2.0f * 0.05f;

juce::Point<float> onCircle (const KnobGeometry& k, float r, float angle) noexcept
{
    return { k.cx + r * std::sin (angle), k.cy - r * std::cos (angle) };
}

// The bounds of points as they come (a point alone has no size, which
// juce::Rectangle's union would pass over).
struct Bounds
{
    float left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;

    void take (juce::Point<float> p) noexcept
    {
        left = any ? std::min (left, p.x) : p.x;
        top = any ? std::min (top, p.y) : p.y;
        right = any ? std::max (right, p.x) : p.x;
        bottom = any ? std::max (bottom, p.y) : p.y;
        any = true;
    }

    juce::Rectangle<int> expanded (float by) const noexcept
    {
        return juce::Rectangle<float>::leftTopRightBottom (left - by, top - by, right + by, bottom + by).getSmallestIntegerContainer();
    }
};

// The arc of radius r from angle a0 to a1 (a0 <= a1), with its extremes
// where it crosses an axis.
Bounds arcBounds (const KnobGeometry& k, float r, float a0, float a1) noexcept
{
    Bounds b;
    b.take (onCircle (k, r, a0));
    b.take (onCircle (k, r, a1));
    const float quarter = juce::MathConstants<float>::halfPi;
    for (float a = std::ceil (a0 / quarter) * quarter; a < a1; a += quarter)
        b.take (onCircle (k, r, a));
    return b;
}
} // namespace

KnobGeometry knobGeometry (int x, int y, int width, int height) noexcept
{
    const juce::Rectangle<float> area ((float) x + 4.0f, (float) y + 4.0f, (float) std::max (0, width - 8),
                                       (float) std::max (0, height - 8));
    KnobGeometry k;
    k.cx = area.getCentreX();
    k.cy = area.getCentreY();
    k.R = std::min (area.getWidth(), area.getHeight()) / 2.0f;
    k.L = 0.13f * k.R;
    k.A = k.R - k.L / 2.0f;
    k.K = 0.7f * k.R;
    k.P = std::max (0.07f * k.R, 3.0f);
    return k;
}

float knobAngle (float sliderPos, float startAngle, float endAngle) noexcept
{
    return startAngle + sliderPos * (endAngle - startAngle);
}

float knobArcEnd (float theta, float startAngle) noexcept { return std::max (theta, startAngle + 0.001f); }

float knobStrokeWidth (const KnobGeometry& k, int glow) noexcept { return k.L * (1.0f + 0.6f * (float) glow); }

KnobChange knobChange (const KnobGeometry& k, float startAngle, float fromTheta, float toTheta) noexcept
{
    const float e0 = knobArcEnd (fromTheta, startAngle), e1 = knobArcEnd (toTheta, startAngle);
    const float a0 = std::max (startAngle, std::min (e0, e1) - arcVertexReach), a1 = std::max (e0, e1);
    const float reach = knobStrokeWidth (k, knobGlowStrokes) / 2.0f + margin;

    const auto pointer = [&k] (float theta) {
        // The pointer's corners, turned about the centre.
        const float c = std::cos (theta), s = std::sin (theta);
        Bounds b;
        for (const float px : { -k.P / 2.0f, k.P / 2.0f })
            for (const float py : { -0.92f * k.K, -0.42f * k.K })
                b.take ({ k.cx + px * c - py * s, k.cy + px * s + py * c });
        return b.expanded (margin);
    };
    return { arcBounds (k, k.A, a0, a1).expanded (reach), pointer (fromTheta), pointer (toTheta) };
}
} // namespace ibdisp
