#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "editor/ListenSelector.h"

// The window's style: glowing rotary knobs, sliding switches, pill buttons
// and a dark combo box. Holds no state.
class IBLookAndFeel : public juce::LookAndFeel_V4,
                      public ListenSelector::LookAndFeelMethods
{
public:
    IBLookAndFeel();
    ~IBLookAndFeel() override;

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool highlighted, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool highlighted, bool down) override;
    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider&) override;

    // ST, MONO, SIDE as one bar of segments; MONO and SIDE lit in the caution
    // colour, with the tag in the same colour above.
    void drawListenSelector (juce::Graphics&, const ListenSelector&) override;

    // The property of a slider that carries its arc colour as an ARGB int.
    static const juce::Identifier arcProperty;

    // The arc colour a slider asks for: its "arc" property, else the accent.
    static juce::Colour arcColourOf (const juce::Component&);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IBLookAndFeel)
};
