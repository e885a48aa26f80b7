/*
 * Defines the editor's colours as opaque ARGB constants and builds its one font for either JUCE
 * generation.
 */
#include "editor/Palette.h"

namespace ibcol
{
const juce::Colour panel { 0xff17191eu };
const juce::Colour edge { 0xff272a31u };
const juce::Colour txt { 0xffd8dbe2u };
const juce::Colour dim { 0xff7a808cu };
const juce::Colour ice { 0xff5cc8ffu };
const juce::Colour ice2 { 0xff2f7dffu };
const juce::Colour yellow { 0xfff5c542u };
const juce::Colour red { 0xffff3b3bu };
const juce::Colour seg { 0xff22252cu };
} // namespace ibcol

juce::Font ibFont (float height, bool bold)
{
    const int flags = bold ? juce::Font::bold : juce::Font::plain;
#if JUCE_MAJOR_VERSION >= 8
    // JUCE 8 takes height and style through FontOptions; earlier versions take them in the Font
    // constructor.
    return juce::Font (juce::FontOptions (height, flags));
#else
    return juce::Font (height, flags);
#endif
}
