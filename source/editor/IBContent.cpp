#include "editor/IBContent.h"

#include "IBData.h"
#include "editor/PanelLayout.h"
#include "processor/ParameterTable.h"

namespace
{
void setUpKnob (juce::Slider& knob, juce::Component& popupParent)
{
    knob.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    knob.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f,
                              juce::MathConstants<float>::pi * 2.75f, true);
    knob.setMouseDragSensitivity (220);
    knob.setVelocityBasedMode (false);
    knob.setPopupDisplayEnabled (true, true, &popupParent, 2000);
}
} // namespace

IBContent::IBContent (ImbraProcessor& p)
    : proc (p)
{
    setLookAndFeel (&lnf);

    logo = juce::ImageCache::getFromMemory (IBData::studio_logo_png, IBData::studio_logo_pngSize);

    addAndMakeVisible (eyes);
    addAndMakeVisible (meter);
    addAndMakeVisible (gonio);

    for (auto* knob : { &widthKnob, &bassHzKnob, &outputKnob })
    {
        setUpKnob (*knob, *this);
        addAndMakeVisible (*knob);
    }

    // Plain units: the attachments give each knob its parameter's range.
    widthKnob.setDoubleClickReturnValue (true, ib::parameterFacts (ib::ids::width).defaultValue);
    bassHzKnob.setDoubleClickReturnValue (true, ib::parameterFacts (ib::ids::bassHz).defaultValue);
    outputKnob.setDoubleClickReturnValue (true, ib::parameterFacts (ib::ids::output).defaultValue);

    widthKnob.setTooltip (juce::String::fromUTF8 ("Apertura dell'immagine stereo (100% = come entra)"));

    // The switches carry no text: the panel paints their captions.
    for (auto* toggle : { &protectToggle, &bassMonoToggle, &bypassToggle })
    {
        toggle->setButtonText (juce::String());
        addAndMakeVisible (*toggle);
    }

    addAndMakeVisible (resetButton);
    resetButton.onClick = [this] { proc.resetAlarm(); };

    auto& tree = proc.apvts;
    widthAttachment    = std::make_unique<SliderAttachment> (tree, ib::ids::width, widthKnob);
    bassHzAttachment   = std::make_unique<SliderAttachment> (tree, ib::ids::bassHz, bassHzKnob);
    outputAttachment   = std::make_unique<SliderAttachment> (tree, ib::ids::output, outputKnob);
    protectAttachment  = std::make_unique<ButtonAttachment> (tree, ib::ids::protect, protectToggle);
    bassMonoAttachment = std::make_unique<ButtonAttachment> (tree, ib::ids::bassMono, bassMonoToggle);
    bypassAttachment   = std::make_unique<ButtonAttachment> (tree, ib::ids::bypass, bypassToggle);

    const auto& presets = ibFactoryPresets();
    for (size_t i = 0; i < presets.size(); ++i)
        programBox.addItem (juce::String::fromUTF8 (presets[i].name), (int) i + 1);

    // Opening the window must never change the program.
    programBox.setSelectedId (proc.getCurrentProgram() + 1, juce::dontSendNotification);
    programBox.onChange = [this]
    {
        const int id = programBox.getSelectedId();
        if (id <= 0)
            return;
        proc.setCurrentProgram (id - 1);
        lastProgram = id - 1;
    };
    addAndMakeVisible (programBox);

    setSize (ibl::canvasWidth, ibl::canvasHeight);

    // resized() has docked the preset button already; this finds nothing to change.
    dockPresetButton();

    startTimerHz (30);
}

IBContent::~IBContent()
{
    stopTimer();
    setLookAndFeel (nullptr);
}

void IBContent::dockPresetButton()
{
    // Registers as a listener of programBox only once, then splits its bounds.
    presetButton.dockTo (programBox, 80);
}

void IBContent::resized()
{
    programBox.setBounds (ibl::programBox);

    dockPresetButton();

    eyesArea = ibl::eyesArea;
    eyes.setBounds (eyesArea);

    widthBox = ibl::widthBox;
    corrBox = ibl::corrBox;
    gonioBox = ibl::gonioBox;

    widthKnob.setBounds (ibl::widthKnob);
    meter.setBounds (ibl::meterIn (corrBox));
    gonio.setBounds (ibl::gonioIn (gonioBox));

    alarmBox = ibl::alarmBox;
    protectBox = ibl::protectBox;
    bassBox = ibl::bassBox;
    outputBox = ibl::outputBox;

    resetButton.setBounds (ibl::resetButton);
    protectToggle.setBounds (ibl::toggleIn (protectBox));
    bassHzKnob.setBounds (ibl::smallKnobIn (bassBox));
    bassMonoToggle.setBounds (ibl::toggleIn (bassBox));
    outputKnob.setBounds (ibl::smallKnobIn (outputBox));
    bypassToggle.setBounds (ibl::toggleIn (outputBox));
}
