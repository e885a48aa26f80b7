#include "editor/EyesPanel.h"

#include "IBData.h"

EyesPanel::EyesPanel()
    : halfImage (juce::ImageCache::getFromMemory (IBData::eyes_half_png, IBData::eyes_half_pngSize)),
      openImage (juce::ImageCache::getFromMemory (IBData::eyes_open_png, IBData::eyes_open_pngSize)),
      halfRedImage (juce::ImageCache::getFromMemory (IBData::eyes_half_red_png, IBData::eyes_half_red_pngSize)),
      openRedImage (juce::ImageCache::getFromMemory (IBData::eyes_open_red_png, IBData::eyes_open_red_pngSize))
{
    // Clicks go through to the panel behind.
    setInterceptsMouseClicks (false, false);
}

EyesPanel::~EyesPanel() = default;

void EyesPanel::paint (juce::Graphics&)
{
}
