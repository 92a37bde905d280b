// The Standalone application: JUCE's standalone window and plug-in holder, run by an application of
// the product's own that keeps the plug-in's state however the program ends. JUCE's own application
// writes the state into its settings file only when the window is closed or the system asks it to
// quit, and keeps a failed write to itself; this one also writes it
// - three to four seconds after each change (compared once a second; the settings file is written
//   three seconds after its last change),
// - at every quit, whatever asked for it: JUCE quits on SIGINT without asking the application,
// - on SIGTERM (a logout, a session manager, kill), which asks the application to quit,
// - when the X display goes away, just before Xlib ends the process;
// and a write that fails is logged and told in the window, and tried again at the next one.
// Compiled into the Standalone executable only: no plug-in format carries any of it.
#include "framework/core/QVXProcessorInterface.h"
#include "framework/platform/QVXXlibEventQueue.h"
#include "product/TovrenStandaloneSettingsWriter.h"

#include <juce_audio_plugin_client/juce_audio_plugin_client.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include "framework/processor/QVXAudioDeviceWatch.h"
#include "framework/ui/toolkit/QVXAudioSettingsSizeNote.h"
#include "product/TovrenStandaloneDeviceLoss.h"

#if JUCE_LINUX
 #include "product/TovrenStandaloneDisplayLoss.h"

 #include <atomic>
 #include <cerrno>
 #include <csignal>
 #include <fcntl.h>
 #include <unistd.h>
#endif

#include <memory>

namespace
{
/** JUCE's window places itself where it last was, kept on that display at its size of the moment,
    and only then takes its resizable border, which can leave the border's width past the display's
    right and bottom edges: the window is moved back inside its display once it has its final size. */
void keepOnItsDisplay (juce::Component& window)
{
    const auto bounds = window.getBounds();
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect (bounds))
        window.setTopLeftPosition (bounds.constrainedWithin (display->userArea).getPosition());
}

/** JUCE's window is on the desktop from its construction, so the X server is asked for every size it
    passes through as it is laid out: its content's, its place kept on its display, then its resizable
    border's. A window manager carries such requests out when it gets to them, and JUCE takes the
    window's size from the server at each configure event: read before the last request was carried
    out, a size from before the border lays the editor out smaller, and window and editor keep it. The
    native window is made anew once the window has its final bounds, before it shows: the server and
    the window manager then never hold another size. */
void remakeAtItsFinalBounds (juce::TopLevelWindow& window)
{
    window.removeFromDesktop();
    window.addToDesktop();
}
} // namespace

#if JUCE_LINUX
namespace
{
// The write end of the pipe through which SIGTERM wakes the message thread; -1 until there is one.
std::atomic<int> terminationPipe { -1 };
static_assert (std::atomic<int>::is_always_lock_free, "read inside a signal handler");

void onTerminationSignal (int)
{
    // Async-signal-safe: one byte into a non-blocking pipe. A full pipe already holds a request.
    const auto savedErrno = errno;
    const char request = 1;
    [[maybe_unused]] const auto written = ::write (terminationPipe.load(), &request, 1);
    errno = savedErrno;
}

/** SIGTERM as a request to quit, delivered on the message thread. The handler is installed with
    SA_RESETHAND: a second SIGTERM, should the quit hang, ends the process as the default does. The
    pipe stays open until the process ends, so a handler running on another thread while this is
    taken down never writes into a descriptor that was closed and reused. */
class TerminationRequests
{
public:
    /** Message thread. onRequest runs on the message thread, once per SIGTERM. */
    explicit TerminationRequests (std::function<void()> onRequest)
    {
        int ends[2];

        if (::pipe2 (ends, O_NONBLOCK | O_CLOEXEC) != 0)
            return;   // SIGTERM then ends the program as before; the state saved after each change stays

        readEnd = ends[0];
        terminationPipe.store (ends[1]);

        juce::LinuxEventLoop::registerFdCallback (readEnd, [request = std::move (onRequest)] (int fd)
        {
            char drained[16];
            while (::read (fd, drained, sizeof (drained)) > 0) {}
            request();
        });

        struct sigaction action {};
        action.sa_handler = onTerminationSignal;
        action.sa_flags = static_cast<int> (SA_RESETHAND | SA_RESTART);   // SA_RESETHAND is the sign bit
        sigemptyset (&action.sa_mask);
        installed = ::sigaction (SIGTERM, &action, &previous) == 0;
    }

