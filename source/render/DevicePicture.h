#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>

#include "render/WindowContext.h"

// A picture of part of a component, kept at the device's resolution so that
// it goes back on screen pixel for pixel: where the component lies on whole
// device pixels (100 %, 200 %), JUCE copies it without resampling.
class DevicePicture
{
public:
    // Makes room for `area` (component units) at `scale` device pixels per
    // unit. True when the geometry changed: the picture must be drawn anew.
    bool prepare (juce::Rectangle<float> area, float scale, juce::Image::PixelFormat format)
    {
        const auto device = (area * scale).getSmallestIntegerContainer();
        if (image.isValid() && scale == deviceScale && device == deviceArea && image.getFormat() == format)
            return false;

        deviceScale = scale;
        deviceArea = device;
        if (! image.isValid() || image.getFormat() != format || image.getWidth() != device.getWidth()
            || image.getHeight() != device.getHeight())
            image = juce::Image (format, std::max (1, device.getWidth()), std::max (1, device.getHeight()),
                                 format == juce::Image::ARGB, juce::SoftwareImageType());
        return true;
    }

    // Component units to the picture's pixels.
    juce::AffineTransform toPixels() const noexcept
    {
        return juce::AffineTransform::scale (deviceScale).translated ((float) -deviceArea.getX(), (float) -deviceArea.getY());
    }

    // Draws on the picture in component units.
    template <typename Paint>
    void paint (Paint&& paintFn)
    {
        juce::Graphics g (image);
        g.addTransform (toPixels());
        paintFn (g);
    }

    // Puts the picture back where it belongs, in the component's graphics:
    // copied row by row into the window's image where the window's context
    // can, else drawn by the renderer, to the same pixels.
    void draw (juce::Graphics& g) const
    {
        if (! image.isValid())
            return;
        const auto back = toPixels().inverted();
        if (auto* window = ibui::WindowContext::of (g); window != nullptr && window->copyPicture (image, back))
            return;
        g.drawImageTransformed (image, back);
    }

    // The same where a mask from the window's context covers (maskOf),
    // when that context can; false: nothing was drawn.
    bool copyThrough (juce::Graphics& g, const juce::EdgeTable& mask) const
    {
        auto* window = ibui::WindowContext::of (g);
        return image.isValid() && window != nullptr && window->copyPictureThrough (image, toPixels().inverted(), mask);
    }

    // The component's position in device pixels, for the pixel loops.
    juce::Rectangle<int> area() const noexcept { return deviceArea; }
    float scale() const noexcept { return deviceScale; }

    juce::Image image;

private:
    float deviceScale = 0.0f;
    juce::Rectangle<int> deviceArea;
};

// Device pixels per component unit of a paint call.
inline float deviceScaleOf (juce::Graphics& g)
{
    const float s = g.getInternalContext().getPhysicalPixelScaleFactor();
    return std::isfinite (s) && s > 0.01f ? s : 1.0f;
}
