#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "PluginProcessor.h"
#include "editor/EyesPanel.h"
#include "editor/IBGonio.h"
#include "editor/IBLookAndFeel.h"
#include "editor/IBMeter.h"
#include "presets/PresetButton.h"

// The 880 x 660 panel that holds every control and display of the window.
// It is laid out on that fixed canvas; the editor scales it as a whole.
//
// Declaration order matters: the look and feel outlives every child, and the
// attachments die before the controls they bind.
class IBContent : public juce::Component,
                  public juce::Timer
{
public:
    explicit IBContent (ImbraProcessor& p);
    ~IBContent() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // One section box with its caption.
    void box (juce::Graphics&, juce::Rectangle<int> r, const juce::String& title, juce::Colour titleColour) const;

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    ImbraProcessor& proc;
    IBLookAndFeel lnf;
    juce::Image logo;

    EyesPanel eyes;
    IBMeter meter;
    IBGonio gonio;

    juce::Slider widthKnob;
    juce::Slider bassHzKnob;
    juce::Slider outputKnob;

    juce::ToggleButton protectToggle;
    juce::ToggleButton bassMonoToggle;
    juce::ToggleButton bypassToggle;

    juce::TextButton resetButton { "RESET" };
    juce::ComboBox programBox { juce::String() };

    // Docks itself beside programBox and adds itself to this panel.
    qzpresets::Button presetButton { proc, "QZ-Imbra" };

    std::unique_ptr<SliderAttachment> widthAttachment, bassHzAttachment, outputAttachment;
    std::unique_ptr<ButtonAttachment> protectAttachment, bassMonoAttachment, bypassAttachment;

    // Layout rectangles, canvas pixels; set by resized().
    juce::Rectangle<int> eyesArea, widthBox, corrBox, gonioBox, alarmBox, protectBox, bassBox, outputBox;

    // Display state, written by the refresh tick, read by the painting.
    bool alert = false;
    bool negLatched = false;
    bool limiting = false;
    float corrValue = 1.0f;
    int lastProgram = -1;

private:
    void dockPresetButton();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IBContent)
};
