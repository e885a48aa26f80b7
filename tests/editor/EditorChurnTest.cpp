#include "editor/EditorTestSupport.h"
#include "support/OpenEditor.h"
#include "presets/PresetTestEnv.h"
#include "support/MessageLoop.h"
#include "support/PanelParts.h"

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "presets/PresetFiles.h"

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

// Windows opened and closed many times on a processing instance, resized
// over the whole range, painted, ticked, and closed with the preset menu or
// the save dialog still open. Meant for the AddressSanitizer build (a window
// part used after it is gone, or left behind, shows up there); the count of
// desktop windows shows a dialog or menu left behind in any build.
namespace
{
// Slices of a few milliseconds: on a loaded machine the X server may take
// a while to map a menu or dialog window.
constexpr int xSlice = 2;

// A host's window: the editor on the desktop, closed the way a host closes it.
struct HostWindow : qztest::OpenEditor
{
    explicit HostWindow (ImbraProcessor& p) : OpenEditor (p)
    {
        if (editor != nullptr)
        {
            editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
            editor->setVisible (true);
        }
    }
};

void processSome (ImbraProcessor& p, juce::Random& random, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < blocks; ++b)
    {
        for (int i = 0; i < 512; ++i)
        {
            const float x = random.nextFloat() * 2.0f - 1.0f;
            buffer.setSample (0, i, x);
            buffer.setSample (1, i, b % 3 == 0 ? -x : 0.3f * x); // out of phase now and then
        }
        p.processBlock (buffer, midi);
    }
}
} // namespace

TEST (EditorChurn, WindowsComeAndGoWithMenusAndDialogsLeftOpen)
{
    ScopedUserFolders folders;
    ImbraProcessor p;
    p.prepareToPlay (48000.0, 512);
    ASSERT_TRUE (qzpresets::save (p, "QZ-Imbra", "Mix 1"));

    juce::Random random (8);
    auto& desktop = juce::Desktop::getInstance();
    const int windowsBefore = desktop.getNumComponents();

    for (int round = 0; round < 16; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        processSome (p, random, 4);

        HostWindow window (p);
        ASSERT_NE (window.editor, nullptr);
        auto& editor = *window.editor;
        auto& content = editor.content;

        // Sizes across the whole range, the ends included, by the host and
        // through the window's own limits.
        for (int k = 0; k < 4; ++k)
        {
            const int pick = random.nextInt (4);
            const int width = pick == 0 ? 528 : pick == 1 ? 1760
                                                          : random.nextInt ({ 528, 1761 });
            if (random.nextBool())
                editor.setSize (width, width * 3 / 4);
            else
                editor.getConstrainer()->setBoundsForComponent (&editor, { 0, 0, width + random.nextInt ({ -300, 300 }), width * 3 / 4 }, false, false, true, true);
            EXPECT_GE (editor.getWidth(), 528);
            EXPECT_LE (editor.getWidth(), 1760);

            processSome (p, random, 2);
            content.timerCallback();
        }

        // Paint now and then, at whatever size the window has.
        if (round % 4 == 0)
        {
            const auto image = editor.createComponentSnapshot (editor.getLocalBounds());
            EXPECT_EQ (image.getWidth(), editor.getWidth());
        }

        // What the message loop paints from here on is the smallest window
        // (painting is slow in the sanitizer builds, and sizes were painted above).
        editor.setSize (528, 396);

        // Leave something open as the window goes.
        const int windowsShown = desktop.getNumComponents();
        const bool menu = round % 4 == 0 || round % 4 == 2, dialog = round % 4 == 1 || round % 4 == 2;
        if (menu)
            qztest::partsOf (content).presetButton.showMenu();
        if (dialog)
            qztest::partsOf (content).presetButton.askName ("Mix " + juce::String (round));
        qztest::drainMessages (xSlice);
        const int expectedWindows = windowsShown + (menu ? 1 : 0) + (dialog ? 1 : 0);
        qztest::pumpUntil ([&] { return desktop.getNumComponents() == expectedWindows; }, 2000, xSlice);
        // JUCE closes a popup menu at once while no window of this process has
        // the X focus, which on a bare shared display depends on where the
        // pointer was left; only then may the menu be missing.
        const bool menuClosedForFocus = menu && ! juce::Process::isForegroundProcess()
                                        && desktop.getNumComponents() == expectedWindows - 1;
        if (! menuClosedForFocus)
        {
            EXPECT_EQ (desktop.getNumComponents(), expectedWindows) << "not open";
        }
        EXPECT_EQ (qztest::partsOf (content).presetButton.getDialog() != nullptr, dialog);
    }

    // Whatever the closed windows left posted runs now, against nothing.
    qztest::drainMessages (xSlice);
    juce::PopupMenu::dismissAllActiveMenus();
    qztest::drainMessages (xSlice);

    EXPECT_EQ (desktop.getNumComponents(), windowsBefore) << "a menu or dialog outlived its window";
    EXPECT_EQ (qzpresets::listNames ("QZ-Imbra"), juce::StringArray ("Mix 1")) << "a dialog saved after its window closed";
    EXPECT_EQ (p.getActiveEditor(), nullptr);

    // The instance goes on processing as before.
    juce::AudioBuffer<float> buffer (2, 256);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256; ++i)
            buffer.setSample (ch, i, 0.5f * (float) std::sin (0.1 * i));
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    for (int i = 0; i < 256; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
}

// The window's refresh reads what the audio thread publishes while it
// publishes it (runs in the ThreadSanitizer build too).
TEST (EditorChurnThreaded, RefreshAndChurnWhileAudioRuns)
{
    ScopedUserFolders folders;
    ImbraProcessor p;
    p.prepareToPlay (48000.0, 512);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::Random random (3);
        while (! stop.load() || blocks.load() < 200)
        {
            processSome (p, random, 1);
            blocks.fetch_add (1);
        }
    });

    juce::Random random (5);
    for (int round = 0; round < 6; ++round)
    {
        HostWindow window (p);
        ASSERT_NE (window.editor, nullptr);
        for (int tick = 0; tick < 30; ++tick)
        {
            window.editor->content.timerCallback();
            if (tick % 10 == 0)
            {
                const int width = random.nextInt ({ 132, 441 }) * 4;
                window.editor->setSize (width, width * 3 / 4);
            }
            if (tick == 15)
                p.resetAlarm();
        }
        if (round % 2 == 0)
            qztest::partsOf (window.editor->content).presetButton.askName ("Threaded");
        qztest::drainMessages (xSlice);
    }
    stop.store (true);
    audio.join();
    qztest::drainMessages (xSlice);

    EXPECT_GE (blocks.load(), 200);
    EXPECT_EQ (p.getActiveEditor(), nullptr);
}
