#include <gtest/gtest.h>

#include "host/HostedPlugin.h"
#include "host/support/BuiltPlugins.h"

#include <dlfcn.h>

#include <cmath>
#include <memory>

using qztest::Format;

// The listen selector as a user meets it in a host: the hosted VST3 or LV2
// opens its window, the X pointer clicks MONO in the goniometer box's header,
// and the plug-in plays the mid on both channels; the host's saved state is
// the same bytes as before, and restoring it brings ST back. The pointer is
// the display's own (XTest, loaded at run time as JUCE loads X11): the
// plug-in's window belongs to the bundle's own copy of JUCE, out of reach of
// the host's components.
namespace
{
struct Pointer
{
    void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_LOCAL);
    void* xtst = dlopen ("libXtst.so.6", RTLD_LAZY | RTLD_LOCAL);
    void* display = nullptr;

    using OpenDisplay = void* (*) (const char*);
    using CloseDisplay = int (*) (void*);
    using Flush = int (*) (void*);
    using Motion = int (*) (void*, int, int, int, unsigned long);
    using Button = int (*) (void*, unsigned int, int, unsigned long);
    using QueryPointer = int (*) (void*, unsigned long, unsigned long*, unsigned long*, int*, int*, int*, int*, unsigned int*);
    using RootWindow = unsigned long (*) (void*);

    Flush flush = nullptr;
    Motion motion = nullptr;
    Button button = nullptr;
    QueryPointer query = nullptr;
    RootWindow root = nullptr;

    Pointer()
    {
        if (x11 == nullptr || xtst == nullptr)
            return;
        flush = reinterpret_cast<Flush> (dlsym (x11, "XFlush"));
        query = reinterpret_cast<QueryPointer> (dlsym (x11, "XQueryPointer"));
        root = reinterpret_cast<RootWindow> (dlsym (x11, "XDefaultRootWindow"));
        motion = reinterpret_cast<Motion> (dlsym (xtst, "XTestFakeMotionEvent"));
        button = reinterpret_cast<Button> (dlsym (xtst, "XTestFakeButtonEvent"));
        if (auto open = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay")))
            display = open (nullptr);
    }

    ~Pointer()
    {
        if (display != nullptr)
            if (auto close = reinterpret_cast<CloseDisplay> (dlsym (x11, "XCloseDisplay")))
                close (display);
    }

    bool usable() const { return display != nullptr && flush && motion && button && query && root; }

    // Moves the pointer there; true once the display reports it there.
    bool moveTo (juce::Point<int> p)
    {
        for (int k = 0; k < 20; ++k)
        {
            motion (display, -1, p.x + (k % 2), p.y, 0);
            flush (display);
            qzhost::pump (20);
            unsigned long r = 0, child = 0;
            int rx = 0, ry = 0, wx = 0, wy = 0;
            unsigned int mask = 0;
            if (query (display, root (display), &r, &child, &rx, &ry, &wx, &wy, &mask) && std::abs (rx - p.x) <= 1 && ry == p.y)
                return true;
        }
        return false;
    }

    void click()
    {
        button (display, 1, 1, 0);
        flush (display);
        qzhost::pump (30);
        button (display, 1, 0, 0);
        flush (display);
    }
};

// Two unrelated channels: what comes out is mono only if the plug-in makes it so.
bool outputIsMono (juce::AudioPluginInstance& p)
{
    constexpr double rate = 48000.0;
    auto input = qzhost::makeSine (rate, 1000.0, 0.5f, 2, 4096);
    for (int i = 0; i < input.getNumSamples(); ++i)
        input.setSample (1, i, 0.4f * (float) std::sin (juce::MathConstants<double>::twoPi * 1370.0 * i / rate));
    const auto out = qzhost::process (p, input, 512);
    // After the switch's short fade.
    for (int i = 2048; i < out.getNumSamples(); ++i)
        if (out.getSample (0, i) != out.getSample (1, i))
            return false;
    return true;
}

juce::MemoryBlock stateOf (juce::AudioPluginInstance& p)
{
    juce::MemoryBlock b;
    p.getStateInformation (b);
    return b;
}

class HostedListen : public testing::TestWithParam<Format>
{
};
} // namespace

TEST_P (HostedListen, ClickingMonoInTheWindowIsHeardAndNeverStored)
{
    Pointer pointer;
    if (! pointer.usable())
        GTEST_SKIP() << "no X display with the XTest extension";

    auto loaded = qztest::loadBuilt (GetParam());
    ASSERT_TRUE (loaded) << loaded.error;
    auto& plugin = *loaded.plugin;
    ASSERT_TRUE (qzhost::prepareStereo (plugin, 48000.0, 512));
    const auto before = stateOf (plugin);
    ASSERT_FALSE (outputIsMono (plugin));

    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (0);
    editor->setVisible (true);
    ASSERT_TRUE (qzhost::pumpUntil ([&] { return editor->isShowing(); }));

    // The MONO segment of the selector, at the window's own scale: its centre
    // lies at (767, 348) of the 880 x 660 canvas.
    const auto screen = editor->getScreenBounds();
    const float scale = (float) screen.getWidth() / 880.0f;
    const juce::Point<int> monoSegment (screen.getX() + juce::roundToInt (767.0f * scale), screen.getY() + juce::roundToInt (348.0f * scale));
    if (! pointer.moveTo (monoSegment))
        GTEST_SKIP() << "the display does not move its pointer";

    // The plug-in's own window may map a little later than the host's: click
    // until it answers.
    bool heardMono = false;
    for (int attempt = 0; attempt < 50 && ! heardMono; ++attempt)
    {
        pointer.moveTo (monoSegment);
        pointer.click();
        qzhost::pump (40);
        heardMono = outputIsMono (plugin);
    }
    EXPECT_TRUE (heardMono) << "a click on MONO did not make the output mono";

    EXPECT_EQ (stateOf (plugin), before);

    plugin.setStateInformation (before.getData(), (int) before.getSize());
    qzhost::pump (50);
    EXPECT_FALSE (outputIsMono (plugin));

    editor.reset();
    qzhost::pump (50);
}

std::string formatLabel (const testing::TestParamInfo<Format>& p) { return qztest::formatName (p.param); }

INSTANTIATE_TEST_SUITE_P (Formats, HostedListen, testing::Values (Format::vst3, Format::lv2), formatLabel);
