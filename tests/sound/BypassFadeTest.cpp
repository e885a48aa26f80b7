#include <gtest/gtest.h>

#include "sound/BypassFade.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

// The fade alone, with a processed signal of 0 and an input of 1, so that the
// output is the input's share g itself.
namespace
{
struct Trace
{
    ib::BypassFade fade;
    std::vector<float> shares;

    explicit Trace (double rate) { fade.prepare (rate); }

    // n samples with Bypass on or off, processed in parts of `part`.
    void run (bool bypassed, int n, int part = 1 << 30)
    {
        const ib::BypassFade::Settings s { bypassed };
        std::vector<float> in ((size_t) n, 1.0f), l ((size_t) n, 0.0f), r ((size_t) n, 0.0f);
        if (fade.beginBlock (s))
            for (int start = 0; start < n; start += part)
            {
                const int count = std::min (part, n - start);
                fade.process (s, in.data() + start, in.data() + start, l.data() + start, r.data() + start, count);
            }
        for (int i = 0; i < n; ++i)
        {
            EXPECT_EQ (l[(size_t) i], r[(size_t) i]);
            shares.push_back (l[(size_t) i]);
        }
    }
};
} // namespace

TEST (BypassFade, LengthIsThirtyMillisecondsAtEveryRate)
{
    struct Row
    {
        double rate;
        int samples;
    };
    const Row rows[] = { { 44100.0, 1323 }, { 48000.0, 1440 }, { 96000.0, 2880 }, { 192000.0, 5760 }, { 22050.0, 662 }, { 0.0, 1440 }, { std::numeric_limits<double>::quiet_NaN(), 1440 }, { 10.0, 2 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.rate);
        ib::BypassFade fade;
        fade.prepare (row.rate);
        EXPECT_EQ (fade.fadeLength(), row.samples);
    }
}

// The input's share rises by 1/N a sample from the switch on, whatever the
// parts of the blocks; a switch mid-fade turns round where it stands, without
// a jump; at either end the block is the input or the processed signal.
TEST (BypassFade, ShareRampsByOneStepASampleAndTurnsRoundWhereItStands)
{
    for (const int part : { 1 << 30, 1, 7, 100 })
    {
        SCOPED_TRACE (part);
        Trace t (48000.0);
        const int n = t.fade.fadeLength();
        t.run (false, 100, part);  // the start takes its setting at once
        t.run (true, 1000, part);  // on...
        t.run (false, 2000, part); // ...turned round after 1000 samples
        t.run (true, 2000, part);

        for (int i = 0; i < 100; ++i)
            ASSERT_EQ (t.shares[(size_t) i], 0.0f);
        int position = 0;
        for (int i = 100; i < (int) t.shares.size(); ++i)
        {
            const bool on = i < 1100 || i >= 3100;
            position = std::clamp (position + (on ? 1 : -1), 0, n);
            ASSERT_NEAR (t.shares[(size_t) i], (float) position / (float) n, 1.0e-6f) << i;
            if (i > 100)
            {
                ASSERT_LE (std::abs (t.shares[(size_t) i] - t.shares[(size_t) i - 1]), 1.0f / (float) n + 1.0e-6f) << i;
            }
        }
        EXPECT_FLOAT_EQ (t.shares[1099], 1000.0f / (float) n); // the turn
        EXPECT_EQ (t.shares[2099], 0.0f);                      // back at the processed signal
        EXPECT_EQ (t.shares[3100 + n - 2] < 1.0f, true);       // the fade's last mixed sample
        EXPECT_EQ (t.shares[3100 + n - 1], 1.0f);              // from here the input itself
        EXPECT_FALSE (t.fade.isFading());
    }
}

// A reset (and the first block after prepare) starts at the setting without a
// fade; non-finite input samples give 0.
TEST (BypassFade, ResetStartsAtTheSettingAndBadInputGivesZero)
{
    Trace t (48000.0);
    t.run (true, 10);
    EXPECT_EQ (t.shares.front(), 1.0f);
    t.run (false, 10);
    EXPECT_TRUE (t.fade.isFading());
    t.fade.reset();
    t.run (true, 10);
    EXPECT_EQ (t.shares.back(), 1.0f);
    EXPECT_EQ (t.shares[20], 1.0f);

    ib::BypassFade fade;
    fade.prepare (48000.0);
    const ib::BypassFade::Settings on { true };
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    float in[4] = { nan, inf, -inf, 0.5f }, l[4] = { 1, 1, 1, 1 }, r[4] = { 1, 1, 1, 1 };
    ASSERT_TRUE (fade.beginBlock (on));
    fade.process (on, in, in, l, r, 4);
    EXPECT_EQ (l[0], 0.0f);
    EXPECT_EQ (l[1], 0.0f);
    EXPECT_EQ (r[2], 0.0f);
    EXPECT_EQ (r[3], 0.5f);

    // Mid-fade, a bad input sample leaves the processed side's share.
    fade.reset();
    const ib::BypassFade::Settings off { false };
    fade.beginBlock (off);
    float left[1] = { 1.0f }, right[1] = { 1.0f };
    ASSERT_TRUE (fade.beginBlock (on));
    fade.process (on, in, in, left, right, 1);
    EXPECT_FLOAT_EQ (left[0], 1.0f - 1.0f / 1440.0f);
}
