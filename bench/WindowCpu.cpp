// What the open window costs, as a user meets it: CPU time taken over a few
// seconds, in per cent of one core, read from /proc. Run under an X server
// (bench/window-cpu.sh starts Xvfb).
//
//   qz_window_cpu standalone PATH [--percent P] [--seconds S]
//       the Standalone at rest (no audio device, input muted), its window
//       resized to P % of the canvas;
//   qz_window_cpu host [--percent P] [--seconds S] [--editors N] [--state busy|rest|sweep|guarded]
//       the real editor on a processor fed from a real-time thread of this
//       program: "busy" is an out-of-phase, wide signal (alert, full scope,
//       the eyes red and wide), "sweep" the same with the width knob swept
//       so the eyes move every tick, "rest" silence, "guarded" the busy
//       signal with protection on (the width held down, its trace drawn
//       along the history). N editors each show their own processor;
//   qz_window_cpu framework [--percent P] [--seconds S] [--paint none|copy]
//       what JUCE itself takes for such a window: a component of the
//       editor's size whose 30 Hz tick invalidates the regions the editor's
//       tick repaints (eyes, meter, scope), painting nothing ("none") or a
//       cached opaque picture of each region ("copy"). No editor of ours
//       can cost less than this.
//
// Not a test: the figures depend on the machine and its load.

#include "PluginEditor.h"
#include "PluginProcessor.h"
#include "editor/PanelLayout.h"
#include "support/SetPlain.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// utime + stime of a process or one of its threads, in seconds.
double cpuSeconds (const std::string& statPath)
{
    std::ifstream in (statPath);
    std::string line;
    std::getline (in, line);
    const auto close = line.rfind (')');
    if (close == std::string::npos)
        return 0.0;
    std::istringstream fields (line.substr (close + 2));
    std::string field;
    long long utime = 0, stime = 0;
    for (int k = 3; k <= 15 && fields >> field; ++k)
    {
        if (k == 14) utime = std::stoll (field);
        if (k == 15) stime = std::stoll (field);
    }
    return (double) (utime + stime) / (double) sysconf (_SC_CLK_TCK);
}

struct Options
{
    std::string mode, path, state = "busy", paint = "none";
    int percent = 100;
    double seconds = 10.0;
    int editors = 1;
};

bool parse (int argc, char** argv, Options& o)
{
    if (argc < 2)
        return false;
    o.mode = argv[1];
    int k = 2;
    if (o.mode == "standalone")
    {
        if (argc < 3)
            return false;
        o.path = argv[k++];
    }
    else if (o.mode != "host" && o.mode != "framework")
        return false;

    for (; k + 1 < argc; k += 2)
    {
        const std::string key = argv[k], value = argv[k + 1];
        if (key == "--percent") o.percent = std::atoi (value.c_str());
        else if (key == "--seconds") o.seconds = std::atof (value.c_str());
        else if (key == "--editors") o.editors = std::atoi (value.c_str());
        else if (key == "--state") o.state = value;
        else if (key == "--paint") o.paint = value;
        else return false;
    }
    return k == argc && o.percent >= 60 && o.percent <= 200 && o.seconds > 0.0 && o.editors >= 1
           && (o.state == "busy" || o.state == "rest" || o.state == "sweep" || o.state == "guarded")
           && (o.paint == "none" || o.paint == "copy");
}

double percentOf (double cpu, double wall) { return 100.0 * cpu / wall; }

//==============================================================================
// The Standalone: started with a fresh HOME, its window found by its PID.
Window findWindowOf (Display* display, Window w, pid_t pid, Atom pidAtom)
{
    Atom type;
    int format;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty (display, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success
        && data != nullptr)
    {
        const auto owner = static_cast<pid_t> (*static_cast<const unsigned long*> (static_cast<const void*> (data)));
        XFree (data);
        XWindowAttributes attributes;
        if (owner == pid && XGetWindowAttributes (display, w, &attributes) && attributes.map_state == IsViewable)
            return w;
    }

    Window root, parent, *children = nullptr;
    unsigned int n = 0;
    Window found = 0;
    if (XQueryTree (display, w, &root, &parent, &children, &n))
    {
        for (unsigned int i = 0; i < n && found == 0; ++i)
            found = findWindowOf (display, children[i], pid, pidAtom);
        if (children != nullptr)
            XFree (children);
    }
    return found;
}

