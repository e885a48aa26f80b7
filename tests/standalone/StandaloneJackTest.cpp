// The built Standalone beside a JACK server (Debian's jackd2, dummy backend,
// started and stopped here), from an empty HOME as at a user's first start:
// it takes JACK, registers two inputs and two outputs, passes a signal with
// its input live, processes it (the default Mono Bass folds the bass's side
// to nothing, the side above passes), and saves its settings on quit; the
// next start, with those settings, takes JACK again. Its window's X class is
// the one the desktop entry names.
#include <gtest/gtest.h>

#include "support/Child.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <jack/jack.h>
#include <poll.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <chrono>
#include <semaphore.h>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
constexpr int sampleRate = 48000;
constexpr double bassHz = 50.0; // below the default Mono Bass Freq (120 Hz)
constexpr double highHz = 1000.0;
constexpr float amplitude = 0.25f;
constexpr int settleFrames = sampleRate / 2; // smoothers and crossover at rest
constexpr int measureFrames = sampleRate;    // whole cycles of both tones

std::string readFile (const fs::path& path)
{
    std::ifstream in (path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

timespec deadlineIn (int seconds)
{
    timespec t {};
    clock_gettime (CLOCK_REALTIME, &t);
    t.tv_sec += seconds;
    return t;
}

// Amplitude of one frequency in a signal of whole cycles (Goertzel).
double toneAmplitude (const std::vector<float>& x, double hz)
{
    const double w = 2.0 * M_PI * hz / sampleRate;
    double s1 = 0.0, s2 = 0.0;
    for (const float v : x)
    {
        const double s = v + 2.0 * std::cos (w) * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double power = s1 * s1 + s2 * s2 - 2.0 * std::cos (w) * s1 * s2;
    return 2.0 * std::sqrt (std::max (0.0, power)) / (double) x.size();
}

// The X classes (WM_CLASS res_class) of the top-level windows mapped on the
// display, which the desktop entry's StartupWMClass must name. It listens to
// the root window before the program starts, and waits for map events with a
// deadline.
class MappedWindows
{
public:
    MappedWindows() : display (XOpenDisplay (nullptr))
    {
        // Other tests' windows on the shared display may go between the
        // query and the look at them: such errors are expected, not fatal.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        if (display != nullptr)
        {
            XSelectInput (display, DefaultRootWindow (display), SubstructureNotifyMask);
            XSync (display, False);
        }
    }

    ~MappedWindows()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    bool usable() const { return display != nullptr; }

    bool waitForClass (const std::string& wanted, int seconds)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (seconds);
        for (;;)
        {
            if (classes().count (wanted))
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return false;
            pollfd fd { ConnectionNumber (display), POLLIN, 0 };
            if (XPending (display) == 0 && ::poll (&fd, 1, (int) left) <= 0)
                continue;
            while (XPending (display) > 0)
            {
                XEvent event;
                XNextEvent (display, &event);
            }
        }
    }

private:
    std::set<std::string> classes()
    {
        std::set<std::string> found;
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) == 0)
            return found;
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes;
            XClassHint hint {};
            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
                && XGetClassHint (display, children[i], &hint) != 0)
            {
                found.insert (hint.res_class != nullptr ? hint.res_class : "");
                XFree (hint.res_name);
                XFree (hint.res_class);
            }
        }
        XFree (children);
        return found;
    }

    Display* display;
};

std::string desktopEntry (const std::string& key)
{
    std::istringstream in (readFile (QZ_DESKTOP_FILE));
    for (std::string line; std::getline (in, line);)
        if (line.rfind (key + "=", 0) == 0)
            return line.substr (key.size() + 1);
    return {};
}

