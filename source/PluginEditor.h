#pragma once

#include "PluginProcessor.h"
#include "editor/IBContent.h"
#include "render/WindowContext.h"

// The plug-in window: one panel on an 880 x 660 canvas, scaled as a whole
// to the window's width. Sizes stay 4:3 between 60 % and 200 %.
//
// Opaque, so that the window around it (the Standalone's, a host's) paints
// nothing behind it: JUCE only looks through components that are not.
class ImbraEditor : public juce::AudioProcessorEditor
{
public:
    explicit ImbraEditor (ImbraProcessor&);
    ~ImbraEditor() override;

    void resized() override;
    void paint (juce::Graphics&) override;

    // Scale of the panel for an editor of the given width.
    static float scaleForWidth (int width) noexcept;

    IBContent content;

private:
    // The window around the editor paints through our context while it is
    // open. Given up before the panel goes, since giving it up tells every
    // window of the module that the look changed.
    ibui::DefaultWindowLook windowLook;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImbraEditor)
};
