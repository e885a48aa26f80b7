#include "editor/IBMeter.h"

IBMeter::~IBMeter() = default;

void IBMeter::paint (juce::Graphics&)
{
}