// A JACK client that plays a side-only test signal into the Standalone and
// records what comes back. The process callback only fills and copies
// preallocated buffers; the test thread waits on semaphores with deadlines.
class Loopback
{
public:
    explicit Loopback (const std::string& server)
    {
        sem_init (&portsChanged, 0, 0);
        sem_init (&recorded, 0, 0);
        jack_status_t status {};
        client = jack_client_open ("qz-loopback", (jack_options_t) (JackNoStartServer | JackServerName), &status, server.c_str());
        if (client == nullptr)
            return;
        for (int c = 0; c < 2; ++c)
        {
            out[(size_t) c] = jack_port_register (client, ("out_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
            in[(size_t) c] = jack_port_register (client, ("in_" + std::to_string (c + 1)).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
            capture[(size_t) c].assign ((size_t) measureFrames, 0.0f);
        }
        jack_set_port_registration_callback (
            client, [] (jack_port_id_t, int, void* self) { sem_post (&static_cast<Loopback*> (self)->portsChanged); }, this);
        jack_set_process_callback (
            client, [] (jack_nframes_t n, void* self) { return static_cast<Loopback*> (self)->process (n); }, this);
        active = jack_activate (client) == 0;
    }

    ~Loopback()
    {
        if (client != nullptr)
            jack_client_close (client);
        sem_destroy (&portsChanged);
        sem_destroy (&recorded);
    }

    bool ready() const { return active && jack_get_sample_rate (client) == (jack_nframes_t) sampleRate; }

    // Waits, on JACK's registration callback, until every port is there.
    bool waitForPorts (const std::vector<std::string>& names, int seconds)
    {
        const auto deadline = deadlineIn (seconds);
        for (;;)
        {
            bool all = true;
            for (const auto& name : names)
                all = all && jack_port_by_name (client, name.c_str()) != nullptr;
            if (all)
                return true;
            while (sem_timedwait (&portsChanged, &deadline) != 0)
                if (errno != EINTR)
                    return false;
        }
    }

    bool connectThrough (const std::string& peer)
    {
        bool ok = true;
        for (int c = 0; c < 2; ++c)
        {
            const auto n = std::to_string (c + 1);
            ok = ok && jack_connect (client, jack_port_name (out[(size_t) c]), (peer + ":in_" + n).c_str()) == 0;
            ok = ok && jack_connect (client, (peer + ":out_" + n).c_str(), jack_port_name (in[(size_t) c])) == 0;
        }
        startFrame.store (frame.load());
        return ok;
    }

    bool waitForRecording (int seconds)
    {
        const auto deadline = deadlineIn (seconds);
        while (sem_timedwait (&recorded, &deadline) != 0)
            if (errno != EINTR)
                return false;
        return true;
    }

    const std::vector<float>& channel (int c) const { return capture[(size_t) c]; }

private:
    int process (jack_nframes_t n)
    {
        auto* left = static_cast<float*> (jack_port_get_buffer (out[0], n));
        auto* right = static_cast<float*> (jack_port_get_buffer (out[1], n));
        const float* back[2] = { static_cast<const float*> (jack_port_get_buffer (in[0], n)),
                                 static_cast<const float*> (jack_port_get_buffer (in[1], n)) };
        const long long first = frame.load();
        const long long start = startFrame.load() + settleFrames;
        for (jack_nframes_t i = 0; i < n; ++i)
        {
            const double t = (double) (first + i) / sampleRate;
            const auto v = (float) (amplitude * (std::sin (2.0 * M_PI * bassHz * t) + std::sin (2.0 * M_PI * highHz * t)));
            left[i] = v;
            right[i] = -v; // side only: no mono in it at all
            const long long k = first + i - start;
            if (startFrame.load() >= 0 && k >= 0 && k < measureFrames)
                for (int c = 0; c < 2; ++c)
                    capture[(size_t) c][(size_t) k] = back[c][i];
            if (startFrame.load() >= 0 && k == measureFrames - 1)
                sem_post (&recorded);
        }
        frame.store (first + n);
        return 0;
    }

    jack_client_t* client = nullptr;
    bool active = false;
    std::array<jack_port_t*, 2> out {}, in {};
    std::array<std::vector<float>, 2> capture;
    std::atomic<long long> frame { 0 }, startFrame { -1 };
    sem_t portsChanged, recorded;
};
} // namespace

TEST (StandaloneJack, TakesJackAndProcessesWithInputLive)
{
    const fs::path work = fs::path (QZ_TEST_OUTPUT_DIR) / ("standalone-jack-" + std::to_string (::getpid()));
    fs::remove_all (work);
    const fs::path home = work / "home";
    fs::create_directories (home);

    // A server of our own name: nothing else on the machine shares it.
    const std::string server = "qz-test-" + std::to_string (::getpid());
    const std::vector<std::string> env { "HOME=" + home.string(), "JACK_DEFAULT_SERVER=" + server,
                                         "XDG_CONFIG_HOME=" + (home / ".config").string(),
                                         "XDG_DATA_HOME=" + (home / ".local/share").string() };

    qztest::Child jackd (QZ_JACKD, { "-n", server, "--no-realtime", "-d", "dummy", "-r", std::to_string (sampleRate), "-p", "256" },
                         env, (work / "jackd.log").string());
    ASSERT_TRUE (jackd.started());
    qztest::Child wait (QZ_JACK_WAIT, { "-s", server, "-w", "-t", "20" }, env, (work / "jack_wait.log").string());
    ASSERT_TRUE (wait.succeeds (30000)) << readFile (work / "jackd.log");

    // The second start reads the settings the first one saved on its quit.
    for (const char* run : { "first start, empty HOME", "second start" })
    {
        SCOPED_TRACE (run);
        Loopback loopback (server);
        ASSERT_TRUE (loopback.ready()) << readFile (work / "jackd.log");

        MappedWindows windows;
        ASSERT_TRUE (windows.usable()) << "no X display";
        qztest::Child standalone (QZ_STANDALONE_BINARY, {}, env, (work / "standalone.log").string());
        ASSERT_TRUE (standalone.started());
        const std::string name = "QZ-Imbra";
        ASSERT_TRUE (loopback.waitForPorts ({ name + ":in_1", name + ":in_2", name + ":out_1", name + ":out_2" }, 60))
            << "the Standalone registered no JACK ports\n"
            << readFile (work / "standalone.log");

        // The menu entry's StartupWMClass is the window's X class: the dock
        // matches the running window to the entry by it.
        const auto windowClass = desktopEntry ("StartupWMClass");
        EXPECT_FALSE (windowClass.empty());
        EXPECT_TRUE (windows.waitForClass (windowClass, 60)) << "no window of class " << windowClass;

        ASSERT_TRUE (loopback.connectThrough (name));
        ASSERT_TRUE (loopback.waitForRecording (60));

        // Side and mid of what came back, against the side that went in.
        std::vector<float> side ((size_t) measureFrames), mid ((size_t) measureFrames);
        for (size_t i = 0; i < side.size(); ++i)
        {
            side[i] = 0.5f * (loopback.channel (0)[i] - loopback.channel (1)[i]);
            mid[i] = 0.5f * (loopback.channel (0)[i] + loopback.channel (1)[i]);
        }
        const auto dB = [] (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1.0e-9)); };
        const double highSide = dB (toneAmplitude (side, highHz) / amplitude);
        const double bassSide = dB (toneAmplitude (side, bassHz) / amplitude);
        SCOPED_TRACE ("side at 1 kHz " + std::to_string (highSide) + " dB, at 50 Hz " + std::to_string (bassSide) + " dB");
        EXPECT_NEAR (highSide, 0.0, 0.5) << "the input is muted or the width is not 100 %";
        EXPECT_LT (bassSide, -20.0) << "the bass came back wide: not processed";
        EXPECT_LT (dB (toneAmplitude (mid, highHz) / amplitude), -40.0);

        // A quit by signal saves the settings as the window's close button does.
        ASSERT_TRUE (standalone.stop (SIGTERM, 30000)) << readFile (work / "standalone.log");
        const auto settings = readFile (home / ".config/QZ-Imbra.settings");
        EXPECT_NE (settings.find ("name=\"shouldMuteInput\" val=\"0\""), std::string::npos) << settings;
        EXPECT_NE (settings.find ("name=\"filterState\""), std::string::npos) << settings;
    }

    EXPECT_TRUE (jackd.stop (SIGTERM, 30000)) << readFile (work / "jackd.log");
    fs::remove_all (work);
}