int runStandalone (const Options& o)
{
    char home[] = "/tmp/qz-window-cpu-XXXXXX";
    if (mkdtemp (home) == nullptr)
        return 2;

    const pid_t pid = fork();
    if (pid == 0)
    {
        setenv ("HOME", home, 1);
        setenv ("XDG_CONFIG_HOME", (std::string (home) + "/.config").c_str(), 1);
        setenv ("XDG_DATA_HOME", (std::string (home) + "/.local/share").c_str(), 1);
        execl (o.path.c_str(), o.path.c_str(), (char*) nullptr);
        _exit (127);
    }

    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "no X display\n");
        kill (pid, SIGKILL);
        return 2;
    }
    const Atom pidAtom = XInternAtom (display, "_NET_WM_PID", False);

    Window window = 0;
    for (int tries = 0; tries < 200 && window == 0; ++tries)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        window = findWindowOf (display, DefaultRootWindow (display), pid, pidAtom);
    }
    if (window == 0)
    {
        std::fprintf (stderr, "the Standalone showed no window\n");
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
        return 2;
    }

    // The window holds the 880 x 660 editor and the Standalone's own
    // furniture; only the editor's part grows.
    std::this_thread::sleep_for (std::chrono::milliseconds (1000));
    XWindowAttributes a;
    XGetWindowAttributes (display, window, &a);
    const int extraW = a.width - 880, extraH = a.height - 660;
    if (o.percent != 100)
    {
        XResizeWindow (display, window, (unsigned) (880 * o.percent / 100 + extraW), (unsigned) (660 * o.percent / 100 + extraH));
        XFlush (display);
    }
    std::this_thread::sleep_for (std::chrono::milliseconds (2000));
    XGetWindowAttributes (display, window, &a);

    const auto stat = "/proc/" + std::to_string (pid) + "/stat";
    const auto start = std::chrono::steady_clock::now();
    const double cpu0 = cpuSeconds (stat);
    std::this_thread::sleep_for (std::chrono::duration<double> (o.seconds));
    const double cpu1 = cpuSeconds (stat);
    const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

    std::printf ("standalone rest %d %%: window %dx%d, process %.1f %% of one core over %.1f s\n",
                 o.percent, a.width - extraW, a.height - extraH, percentOf (cpu1 - cpu0, wall), wall);

    kill (pid, SIGTERM);
    waitpid (pid, nullptr, 0);
    XCloseDisplay (display);
    const std::string cleanup = std::string ("rm -rf '") + home + "'";
    return std::system (cleanup.c_str()) == 0 ? 0 : 1;
}

