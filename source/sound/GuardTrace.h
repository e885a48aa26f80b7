#pragma once

namespace ib
{
// How far the guard holds the applied width below the width the user set:
// 1 - applied / set, from 0 (not at all) up to 1 (held down to mono). It is
// 0 while the guard is not at work: protection off, or bypass, which heads
// for a width of 1 whatever is set. A width above the set one (on its way
// down) and a set width of 0 count as not held.
inline float guardHold (float appliedWidth, float setWidth, bool protect, bool bypass) noexcept
{
    if (! protect || bypass || ! (setWidth > 0.0f) || ! (appliedWidth < setWidth))
        return 0.0f;
    const float held = 1.0f - appliedWidth / setWidth;
    return held < 1.0f ? held : 1.0f;
}

// Whether the guard holds the applied width below `fraction` of the set width.
inline bool guardHoldsBelow (float appliedWidth, float setWidth, bool protect, bool bypass, float fraction) noexcept
{
    return guardHold (appliedWidth, setWidth, protect, bypass) > 0.0f && appliedWidth < fraction * setWidth;
}
} // namespace ib
