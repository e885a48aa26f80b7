#include "editor/IBGonio.h"

IBGonio::~IBGonio() = default;

void IBGonio::paint (juce::Graphics&)
{
}
