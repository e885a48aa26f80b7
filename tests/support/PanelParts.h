#pragma once

#include "editor/IBContent.h"

#include <stdexcept>
#include <string>

namespace qztest
{
// The child of `parent` with a component ID; throws if it has none of that type.
template <typename Child>
Child& childWithID (juce::Component& parent, const char* id)
{
    if (auto* child = dynamic_cast<Child*> (parent.findChildWithID (id)))
        return *child;
    throw std::logic_error (std::string ("no child with the ID ") + id);
}

// The panel's children, found in its component tree by their IDs: the way
// the tests and the benchmarks reach them, the panel's members being private.
struct PanelParts
{
    using ID = IBContent::ChildID;

    explicit PanelParts (IBContent& panel)
        : eyes (childWithID<EyesPanel> (panel, ID::eyes)),
          meter (childWithID<IBMeter> (panel, ID::meter)),
          gonio (childWithID<IBGonio> (panel, ID::gonio)),
          listenSelector (childWithID<ListenSelector> (panel, ID::listenSelector)),
          widthKnob (childWithID<juce::Slider> (panel, ID::widthKnob)),
          bassHzKnob (childWithID<juce::Slider> (panel, ID::bassHzKnob)),
          outputKnob (childWithID<juce::Slider> (panel, ID::outputKnob)),
          protectToggle (childWithID<juce::ToggleButton> (panel, ID::protectToggle)),
          bassMonoToggle (childWithID<juce::ToggleButton> (panel, ID::bassMonoToggle)),
          bypassToggle (childWithID<juce::ToggleButton> (panel, ID::bypassToggle)),
          resetButton (childWithID<juce::TextButton> (panel, ID::resetButton)),
          programBox (childWithID<juce::ComboBox> (panel, ID::programBox)),
          presetButton (childWithID<qzpresets::Button> (panel, ID::presetButton))
    {
    }

    EyesPanel& eyes;
    IBMeter& meter;
    IBGonio& gonio;
    ListenSelector& listenSelector;
    juce::Slider& widthKnob;
    juce::Slider& bassHzKnob;
    juce::Slider& outputKnob;
    juce::ToggleButton& protectToggle;
    juce::ToggleButton& bassMonoToggle;
    juce::ToggleButton& bypassToggle;
    juce::TextButton& resetButton;
    juce::ComboBox& programBox;
    qzpresets::Button& presetButton;
};

inline PanelParts partsOf (IBContent& panel) { return PanelParts (panel); }
} // namespace qztest
