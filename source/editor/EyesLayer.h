#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

#include "editor/EyesMath.h"
#include "render/DevicePicture.h"
#include "render/JuceRendererAdapter.h"

// What the eyes show: written by the panel's refresh tick.
struct EyesState
{
    float clock = 0.0f;      // animation time, 1/30 s per tick
    float widthLevel = 1.0f; // smoothed width: 0 mono, 1 unchanged, up to 3
    float redLevel = 0.0f;   // smoothed alert level, 0 ... 1
    bool alert = false;
    int tick = 0; // 0 ... 29, for the banner's blink

    bool operator== (const EyesState& o) const noexcept
    {
        return clock == o.clock && widthLevel == o.widthLevel && redLevel == o.redLevel && alert == o.alert
               && tick == o.tick;
    }
    bool operator!= (const EyesState& o) const noexcept { return ! operator== (o); }
};

// The four pictures of the eyes: half closed and open, blue and red.
struct EyeArt
{
    juce::Image half, open, halfRed, openRed;

    // The embedded artwork, decoded once and shared by every window.
    static EyeArt embedded();
};

// The eyes' picture, kept at the device's resolution: the eyes with the
// glow over them, over black (redrawn where the eyes were and are when
// their places or their opening change, whole when the size, the scale or
// their colour does), and the frame, on which a tick draws only the 34 wave
// lines beneath the eyes, straight into the pixels.
class EyesLayer
{
public:
    explicit EyesLayer (EyeArt);

    // The frame for this state at this size (component pixels) and device
    // scale, brought up to date where it is out of date.
    const DevicePicture& frameFor (const EyesState&, int width, int height, float scale);

    // The panel's outline: its bounds with rounded corners.
    static juce::Path roundedBounds (float w, float h);

private:
    struct LayerKey
    {
        float scale = 0.0f;
        int width = 0, height = 0;
        int leftX = 0, rightX = 0; // destination x of the two halves
        int opening = -1;          // the open layer's opacity, 0 ... 255; -1 none
        bool red = false;

        bool operator== (const LayerKey& o) const noexcept
        {
            return scale == o.scale && width == o.width && height == o.height && leftX == o.leftX
                   && rightX == o.rightX && opening == o.opening && red == o.red;
        }
    };

    // Per device row of the layer, the columns [from, to) where a half of
    // the eyes may have drawn.
    struct Span
    {
        int from = 0, to = 0;
    };
    using Spans = std::vector<Span>;

    LayerKey layerKeyFor (const EyesState&, int width, int height, float scale) const noexcept;
    void buildLayer (const LayerKey&, const EyesState&);
    void paintEyes (const LayerKey&, const EyesState&, bool whole);
    void drawHalf (juce::Graphics&, const juce::Image&, int half, juce::Rectangle<int> dest, bool kept);
    bool paintGlow (const LayerKey&);
    void overBlack (int y, int from, int to) noexcept;
    void splitOverBlack (const LayerKey&, bool whole);
    void buildFrame (const EyesState&, int width, int height);

    EyeArt art;

    DevicePicture layer; // the eyes, premultiplied, over transparency
    DevicePicture base;  // the eyes with the glow over them, over black
    DevicePicture glow;  // the glow alone, on the layer's device grid
    bool glowRed = false;
    std::vector<int> glowFrom, glowTo;   // per glow row, the columns it covers
    juce::Image layerAlpha;              // base's alpha alone
    juce::AffineTransform canvasToLayer; // canvas units to the layer's pixels
    Spans drawn[2], drawnBefore[2];      // per half, where it drew this time and the time before
    ibui::ResampledRows rows[2];         // per half, the art's rows resampled down its columns
    struct KeptRuns
    {
        juce::ImagePixelData::Ptr source; // the art they were scanned from
        std::vector<ibdisp::InkRun> runs;
        bool valid = false;
    };
    KeptRuns inkRuns[2]; // per half, the art's inked columns
    // The pictures' pixels while splitOverBlack runs.
    const juce::Image::BitmapData *layerData = nullptr, *baseData = nullptr, *alphaData = nullptr, *glowData = nullptr;
    std::vector<int> hiddenTop, hiddenEnd; // per device column, the rows where the layer is opaque
    std::vector<int> inkTop, inkEnd;       // and the rows beyond which it is clear
    DevicePicture frame;                   // the whole picture
    LayerKey layerKey;
    EyesState frameState;
    bool frameValid = false;

    juce::Image layerScratch;     // the two eye layers flattened
    int layerScratchOpening = -1; // at this opening and colour
    bool layerScratchRed = false, layerScratchValid = false;
    juce::Path clipScratch;
    std::vector<float> heights;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EyesLayer)
};
