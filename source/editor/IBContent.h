#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "PluginProcessor.h"
#include "render/DevicePicture.h"
#include "editor/DisplayRefresh.h"
#include "editor/EyesPanel.h"
#include "editor/IBGonio.h"
#include "editor/IBLookAndFeel.h"
#include "editor/IBMeter.h"
#include "editor/ListenSelector.h"
#include "editor/PanelText.h"
#include "presets/PresetButton.h"

// The 880 x 660 panel that holds every control and display of the window.
// It is laid out on that fixed canvas; the editor scales it as a whole.
//
// Declaration order matters: the look and feel outlives every child, and the
// attachments die before the controls they bind.
//
// The refresh tick (DisplayRefresh) reads the feed and hands each display
// its state through one setter; each repaints only what changed. What the
// panel paints that never changes (background, logo, title, boxes and
// captions) is kept at the device's resolution and rebuilt when the scale
// changes; the read-outs are drawn over it.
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

    // Repaints the regions whose picture changes.
    void setState (const PanelState&);
    const PanelState& getState() const noexcept { return state; }

    // The program the selector was last set to or chose; -1 before the first.
    int shownProgram() const noexcept { return refresh.shownProgram(); }

    const juce::Image& logoImage() const noexcept { return logo; }
    IBLookAndFeel& lookAndFeel() noexcept { return lnf; }

    // The children's component IDs. The children are private; code outside
    // the panel finds one in the component tree by its ID, as JUCE code
    // finds any component.
    struct ChildID
    {
        static constexpr const char* eyes = "eyes";
        static constexpr const char* meter = "meter";
        static constexpr const char* gonio = "gonio";
        static constexpr const char* listenSelector = "listenSelector";
        static constexpr const char* widthKnob = "widthKnob";
        static constexpr const char* bassHzKnob = "bassHzKnob";
        static constexpr const char* outputKnob = "outputKnob";
        static constexpr const char* protectToggle = "protectToggle";
        static constexpr const char* bassMonoToggle = "bassMonoToggle";
        static constexpr const char* bypassToggle = "bypassToggle";
        static constexpr const char* resetButton = "resetButton";
        static constexpr const char* programBox = "programBox";
        static constexpr const char* presetButton = "presetButton";
    };

    // The rectangles the panel paints its sections in, canvas pixels; empty
    // until the first layout.
    struct Sections
    {
        juce::Rectangle<int> eyesArea, widthBox, corrBox, gonioBox, alarmBox, protectBox, bassBox, outputBox;
    };
    Sections sections() const noexcept
    {
        return { eyesArea, widthBox, corrBox, gonioBox, alarmBox, protectBox, bassBox, outputBox };
    }

    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

private:
    ImbraProcessor& proc;
    IBLookAndFeel lnf;
    juce::Image logo;

    EyesPanel eyes;
    IBMeter meter;
    IBGonio gonio;
    ListenSelector listenSelector;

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

    // Everything the panel draws from its state and its controls, to tell
    // which regions a new state changes.
    struct Shown
    {
        bool alert = false;
        juce::String corrText;
        juce::Colour corrInk;
        juce::String widthText;
        bool limiting = false;
        bool negLatched = false;
        ibdisp::Word alarm, protect, bass, output;
    };

    Shown shownNow() const;
    void dockPresetButton();
    void paintBackdrop (juce::Graphics&, bool alertColours) const;
    void box (juce::Graphics&, juce::Rectangle<int> r, const juce::String& title, juce::Colour titleColour) const;
    void prepareBackdrop (float scale);

    // Parts of the panel that the tick repaints, canvas pixels.
    juce::Rectangle<int> titleStrip() const noexcept;
    juce::Rectangle<int> corrTop() const noexcept;
    juce::Rectangle<int> widthReadOut() const noexcept;
    juce::Rectangle<int> alertFrameArea() const noexcept;

    PanelState state;
    Shown shown;
    DisplayRefresh refresh;

    DevicePicture backdrop;                                  // the still picture, no alert
    DevicePicture alertTitle, alertCorrTitle;                // the parts that turn red in alert
    juce::Rectangle<int> alertTitleArea, alertCorrTitleArea; // where they show
    DevicePicture alertFrame;                                // the red frame round the eyes

    // Tooltips for hosts that show none of their own; the panel's last child.
    std::unique_ptr<juce::TooltipWindow> tooltips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IBContent)
};
