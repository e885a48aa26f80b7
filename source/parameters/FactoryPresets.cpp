#include "parameters/FactoryPresets.h"

const std::vector<IBFactoryPreset>& ibFactoryPresets()
{
    // The presets line up in columns: kept by hand.
    // clang-format off
    static const std::vector<IBFactoryPreset> table {
        { "Default",                 1.0f, true, 120.0f, false },
        { "Allarga leggero",         1.3f, true, 120.0f, false },
        { "Allarga ampio",           1.8f, true, 150.0f, true },
        { "Pad e archi larghissimi", 2.4f, true, 200.0f, true },
        { "Master sicuro",           1.4f, true, 100.0f, true },
        { "Controllo mono (0%)",     0.0f, true, 120.0f, false },
        { "Stringi (70%)",           0.7f, true, 120.0f, false },
    };
    // clang-format on
    return table;
}