//==============================================================================
// A bare X server has none of the window manager's atoms, and JUCE uses
// WM_PROTOCOLS unchecked: intern them first, and keep the connection open.
Display* primeDisplay()
{
    Display* primer = XOpenDisplay (nullptr);
    if (primer == nullptr)
    {
        std::fprintf (stderr, "no X display\n");
        return nullptr;
    }
    for (const char* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE",
                              "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
        XInternAtom (primer, name, False);
    XFlush (primer);
    return primer;
}

// CPU of this process, of its message thread and of one other thread (its
// id as that thread writes it, or none), in per cent of one core, over `seconds` after two seconds
// of settling. The loop blocks on its queue as an application's does:
// runDispatchLoopUntil polls with a sleep of 1 ms, a thousand wake-ups a
// second that would be counted as the window's.
struct Usage
{
    double process = 0.0, message = 0.0, other = 0.0, wall = 0.0;
};

Usage measureDispatch (double seconds, const std::atomic<pid_t>* otherThread)
{
    struct Stopwatch : juce::Timer
    {
        std::string self = "/proc/self/stat";
        std::string message = "/proc/self/task/" + std::to_string (getpid()) + "/stat";
        const std::atomic<pid_t>* otherThread = nullptr;
        std::string other;
        double seconds = 0.0;
        bool started = false;
        std::chrono::steady_clock::time_point start;
        double p0 = 0.0, m0 = 0.0, o0 = 0.0;
        Usage result;

        double otherNow() const { return other.empty() ? 0.0 : cpuSeconds (other); }

        void timerCallback() override
        {
            if (! started)
            {
                started = true;
                if (otherThread != nullptr && otherThread->load() != 0)
                    other = "/proc/self/task/" + std::to_string (otherThread->load()) + "/stat";
                start = std::chrono::steady_clock::now();
                p0 = cpuSeconds (self);
                m0 = cpuSeconds (message);
                o0 = otherNow();
                startTimer ((int) (seconds * 1000.0));
                return;
            }
            stopTimer();
            const double p1 = cpuSeconds (self), m1 = cpuSeconds (message), o1 = otherNow();
            const double wall = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
            result = { percentOf (p1 - p0, wall), percentOf (m1 - m0, wall), percentOf (o1 - o0, wall), wall };
            juce::MessageManager::getInstance()->stopDispatchLoop();
        }
    } watch;
    watch.seconds = seconds;
    watch.otherThread = otherThread;
    watch.startTimer (2000);
    juce::MessageManager::getInstance()->runDispatchLoop();
    return watch.result;
}

//==============================================================================
// Our own host: processors on a real-time thread, editors on the desktop.
struct Instance
{
    std::unique_ptr<ImbraProcessor> proc { std::make_unique<ImbraProcessor>() };
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

// The one reading the report needs from the processor.
float correlationOf (ImbraProcessor& p) { return p.getFeed().read().correlation; }

int runHost (const Options& o)
{
    Display* primer = primeDisplay();
    if (primer == nullptr)
        return 2;

    juce::ScopedJuceInitialiser_GUI gui;
    constexpr double rate = 48000.0;
    constexpr int block = 512;

    std::vector<Instance> instances ((size_t) o.editors);
    for (auto& in : instances)
    {
        in.proc->setPlayConfigDetails (2, 2, rate, block);
        in.proc->prepareToPlay (rate, block);
        qztest::setPlain (*in.proc, ib::ids::width, o.state == "rest" ? 1.0f : 2.5f);
        qztest::setPlain (*in.proc, ib::ids::protect, o.state == "guarded" ? 1.0f : 0.0f);
        in.editor.reset (in.proc->createEditorIfNeeded());
        in.editor->setSize (880 * o.percent / 100, 660 * o.percent / 100);
        in.editor->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasTitleBar
                                 | juce::ComponentPeer::windowHasCloseButton);
        in.editor->setVisible (true);
    }

    std::atomic<bool> running { true };
    std::atomic<pid_t> audioTid { 0 };
    const bool silent = o.state == "rest";
    std::thread audio ([&] {
        audioTid = (pid_t) syscall (SYS_gettid);
        juce::AudioBuffer<float> buffer (2, block);
        juce::MidiBuffer midi;
        juce::Random random (7);
        double phase = 0.0;
        auto next = std::chrono::steady_clock::now();
        while (running)
        {
            // Left and right mostly in opposition, with some of their own.
            for (auto& in : instances)
            {
                auto* l = buffer.getWritePointer (0);
                auto* r = buffer.getWritePointer (1);
                double p = phase;
                for (int i = 0; i < block; ++i, p += 2.0 * juce::MathConstants<double>::pi * 220.0 / rate)
                {
                    const float tone = silent ? 0.0f : 0.4f * (float) std::sin (p);
                    const float a = silent ? 0.0f : 0.1f * (random.nextFloat() - 0.5f);
                    const float b = silent ? 0.0f : 0.1f * (random.nextFloat() - 0.5f);
                    l[i] = tone + a;
                    r[i] = -0.8f * tone + b;
                }
                in.proc->processBlock (buffer, midi);
            }
            phase = std::fmod (phase + block * 2.0 * juce::MathConstants<double>::pi * 220.0 / rate,
                               2.0 * juce::MathConstants<double>::pi);
            next += std::chrono::microseconds ((long long) (1.0e6 * block / rate));
            std::this_thread::sleep_until (next);
        }
    });

    // The sweep moves the width knob as a user would, so the eyes move.
    struct Sweep : juce::Timer
    {
        std::vector<Instance>& instances;
        double t = 0.0;
        explicit Sweep (std::vector<Instance>& i) : instances (i) {}
        void timerCallback() override
        {
            t += 0.033;
            for (auto& in : instances)
                qztest::setPlain (*in.proc, ib::ids::width, (float) (1.75 + 1.25 * std::sin (t)));
        }
    } sweep (instances);
    if (o.state == "sweep")
        sweep.startTimerHz (30);

    const auto use = measureDispatch (o.seconds, &audioTid);
    std::printf ("host %s %d %%, %d editor%s: process %.1f %% of one core, message thread %.1f %%, audio thread %.1f %% over %.1f s"
                 " (correlation %+.2f)\n",
                 o.state.c_str(), o.percent, o.editors, o.editors == 1 ? "" : "s", use.process, use.message, use.other,
                 use.wall, (double) correlationOf (*instances[0].proc));

    sweep.stopTimer();
    running = false;
    audio.join();
    for (auto& in : instances)
    {
        in.proc->editorBeingDeleted (in.editor.get());
        in.editor.reset();
        in.proc->releaseResources();
    }
    XCloseDisplay (primer);
    return 0;
}

//==============================================================================
// JUCE alone: the editor's window size and tick, nothing of ours painted.
struct FrameworkPanel : juce::Component, juce::Timer
{
    bool copy = false;
    std::vector<juce::Rectangle<int>> regions;
    std::vector<juce::Image> pictures; // per region, at the device's resolution

    FrameworkPanel (int percent, bool copyPictures) : copy (copyPictures)
    {
        setOpaque (true);
        const float s = (float) percent / 100.0f;
        for (const auto r : { ibl::eyesArea, ibl::meterIn (ibl::corrBox), ibl::gonioIn (ibl::gonioBox) })
            regions.push_back ((r.toFloat() * s).getSmallestIntegerContainer());
        setSize (880 * percent / 100, 660 * percent / 100);
    }

    void timerCallback() override
    {
        for (const auto& r : regions)
            repaint (r);
    }

    void paint (juce::Graphics& g) override
    {
        if (! copy)
            return;
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        if (pictures.size() != regions.size())
        {
            juce::Random random (3);
            for (const auto& r : regions)
            {
                juce::Image picture (juce::Image::RGB, juce::roundToInt ((float) r.getWidth() * scale),
                                     juce::roundToInt ((float) r.getHeight() * scale), false, juce::SoftwareImageType());
                picture.clear (picture.getBounds(), juce::Colour (random.nextInt()).withAlpha (1.0f));
                pictures.push_back (picture);
            }
        }
        for (size_t k = 0; k < regions.size(); ++k)
        {
            const auto& r = regions[k];
            if (! g.clipRegionIntersects (r))
                continue;
            g.drawImage (pictures[k], r.toFloat());
        }
    }
};

int runFramework (const Options& o)
{
    Display* primer = primeDisplay();
    if (primer == nullptr)
        return 2;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        FrameworkPanel panel (o.percent, o.paint == "copy");
        panel.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasTitleBar
                            | juce::ComponentPeer::windowHasCloseButton);
        panel.setVisible (true);
        panel.startTimerHz (30);
        const auto use = measureDispatch (o.seconds, nullptr);
        panel.stopTimer();
        std::printf ("framework %s %d %%: process %.1f %% of one core, message thread %.1f %% over %.1f s\n",
                     o.paint.c_str(), o.percent, use.process, use.message, use.wall);
    }
    XCloseDisplay (primer);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    Options o;
    if (! parse (argc, argv, o))
    {
        std::fprintf (stderr, "usage: %s standalone PATH | host [--percent P] [--seconds S] [--editors N] [--state busy|rest|sweep|guarded]"
                              " | framework [--percent P] [--seconds S] [--paint none|copy]\n",
                      argv[0]);
        return 2;
    }
    if (o.mode == "framework")
        return runFramework (o);
    return o.mode == "standalone" ? runStandalone (o) : runHost (o);
}
