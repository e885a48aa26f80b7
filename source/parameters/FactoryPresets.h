#pragma once

#include <vector>

// One factory preset: the four parameters of the image and the bass.
struct IBFactoryPreset
{
    const char* name;
    float width;
    bool bassMono;
    float bassHz;
    bool protect;
};

// The seven factory presets, in program order. Shared by the host programs
// and the window's selector.
const std::vector<IBFactoryPreset>& ibFactoryPresets();