    /** Message thread. Puts the disposition found back and stops watching the pipe. */
    ~TerminationRequests()
    {
        if (installed)
            ::sigaction (SIGTERM, &previous, nullptr);

        if (readEnd >= 0)
            juce::LinuxEventLoop::unregisterFdCallback (readEnd);
    }

private:
    int readEnd = -1;
    struct sigaction previous {};
    bool installed = false;

    JUCE_DECLARE_NON_COPYABLE (TerminationRequests)
};
} // namespace
#endif

class TovrenStandaloneApplication : public juce::JUCEApplication,
                                    private juce::Timer
{
public:
    TovrenStandaloneApplication()
    {
        // The settings file of JUCE's own standalone application, where it was and as it was:
        // ~/.config/Tovren.settings on Linux.
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.osxLibrarySubFolder = "Application Support";
        options.millisecondsBeforeSaving = -1;   // written by settingsWriter, which tells a failure
       #if JUCE_LINUX || JUCE_BSD
        options.folderName = "~/.config";
       #endif
        appProperties.setStorageParameters (options);
        settingsWriter = std::make_unique<TovrenStandaloneSettingsWriter> (
            *appProperties.getUserSettings(), settingsWriteDelayMs, [this] { return _getProcessorInterface(); });
    }

    const juce::String getApplicationName() override { return juce::CharPointer_UTF8 (JucePlugin_Name); }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}

    void initialise (const juce::String&) override
    {
       #if JUCE_LINUX
        terminationRequests = std::make_unique<TerminationRequests> ([this] { systemRequestedQuit(); });
       #endif

        // JUCE's holder, made with the window, opens no device: the device is opened once its ALSA
        // type is stall-safe.
        auto& settings = *appProperties.getUserSettings();
        auto opening = TovrenStandaloneDeviceLoss::beginOpening (settings);
        mainWindow = std::make_unique<juce::StandaloneFilterWindow> (
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
            opening.settingsNamingNoDevice.get(), false);
        TovrenStandaloneDeviceLoss::handOver (std::move (opening), *mainWindow->getPluginHolder(), settings);
        // The audio settings tell the size the device runs at where it is not the one chosen.
        audioSettingsSizeNote = std::make_unique<QVXAudioSettingsSizeNote> (mainWindow->getPluginHolder()->deviceManager);
        keepOnItsDisplay (*mainWindow);
        remakeAtItsFinalBounds (*mainWindow);
        mainWindow->setVisible (true);

        // Once the window has shown: a device still being asked holds the message thread until it
        // answers or its limit passes.
        // For the tests: a quit before the device is opened.
        const auto openDelayMs = juce::SystemStats::getEnvironmentVariable ("TOVREN_STANDALONE_AUDIO_OPEN_DELAY_MS", {})
                                     .getIntValue();
        juce::Timer::callAfterDelay (openDelayMs > 0 ? openDelayMs : audioDeviceOpenDelayMs, []
        {
            if (auto* app = dynamic_cast<TovrenStandaloneApplication*> (juce::JUCEApplicationBase::getInstance()))
                app->_openAudioDevice();
        });

       #if JUCE_LINUX
        // This application runs JUCE's message loop itself: events Xlib takes in during a round trip
        // must not wait there for the next one (a window mapped meanwhile would stay unpainted).
        QVXPlatform::watchXlibEventQueue();
       #endif

        // For the tests: with the comparisons stopped, only a quit can have saved a change.
        const auto comparisonsStopped = juce::SystemStats::getEnvironmentVariable ("TOVREN_STANDALONE_NO_STATE_POLL", {})
                                            .isNotEmpty();

        if (! comparisonsStopped)
            startTimer (statePollMs);

       #if JUCE_LINUX
        TovrenStandaloneDisplayLoss::install ([]
        {
            if (auto* app = dynamic_cast<TovrenStandaloneApplication*> (juce::JUCEApplicationBase::getInstance()))
                app->_saveNow();
        });
       #endif
    }

    void shutdown() override
    {
        stopTimer();
        audioDeviceWatch = nullptr;
        audioSettingsSizeNote = nullptr;

       #if JUCE_LINUX
        TovrenStandaloneDisplayLoss::uninstall();
        QVXPlatform::unwatchXlibEventQueue();
       #endif

        // Before the window goes: its plug-in goes with it. The window and the device settings it
        // writes as it goes are written with the state, once.
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        // Quit before the device was opened, the holder would store its own setup, which names none.
        const auto putStoredSetupBack = TovrenStandaloneDeviceLoss::keepStoredSetup (*appProperties.getUserSettings());
        mainWindow = nullptr;

        if (! audioDeviceOpened)
            putStoredSetupBack();
        (void) settingsWriter->writeNow();   // a failure is logged: the window is gone

       #if JUCE_LINUX
        // Only now: a SIGTERM during the save must not end it (unless it is the second one).
        terminationRequests.reset();
       #endif
    }

    /** The state is saved by shutdown, as for every quit. */
    void systemRequestedQuit() override
    {
        // A modal component (a file chooser, the audio settings) would outlive the quit: close them
        // first, then ask again.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
        {
            juce::Timer::callAfterDelay (100, []
            {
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
    /** Hands a changed state to the settings file, which the settings writer writes
        settingsWriteDelayMs after its last change: a knob turned for a while is written once, after it stops. A state the file holds
        already costs one serialisation on the message thread and writes nothing. */
    void timerCallback() override
    {
        auto* holder = mainWindow != nullptr ? mainWindow->getPluginHolder() : nullptr;

        if (holder == nullptr || holder->settings == nullptr || holder->processor == nullptr)
            return;

        juce::MemoryBlock state;
        holder->processor->getStateInformation (state);

        // The wrapper keeps the state under "filterState" as its base64 text, and restores it from
        // there at the next start.
        if (state.toBase64Encoding() != holder->settings->getValue ("filterState"))
            holder->savePluginState();
    }

    void _openAudioDevice()
    {
        if (mainWindow == nullptr || audioDeviceOpened)
            return;

        audioDeviceOpened = true;
        audioDeviceWatch = TovrenStandaloneDeviceLoss::openAndWatch (*mainWindow->getPluginHolder(),
                                                                     *appProperties.getUserSettings());
    }

    /** The state into the settings file, and the file onto the disk now. */
    void _saveNow()
    {
        if (mainWindow != nullptr)
            mainWindow->pluginHolder->savePluginState();

        (void) settingsWriter->writeNow();
    }

    QVXProcessorInterface* _getProcessorInterface() const
    {
        auto* holder = mainWindow != nullptr ? mainWindow->getPluginHolder() : nullptr;
        return holder != nullptr ? dynamic_cast<QVXProcessorInterface*> (holder->processor.get()) : nullptr;
    }

    // A change reaches the disk three to four seconds after it is made (one comparison period plus
    // the settings file's delay, the one JUCE's file takes by default).
    static constexpr int statePollMs = 1000;
    static constexpr int settingsWriteDelayMs = 3000;
    // Long enough for the window to be painted first.
    static constexpr int audioDeviceOpenDelayMs = 250;

    juce::ApplicationProperties appProperties;
    std::unique_ptr<TovrenStandaloneSettingsWriter> settingsWriter;
    std::unique_ptr<juce::StandaloneFilterWindow> mainWindow;
    std::unique_ptr<QVXAudioDeviceWatch> audioDeviceWatch;
    std::unique_ptr<QVXAudioSettingsSizeNote> audioSettingsSizeNote;
    bool audioDeviceOpened = false;
   #if JUCE_LINUX
    std::unique_ptr<TerminationRequests> terminationRequests;
   #endif

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrenStandaloneApplication)
};

START_JUCE_APPLICATION (TovrenStandaloneApplication)
