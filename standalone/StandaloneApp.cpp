// The Standalone's application on Linux: JUCE's own window and audio holder,
// with two choices made for Linux studios, where a JACK server (or PipeWire's JACK
// layer) usually holds the sound card:
// - until the user chooses a device, the Standalone opens JACK when a JACK
//   server answers, rather than the first device type (ALSA, which that
//   server holds);
// - on JACK its input is live. JUCE mutes a Standalone's input by default
//   so that a laptop's microphone does not feed its own speakers. A JACK
//   graph has no such path: the input carries only what the user connects.
// The audio settings persist in ~/.config/QZ-Imbra.settings, as JUCE's
// Standalone keeps them, and a setup the user chose there always wins.
// SIGTERM (a session's logout, kill) and SIGINT (Ctrl-C) quit the way the
// window's close button does, so the settings and the plug-in state are saved.
#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
// The wrapper's own headers, which JUCE 8 moved from utility/ to detail/.
#if __has_include(<juce_audio_plugin_client/detail/juce_IncludeModuleHeaders.h>)
 #include <juce_audio_plugin_client/detail/juce_CheckSettingMacros.h>
 #include <juce_audio_plugin_client/detail/juce_IncludeSystemHeaders.h>
 #include <juce_audio_plugin_client/detail/juce_IncludeModuleHeaders.h>
 #include <juce_audio_plugin_client/detail/juce_PluginUtilities.h>
#else
 #include <juce_audio_plugin_client/utility/juce_CheckSettingMacros.h>
 #include <juce_audio_plugin_client/utility/juce_IncludeSystemHeaders.h>
 #include <juce_audio_plugin_client/utility/juce_IncludeModuleHeaders.h>
#endif

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// A signal handler may only write(); the message loop reads the other end.
int quitPipe[2] = { -1, -1 };

extern "C" void requestQuit (int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (quitPipe[1], &byte, 1);
}

const juce::String jackTypeName = "JACK";

// The client JACK names as the default output ("system" on jackd) when a
// server answers, or "". JUCE looks this name up in every device type, and
// no ALSA device is called after a JACK client.
juce::String answeringJackDevice()
{
    std::unique_ptr<juce::AudioIODeviceType> jack (juce::AudioIODeviceType::createAudioIODeviceType_JACK());
    if (jack == nullptr)
        return {};
    jack->scanForDevices();
    const auto outputs = jack->getDeviceNames (false);
    if (outputs.isEmpty())
        return {};
    return outputs[juce::jmax (0, jack->getDefaultDeviceIndex (false))];
}

class StandaloneApp final : public juce::JUCEApplication,
                            private juce::ChangeListener
{
public:
    StandaloneApp()
    {
        // JUCE's Standalone's settings file, so that a user's settings carry over.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        appProperties.setStorageParameters (options);
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
        auto* settings = appProperties.getUserSettings();
        // JUCE picks a device by this name only when no setup is saved. It
        // saves one only once the user chooses in the audio settings (until
        // then "audioSetup" is empty), so each start before that prefers a
        // JACK server that answers and otherwise takes ALSA.
        const auto preferredDevice = settings->getXmlValue ("audioSetup") != nullptr ? juce::String() : answeringJackDevice();

        window = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            settings, false, preferredDevice);

        auto& devices = window->getDeviceManager();
        devices.addChangeListener (this);
        deviceTypeChanged (devices.getCurrentAudioDeviceType());
        window->setVisible (true);
        quitOnSignals();
    }

    void shutdown() override
    {
        if (quitPipe[0] >= 0)
            juce::LinuxEventLoop::unregisterFdCallback (quitPipe[0]);
        if (window != nullptr)
            window->getDeviceManager().removeChangeListener (this);
        window = nullptr;
        appProperties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->getPluginHolder()->savePluginState();

        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            // The dialogs close asynchronously; ask again once they have.
            juce::Timer::callAfterDelay (100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
        }
        else
        {
            quit();
        }
    }

private:
    void quitOnSignals()
    {
        if (::pipe2 (quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        juce::LinuxEventLoop::registerFdCallback (quitPipe[0], [this] (int fd) {
            char bytes[16];
            while (::read (fd, bytes, sizeof (bytes)) > 0) {}
            systemRequestedQuit();
        });
        struct sigaction action
        {
        };
        action.sa_handler = requestQuit;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction (SIGTERM, &action, nullptr);
        ::sigaction (SIGINT, &action, nullptr);
    }

    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        if (window != nullptr)
            deviceTypeChanged (window->getDeviceManager().getCurrentAudioDeviceType());
    }

    // Entering JACK makes the input live; the user may still mute it there.
    void deviceTypeChanged (const juce::String& type)
    {
        if (type == lastDeviceType)
            return;
        lastDeviceType = type;
        if (type == jackTypeName)
            window->getPluginHolder()->getMuteInputValue().setValue (false);
    }

    juce::ApplicationProperties appProperties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
    juce::String lastDeviceType;
};
} // namespace

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication() { return new StandaloneApp(); }
