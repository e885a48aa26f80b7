#pragma once

#include "editor/MeterMath.h"

namespace edtest
{
// A band by name, so a failed comparison reads as words.
inline const char* bandName (ibdisp::Band b)
{
    switch (b)
    {
        case ibdisp::Band::red: return "red";
        case ibdisp::Band::yellow: return "yellow";
        case ibdisp::Band::ice: return "ice";
    }
    return "?";
}
} // namespace edtest
