/*
 * Fills the whole clip region with one opaque near-black before the children paint.
 */
#include "editor/IBContent.h"

void IBContent::box (juce::Graphics&, juce::Rectangle<int>, const juce::String&, juce::Colour) const
{
}

void IBContent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171bu));
}

void IBContent::paintOverChildren (juce::Graphics&)
{
}
