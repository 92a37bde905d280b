// A headless plug-in host for end-to-end checks of the built LV2 and VST3 bundles: loads a bundle as
// a host would, prints what a host learns about it, processes a WAV file, sets parameters, and saves
// and restores the plug-in's state. It links JUCE's hosting code only, never the plug-in's sources.

#include "tests/support/QVXInterposedWaits.h"   // this program's lock, wait and write replacements

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

// JUCE's own copy of serd, compiled into this program for LV2 hosting; its header marks pointers
// with clang's nullability extension.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnullability-extension")
#include <serd/serd.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <memory>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

//==============================================================================
// What a real-time audio call must not do, counted for --automate: this executable's malloc and free
// (here) and its mutex lock, condition waits, sleeps and write (QVXInterposedWaits.h) stand in front
// of the C library's, and the plug-in, loaded into the same process, reaches them too (the link
// exports them). They count only while the calling thread is inside the plug-in's audio call.
namespace audioCall
{
thread_local bool inside = false;

struct Counts
{
    std::atomic<long> allocations { 0 }, frees { 0 }, locks { 0 }, waits { 0 }, writes { 0 };
};

Counts counts;

inline void count (std::atomic<long>& counter) noexcept
{
    if (inside)
        counter.fetch_add (1, std::memory_order_relaxed);
}

std::atomic<int (*) (void**, size_t, size_t)> realPosixMemalign { nullptr };
std::atomic<void* (*) (size_t, size_t)> realAlignedAlloc { nullptr };
} // namespace audioCall

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void __libc_free (void*);

void* malloc (size_t size)
{
    audioCall::count (audioCall::counts.allocations);
    return __libc_malloc (size);
}

void* calloc (size_t count, size_t size)
{
    audioCall::count (audioCall::counts.allocations);
    return __libc_calloc (count, size);
}

void* realloc (void* memory, size_t size)
{
    audioCall::count (audioCall::counts.allocations);
    return __libc_realloc (memory, size);
}

void free (void* memory)
{
    if (memory != nullptr)
        audioCall::count (audioCall::counts.frees);
    __libc_free (memory);
}

int posix_memalign (void** memory, size_t alignment, size_t size)
{
    audioCall::count (audioCall::counts.allocations);
    return qvxInterposed::next (audioCall::realPosixMemalign, "posix_memalign") (memory, alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    audioCall::count (audioCall::counts.allocations);
    return qvxInterposed::next (audioCall::realAlignedAlloc, "aligned_alloc") (alignment, size);
}
}

void qvxInterposed::onLock (pthread_mutex_t*) noexcept { audioCall::count (audioCall::counts.locks); }
void qvxInterposed::onWait() noexcept { audioCall::count (audioCall::counts.waits); }
void qvxInterposed::onWrite() noexcept { audioCall::count (audioCall::counts.writes); }

namespace
{
void printUsage()
{
    std::puts (
        "usage: TovrenHeadlessHost --format LV2|VST3 --plugin <LV2 URI or VST3 bundle path> [options]\n"
        "  --info                 print name, buses, latency, tail, programs and every parameter, and at\n"
        "                         the end whether the plug-in left every signal's handler as the host\n"
        "                         set it (\"signal handlers: as the host set them\" or \"...: changed <names>\")\n"
        "  --mono                 ask for a mono input bus (stereo output)\n"
        "  --rate <Hz>            sample rate when no input file gives one (default 44100)\n"
        "  --block <samples>      block size (default 512)\n"
        "  --set <name>=<value>   set a parameter (by name or index) to a normalised value (repeatable)\n"
        "  --load-state <file>    then hand a state to the plug-in: either the state as this format's host\n"
        "                         saves it (what --save-state writes: Turtle for LV2, JUCE's VST3 host\n"
        "                         state for VST3), or the plug-in's own state bytes (what a session keeps\n"
        "                         inside that), which are wrapped as the host would have saved them; prints\n"
        "                         \"loaded state: host state\" or \"loaded state: plug-in bytes\"\n"
        "  --in <file.wav>        process this file ...\n"
        "  --out <file.wav>       ... into this one (32-bit float); prints how long the render took\n"
        "                         and its speed (\"render: <seconds> s, <factor>x real time\")\n"
        "  --save-state <file>    write the plug-in's state after processing\n"
        "  --no-audio             without --in: process no audio before --info (an LV2 plug-in still\n"
        "                         gets one run of zero samples, the only way LV2 carries its messages)\n"
        "  --generate <seconds>   instead of --in: a generated chord with noise, for demos\n"
        "  --editor <seconds>     open the plug-in's editor in a top-level window for that long, then\n"
        "                         print its size (\"editor: <width>x<height>\"); needs a display\n"
        "  --editor-png <file>    with --editor: write the window's pixels, as on screen, as a PNG\n"
        "  --content-scale <F>    with --editor: give the editor a content scale of F (0.25 to 8), as a\n"
        "                         HiDPI host does; the size printed is then in physical pixels\n"
        "  --editor-audio         with --editor: play the generated chord with noise through the plug-in,\n"
        "                         in real time on a thread of its own, while the editor shows\n"
        "  --editor-silence       with --editor: play silence through the plug-in the same way (a host\n"
        "                         whose transport runs with nothing playing)\n"
        "  --set-param <name>=<value>  with --editor: set a parameter (by name or index) to a normalised\n"
        "                         value halfway through the editor's time, as a host's automation would\n"
        "                         (repeatable)\n"
        "  --automate <blocks>    on an audio thread of the host's own, play the generated chord with noise\n"
        "                         for that many blocks with the parameters still, then as many with every\n"
        "                         parameter moved before each block, as a host's automation does; print\n"
        "                         what the plug-in's audio calls did of each pass (\"still:\" and\n"
        "                         \"automated:\" lines: allocations, frees, locks, waits, writes)\n"
        "  --restore-while-playing <count>  play the generated chord in real time on a thread of the\n"
        "                         host's own while the plug-in's own state is restored count times, as a\n"
        "                         host loading a preset does; prints \"restore <i>: <ms> ms, <n> blocks\n"
        "                         played meanwhile, longest audio call <ms> ms\" for each (the calls\n"
        "                         from its start to 100 ms after its end, each from its wait for the\n"
        "                         instance's callback lock to its end)\n"
        "Exit status: 0 on success; 1 on a usage error (a wrong command line, a parameter that is not\n"
        "there); 2 when the plug-in cannot be loaded, refuses the bus layout or has no editor; 3 when a file\n"
        "cannot be read or written; 4 when the --load-state file is a host state this format's host cannot\n"
        "read or one of another plug-in (nothing is handed over); 5 when the editor's picture cannot be\n"
        "taken (no display connection, or an X server that will not read the screen's pixels). Each\n"
        "failure prints what failed on stderr.");
}

struct Options
{
    juce::String format, plugin, inFile, outFile, saveState, loadState;
    bool info = false, mono = false, noAudio = false, editorAudio = false, editorSilence = false;
    juce::String editorPng;
    double rate = 44100.0, generateSeconds = 0.0, editorSeconds = 0.0, contentScale = 0.0;
    int block = 512, automateBlocks = 0, restoresWhilePlaying = 0;
    juce::StringArray sets, editorSets;
};

std::optional<Options> parse (const juce::StringArray& args)
{
    Options options;

    for (int i = 1; i < args.size(); ++i)
    {
        const auto& arg = args[i];
        const auto next = [&]() -> juce::String { return i + 1 < args.size() ? args[++i] : juce::String(); };

        if (arg == "--format") options.format = next().toUpperCase();
        else if (arg == "--plugin") options.plugin = next();
        else if (arg == "--info") options.info = true;
        else if (arg == "--mono") options.mono = true;
        else if (arg == "--no-audio") options.noAudio = true;
        else if (arg == "--rate") options.rate = next().getDoubleValue();
        else if (arg == "--block") options.block = next().getIntValue();
        else if (arg == "--set") options.sets.add (next());
        else if (arg == "--load-state") options.loadState = next();
        else if (arg == "--save-state") options.saveState = next();
        else if (arg == "--in") options.inFile = next();
        else if (arg == "--out") options.outFile = next();
        else if (arg == "--generate") options.generateSeconds = next().getDoubleValue();
        else if (arg == "--editor") options.editorSeconds = next().getDoubleValue();
        else if (arg == "--editor-png") options.editorPng = next();
        else if (arg == "--content-scale") options.contentScale = next().getDoubleValue();
        else if (arg == "--editor-audio") options.editorAudio = true;
        else if (arg == "--editor-silence") options.editorSilence = true;
        else if (arg == "--set-param") options.editorSets.add (next());
        else if (arg == "--automate") options.automateBlocks = next().getIntValue();
        else if (arg == "--restore-while-playing") options.restoresWhilePlaying = next().getIntValue();
        else return std::nullopt;
    }

    if ((options.format != "LV2" && options.format != "VST3") || options.plugin.isEmpty()
        || options.block <= 0 || options.rate <= 0.0 || options.editorSeconds < 0.0 || options.automateBlocks < 0
        || options.restoresWhilePlaying < 0
        || ((options.editorPng.isNotEmpty() || options.editorAudio || options.editorSilence || ! options.editorSets.isEmpty()
             || options.contentScale != 0.0)
            && options.editorSeconds <= 0.0)
        || (options.contentScale != 0.0 && ! (options.contentScale >= 0.25 && options.contentScale <= 8.0))
        || (options.editorAudio && options.editorSilence))
        return std::nullopt;

    return options;
}

juce::AudioBuffer<float> generateDemo (double seconds, double rate)
{
    const auto numSamples = (int) (seconds * rate);
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (20240601);
    const double chord[] = { 220.0, 277.18, 329.63, 440.0 };

    for (int i = 0; i < numSamples; ++i)
    {
        double sample = 0.0;
        for (const auto hz : chord)
            sample += 0.12 * std::sin (juce::MathConstants<double>::twoPi * hz * i / rate);

        for (int channel = 0; channel < 2; ++channel)
            buffer.setSample (channel, i, (float) (sample + 0.05 * (2.0 * random.nextDouble() - 1.0)));
    }

    return buffer;
}

/** This program's exit statuses; printUsage lists them. */
enum ExitStatus
{
    exitSuccess = 0,
    exitUsage = 1,
    exitPluginUnavailable = 2,
    exitFileError = 3,
    exitStateUnreadable = 4,
    exitPictureUnavailable = 5
};

/** The first X error a request of one connection meets while this is installed. X errors go to one
    handler per process: those of other connections (the plug-in's own, on its own thread) go on to
    the handler it found, as before. Without it Xlib's default handler ends the program with status 1,
    and JUCE's drops the error unseen. Message thread. */
class XErrorCatcher
{
public:
    explicit XErrorCatcher (::Display* displayToWatch) : display (displayToWatch)
    {
        current.store (this);
        previous = XSetErrorHandler (handle);
    }

    ~XErrorCatcher()
    {
        XSync (display, False);
        XSetErrorHandler (previous);
        current.store (nullptr);
    }

    /** The errors so far ("BadMatch (invalid parameter attributes)"), after a round trip; empty for none. */
    juce::String takeError()
    {
        XSync (display, False);
        return std::exchange (error, {});
    }

private:
    static int handle (::Display* display, XErrorEvent* event)
    {
        auto* self = current.load();
        if (self == nullptr || display != self->display)
            return self != nullptr && self->previous != nullptr ? self->previous (display, event) : 0;

        if (self->error.isEmpty())
        {
            char text[128] = {}, request[64] = {};
            XGetErrorText (display, event->error_code, text, (int) sizeof (text));
            XGetErrorDatabaseText (display, "XRequest", juce::String ((int) event->request_code).toRawUTF8(), "an unknown request",
                                   request, (int) sizeof (request));
            self->error = juce::String (text) + " from " + juce::String (request);
        }
        return 0;
    }

    static inline std::atomic<XErrorCatcher*> current { nullptr };
    ::Display* const display;
    XErrorHandler previous = nullptr;
    juce::String error;
};

/** The pixels of a top-level window as the screen shows them, read from the X server: a plug-in's
    editor is a window of its own embedded in the host's, so only the screen shows what it drew. Its
    place is asked of the X server, not of JUCE: a window manager moves a window when it puts its
    frame around it, and JUCE may not have heard of the move yet. An invalid image, with the reason
    in `failure`, when there is no display or the X server will not read those pixels (a part of the
    window off the screen, a server that keeps no pixels for its root window, as a rootless XWayland). */
juce::Image grabWindow (juce::Component& window, juce::String& failure)
{
    auto* peer = window.getPeer();
    if (peer == nullptr || window.getWidth() <= 0 || window.getHeight() <= 0)
    {
        failure = "the editor's window is not on the screen";
        return {};
    }

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        failure = "cannot open the display " + juce::SystemStats::getEnvironmentVariable ("DISPLAY", "(DISPLAY is not set)");
        return {};
    }

    juce::Image result;
    {
        XErrorCatcher errors (display);
        const auto root = DefaultRootWindow (display);
        int left = 0, top = 0;
        ::Window child = 0;
        const auto native = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
        XTranslateCoordinates (display, native, root, 0, 0, &left, &top, &child);
        const juce::Rectangle<int> area (left, top, window.getWidth(), window.getHeight());
        const auto where = juce::String (area.getWidth()) + "x" + juce::String (area.getHeight()) + " at " + juce::String (area.getX())
                           + "," + juce::String (area.getY()) + " on a " + juce::String (DisplayWidth (display, DefaultScreen (display)))
                           + "x" + juce::String (DisplayHeight (display, DefaultScreen (display))) + " screen";

        auto* image = XGetImage (display, root, area.getX(), area.getY(), (unsigned int) area.getWidth(),
                                 (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
        const auto error = errors.takeError();

        if (image == nullptr || error.isNotEmpty())
        {
            failure = "the X server did not read the window's pixels (" + where + "): "
                      + (error.isNotEmpty() ? error : juce::String ("no image"));
        }
        else
        {
            result = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
            const juce::Image::BitmapData pixels (result, juce::Image::BitmapData::writeOnly);

            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto value = XGetPixel (image, x, y);
                    pixels.setPixelColour (x, y, juce::Colour ((juce::uint8) ((value >> 16) & 0xff), (juce::uint8) ((value >> 8) & 0xff),
                                                               (juce::uint8) (value & 0xff)));
                }
        }

        if (image != nullptr)
            XDestroyImage (image);
    }

    XCloseDisplay (display);
    return result;
}

/** Stops the message loop after a time. */
class LoopStopper : private juce::Timer
{
public:
    explicit LoopStopper (int milliseconds) { startTimer (milliseconds); }

private:
    void timerCallback() override
    {
        stopTimer();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }
};

/** A parameter and the normalised value a command line asked for. */
using Assignment = std::pair<juce::AudioProcessorParameter*, float>;

/** "<name or index>=<value>" resolved against the instance's parameters: by name first (hosts order
    parameters differently), then by index; nothing when neither names a parameter. */
std::optional<Assignment> resolveAssignment (juce::AudioPluginInstance& instance, const juce::String& assignment)
{
    const auto& parameters = instance.getParameters();
    const auto key = assignment.upToLastOccurrenceOf ("=", false, false);
    const auto value = juce::jlimit (0.0f, 1.0f, assignment.fromLastOccurrenceOf ("=", false, false).getFloatValue());

    for (auto* parameter : parameters)
        if (parameter->getName (256) == key)
            return Assignment { parameter, value };

    if (key.containsOnly ("0123456789") && key.isNotEmpty() && juce::isPositiveAndBelow (key.getIntValue(), parameters.size()))
        return Assignment { parameters[key.getIntValue()], value };

    std::fprintf (stderr, "no parameter %s\n", key.toRawUTF8());
    return std::nullopt;
}

/** Sets parameters once, after a time, on the message thread, as a host's automation would. */
class DelayedAssignments : private juce::Timer
{
public:
    DelayedAssignments (std::vector<Assignment> toApply, int milliseconds) : assignments (std::move (toApply))
    {
        if (! assignments.empty())
            startTimer (juce::jmax (1, milliseconds));
    }

private:
    void timerCallback() override
    {
        stopTimer();
        for (const auto& [parameter, value] : assignments)
            parameter->setValueNotifyingHost (value);
    }

    std::vector<Assignment> assignments;
};

/** Plays the generated chord with noise (or silence) through the plug-in, looped, one block per
    block's duration, on a thread of its own, as a host's audio thread would while its window shows. */
class RealTimePlayer : private juce::Thread
{
public:
    RealTimePlayer (juce::AudioPluginInstance& instanceToPlay, double rateToUse, int blockToUse, bool silent)
        : juce::Thread ("Host audio"), instance (instanceToPlay), rate (rateToUse), block (blockToUse),
          source (generateDemo (4.0, rateToUse))
    {
        if (silent)
            source.clear();
        startThread (juce::Thread::Priority::high);
    }

    ~RealTimePlayer() override { stopThread (2000); }

    /** Any thread. The blocks played so far, each counted once it holds the callback lock: a block a
        restore holds off that lock is not. */
    long getBlocksPlayed() const noexcept { return blocksPlayed.load(); }
    /** Any thread. The longest audio call since the last time this was asked, in milliseconds, from
        the wait for the callback lock to the call's end. */
    double takeLongestCallMs() noexcept { return longestCallMs.exchange (0.0); }

private:
    void run() override
    {
        const auto inputs = juce::jmin (2, instance.getTotalNumInputChannels());
        juce::AudioBuffer<float> buffer (juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()), block);
        juce::MidiBuffer midi;
        const auto length = source.getNumSamples();
        auto due = juce::Time::getMillisecondCounterHiRes();

        for (int position = 0; ! threadShouldExit(); position = (position + block) % length)
        {
            buffer.clear();
            for (int channel = 0; channel < inputs; ++channel)
                for (int i = 0; i < block; ++i)
                    buffer.setSample (channel, i, source.getSample (channel, (position + i) % length));

            const auto callStart = juce::Time::getMillisecondCounterHiRes();
            {
                const juce::ScopedLock lock (instance.getCallbackLock());
                blocksPlayed.fetch_add (1);
                instance.processBlock (buffer, midi);
            }
            const auto callMs = juce::Time::getMillisecondCounterHiRes() - callStart;
            if (callMs > longestCallMs.load())
                longestCallMs.store (callMs);
            midi.clear();

            due += 1000.0 * block / rate;
            const auto ahead = due - juce::Time::getMillisecondCounterHiRes();
            if (ahead > 1.0)
                wait ((int) ahead);
        }
    }

    juce::AudioPluginInstance& instance;
    const double rate;
    const int block;
    juce::AudioBuffer<float> source;
    std::atomic<long> blocksPlayed { 0 };
    std::atomic<double> longestCallMs { 0.0 };
};

/** Plays the plug-in in real time while this (the message) thread restores the plug-in's own state
    count times, as a host does when the user loads a preset: JUCE's LV2 host holds the instance's
    callback lock across a restore unless the plug-in's description declares its restore thread-safe,
    and its audio thread then plays no block until the restore returns. Prints each restore's time,
    the blocks played meanwhile and the longest audio call from its start to 100 ms after its end. */
void restoreWhilePlaying (juce::AudioPluginInstance& instance, double rate, int block, int count)
{
    juce::MemoryBlock state;
    instance.getStateInformation (state);
    RealTimePlayer player (instance, rate, block, false);

    // Some blocks first, and after each restore the length of its fade-in, 40 ms, and more.
    const auto waitForBlocks = [&player] (long blocks)
    {
        const auto target = player.getBlocksPlayed() + blocks;
        for (int waited = 0; player.getBlocksPlayed() < target && waited < 10000; ++waited)
            juce::Thread::sleep (1);
    };
    const auto blocksIn100Ms = (long) std::ceil (0.1 * rate / block);
    waitForBlocks (blocksIn100Ms);

    for (int i = 0; i < count; ++i)
    {
        const auto before = player.getBlocksPlayed();
        player.takeLongestCallMs();
        const auto start = juce::Time::getMillisecondCounterHiRes();
        instance.setStateInformation (state.getData(), (int) state.getSize());
        const auto ms = juce::Time::getMillisecondCounterHiRes() - start;
        const auto blocks = player.getBlocksPlayed() - before;
        waitForBlocks (blocksIn100Ms);
        std::printf ("restore %d: %.1f ms, %ld blocks played meanwhile, longest audio call %.1f ms\n", i, ms, blocks,
                     player.takeLongestCallMs());
    }
}

/** Plays the plug-in on a thread of the host's own, as a host's audio thread does, while this (the
    message) thread runs the message loop: blocks with the parameters still, then as many with every
    parameter given a new value before each block (JUCE's LV2 host hands it over inside the next
    audio call, where the plug-in's wrapper sets the plug-in's parameter). Prints what the plug-in's
    audio calls did in each pass, and whether the output stayed finite and sounding. */
void automate (juce::AudioPluginInstance& instance, double rate, int block, int numBlocks)
{
    std::vector<juce::AudioProcessorParameter*> moved;
    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter())
            moved.push_back (parameter);

    const auto source = generateDemo (2.0, rate);
    const auto numChannels = juce::jmax (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    const auto inputs = juce::jmin (2, instance.getTotalNumInputChannels());
    juce::AudioBuffer<float> buffer (numChannels, block);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    bool finite = true;
    long changes = 0;

    const auto printPass = [&] (const char* name)
    {
        auto& c = audioCall::counts;
        std::printf ("%s: blocks %d, parameter changes %ld, allocations %ld, frees %ld, locks %ld, waits %ld, writes %ld\n",
                     name, numBlocks, changes, c.allocations.exchange (0), c.frees.exchange (0), c.locks.exchange (0),
                     c.waits.exchange (0), c.writes.exchange (0));
    };

    std::thread audio ([&]
    {
        for (int pass = 0; pass < 2; ++pass)
        {
            for (int b = 0, position = 0; b < numBlocks; ++b, position = (position + block) % (source.getNumSamples() - block))
            {
                buffer.clear();
                for (int channel = 0; channel < inputs; ++channel)
                    buffer.copyFrom (channel, 0, source, channel, position, block);

                if (pass == 1)
                    for (size_t p = 0; p < moved.size(); ++p, ++changes)
                        moved[p]->setValue (0.5f + 0.45f * std::sin (0.05f * (float) b + (float) p));

                {
                    const juce::ScopedLock lock (instance.getCallbackLock());
                    audioCall::inside = true;
                    instance.processBlock (buffer, midi);
                    audioCall::inside = false;
                }
                midi.clear();

                const auto magnitude = buffer.getMagnitude (0, block);
                finite = finite && std::isfinite (magnitude);
                peak = juce::jmax (peak, magnitude);
            }

            if (pass == 0)
                printPass ("still");
        }

        printPass ("automated");
        juce::MessageManager::callAsync ([] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    audio.join();
    std::printf ("output: %s, peak %.3f\n", finite ? "finite" : "not finite", peak);
}

/** Shows the plug-in's editor in a top-level window for the time asked (with audio playing and
    parameters set halfway when asked), then prints its size and writes the window's pixels. The
    exit status it ends with: success, the plug-in has no editor, the picture cannot be taken, or its
    file cannot be written. */
ExitStatus showEditor (juce::AudioPluginInstance& instance, const Options& options, double rate, std::vector<Assignment> assignments)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    if (editor == nullptr)
    {
        std::fprintf (stderr, "the plug-in has no editor\n");
        return exitPluginUnavailable;
    }

    // As a HiDPI host does once it knows its window's scale: JUCE passes it on to the plug-in's view
    // (IPlugViewContentScaleSupport, LV2's ui:scaleFactor option), and sizes this window in physical pixels.
    if (options.contentScale > 0.0)
        editor->setScaleFactor (static_cast<float> (options.contentScale));

    // The editor is the top-level window itself, at the size it chose: a frame around it would hand
    // it its own, still empty, content size first, and the plug-in would take that as a host resize.
    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowAppearsOnTaskbar);
    editor->setVisible (true);

    {
        const auto milliseconds = juce::roundToInt (options.editorSeconds * 1000.0);
        const auto player = options.editorAudio || options.editorSilence
                                ? std::make_unique<RealTimePlayer> (instance, rate, options.block, options.editorSilence)
                                : nullptr;
        const DelayedAssignments automation (std::move (assignments), milliseconds / 2);
        const LoopStopper stopper (milliseconds);
        juce::MessageManager::getInstance()->runDispatchLoop();
    }

    std::printf ("editor: %dx%d\n", editor->getWidth(), editor->getHeight());

    auto result = exitSuccess;
    if (options.editorPng.isNotEmpty())
    {
        // No file is left where the picture would be: an old one would pass for this run's.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.editorPng);
        file.deleteFile();
        juce::String failure;
        const auto image = grabWindow (*editor, failure);

        if (! image.isValid())
        {
            std::fprintf (stderr, "cannot take the editor's picture for %s: %s\n", options.editorPng.toRawUTF8(), failure.toRawUTF8());
            result = exitPictureUnavailable;
        }
        else
        {
            juce::FileOutputStream stream (file);
            juce::PNGImageFormat png;
            if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            {
                std::fprintf (stderr, "cannot write %s\n", options.editorPng.toRawUTF8());
                result = exitFileError;
            }
        }
    }

    // Deleting the editor detaches the plug-in's view before its window goes with the editor's.
    editor.reset();
    return result;
}

/** What --load-state hands the plug-in: the bytes in the form this format's host reads, and which
    form the file was in; or, when the file can be neither, why. */
struct StateToLoad
{
    juce::MemoryBlock hostState;
    juce::String form, problem;
};

/** What a Turtle text says of LV2 states, read with serd, the reader under JUCE's LV2 host, and the
    prefixes that host's lilv declares before it reads a state (its own writer leaves them out). */
struct Lv2StateScan
{
    juce::String problem;                     // why the text is not one whole document; empty when it is
    std::vector<std::string> presets;         // the subjects that are a pset:Preset
    std::map<std::string, std::string> appliesTo;

    explicit Lv2StateScan (const std::string& text)
    {
        for (const auto& [prefix, uri] : { std::pair<const char*, const char*> { "atom", "http://lv2plug.in/ns/ext/atom#" },
                                           { "lv2", "http://lv2plug.in/ns/lv2core#" }, { "pset", "http://lv2plug.in/ns/ext/presets#" },
                                           { "rdf", "http://www.w3.org/1999/02/22-rdf-syntax-ns#" },
                                           { "rdfs", "http://www.w3.org/2000/01/rdf-schema#" },
                                           { "state", "http://lv2plug.in/ns/ext/state#" },
                                           { "xsd", "http://www.w3.org/2001/XMLSchema#" } })
            serd_env_set_prefix_from_strings (env, reinterpret_cast<const uint8_t*> (prefix), reinterpret_cast<const uint8_t*> (uri));

        auto* reader = serd_reader_new (SERD_TURTLE, this, nullptr, onBase, onPrefix, onStatement, nullptr);
        serd_reader_set_error_sink (reader, onError, this);
        const auto status = serd_reader_read_string (reader, reinterpret_cast<const uint8_t*> (text.c_str()));
        serd_reader_free (reader);
        if (status != SERD_SUCCESS && problem.isEmpty())
            problem = reinterpret_cast<const char*> (serd_strerror (status));
    }

    ~Lv2StateScan() { serd_env_free (env); }

private:
    /** A node as the URI or text it stands for; empty for a prefix the document never declared. */
    std::string expand (const SerdNode* node) const
    {
        if (node->type != SERD_CURIE)
            return std::string (reinterpret_cast<const char*> (node->buf), node->n_bytes);
        auto uri = serd_env_expand_node (env, node);
        std::string result (uri.buf != nullptr ? reinterpret_cast<const char*> (uri.buf) : "", uri.n_bytes);
        serd_node_free (&uri);
        return result;
    }

    static SerdStatus onBase (void* handle, const SerdNode* uri)
    {
        return serd_env_set_base_uri (static_cast<Lv2StateScan*> (handle)->env, uri);
    }

    static SerdStatus onPrefix (void* handle, const SerdNode* name, const SerdNode* uri)
    {
        return serd_env_set_prefix (static_cast<Lv2StateScan*> (handle)->env, name, uri);
    }

    static SerdStatus onStatement (void* handle, SerdStatementFlags, const SerdNode*, const SerdNode* subject,
                                   const SerdNode* predicate, const SerdNode* object, const SerdNode*, const SerdNode*)
    {
        auto& self = *static_cast<Lv2StateScan*> (handle);
        for (const auto* node : { subject, predicate, object })
            if (node->type == SERD_CURIE && self.expand (node).empty())
            {
                // lilv drops such a statement without a word.
                self.problem = "the prefix of " + juce::String::fromUTF8 (reinterpret_cast<const char*> (node->buf), (int) node->n_bytes)
                               + " is not declared";
                return SERD_ERR_BAD_CURIE;
            }

        const auto property = self.expand (predicate);
        if (property == "http://www.w3.org/1999/02/22-rdf-syntax-ns#type" && self.expand (object) == "http://lv2plug.in/ns/ext/presets#Preset")
            self.presets.push_back (self.expand (subject));
        else if (property == "http://lv2plug.in/ns/lv2core#appliesTo")
            self.appliesTo[self.expand (subject)] = self.expand (object);
        return SERD_SUCCESS;
    }

    static SerdStatus onError (void* handle, const SerdError* error)
    {
        auto& first = static_cast<Lv2StateScan*> (handle)->problem;
        if (first.isEmpty())
        {
            char message[256] = {};
            std::vsnprintf (message, sizeof (message), error->fmt, *error->args);
            first = juce::String (message).trim() + " at line " + juce::String (error->line) + ", column " + juce::String (error->col);
        }
        return SERD_SUCCESS;
    }

    SerdEnv* env = serd_env_new (nullptr);

    JUCE_DECLARE_NON_COPYABLE (Lv2StateScan)
};

/** The state in a --load-state file, in the form this format's host hands to the plug-in. The file
    is that form itself (what --save-state writes) or the plug-in's own state bytes, what a session
    keeps inside it, which are wrapped here as the host saves them: for VST3 as the IComponent state
    of JUCE's VST3 host, for LV2 as the state string JUCE's LV2 plug-ins store (an LV2 session's
    Turtle holds the same base64 text). */
StateToLoad stateToLoad (const juce::String& format, const juce::String& pluginUri, const juce::MemoryBlock& file)
{
    if (format == "VST3")
    {
        if (const auto xml = juce::AudioPluginInstance::getXmlFromBinary (file.getData(), (int) file.getSize());
            xml != nullptr && xml->hasTagName ("VST3PluginState"))
        {
            juce::MemoryBlock component;
            const auto* element = xml->getChildByName ("IComponent");
            if (element == nullptr || ! component.fromBase64Encoding (element->getAllSubText()))
                return { {}, {}, "a VST3 host state that holds no readable plug-in state (IComponent)" };
            return { file, "host state", {} };
        }

        juce::XmlElement wrapped ("VST3PluginState");
        wrapped.createNewChildElement ("IComponent")->addTextElement (file.toBase64Encoding());
        StateToLoad result { {}, "plug-in bytes", {} };
        juce::AudioPluginInstance::copyXmlToBinary (wrapped, result.hostState);
        return result;
    }

    // Up to a NUL, as the host reads it: a Turtle document holds none.
    const auto* bytes = static_cast<const char*> (file.getData());
    const std::string document (bytes, bytes != nullptr ? strnlen (bytes, file.getSize()) : 0);
    const Lv2StateScan scan (document);
    // A text that names what only an LV2 state holds is taken for one, and must read as one.
    const std::array<const char*, 4> lv2StateWords { "pset:Preset", "lv2:appliesTo", "http://lv2plug.in/ns/ext/presets#",
                                                     "http://lv2plug.in/ns/ext/state#" };
    const auto namesAnLv2State = std::any_of (lv2StateWords.begin(), lv2StateWords.end(),
                                              [&] (const char* word) { return document.find (word) != std::string::npos; });

    if (scan.problem.isEmpty() || namesAnLv2State)
    {
        if (scan.problem.isNotEmpty())
            return { {}, {}, "an LV2 state the host cannot read: " + scan.problem };
        if (scan.presets.empty())
            return { {}, {}, "Turtle that holds no LV2 state (no pset:Preset)" };
        for (const auto& preset : scan.presets)
        {
            const auto found = scan.appliesTo.find (preset);
            if (found == scan.appliesTo.end())
                return { {}, {}, "an LV2 state that names no plug-in (no lv2:appliesTo)" };
            if (juce::String::fromUTF8 (found->second.c_str()) != pluginUri)
                return { {}, {}, "the LV2 state of another plug-in, " + juce::String::fromUTF8 (found->second.c_str()) };
        }
        return { file, "host state", {} };
    }

    const auto turtle = "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
                        "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
                        "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n"
                        "<" + pluginUri + "/savedState>\n"
                        "\ta pset:Preset ;\n"
                        "\tlv2:appliesTo <" + pluginUri + "> ;\n"
                        "\tstate:state [\n"
                        "\t\t<" + pluginUri + ":StateString> \"" + file.toBase64Encoding() + "\"\n"
                        "\t] .\n";
    StateToLoad result { {}, "plug-in bytes", {} };
    result.hostState.append (turtle.toRawUTF8(), turtle.getNumBytesAsUTF8());
    return result;
}

using SignalDispositions = std::array<struct sigaction, NSIG>;

/** Every signal's handler and flags in this process now. */
SignalDispositions takeSignalDispositions()
{
    SignalDispositions dispositions {};
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
        ::sigaction (signalNumber, nullptr, &dispositions[(size_t) signalNumber]);
    return dispositions;
}

/** The names of the signals whose handler or flags differ ("SIGTERM", or the number). */
juce::String changedSignals (const SignalDispositions& before, const SignalDispositions& after)
{
    juce::StringArray names;
    for (int signalNumber = 1; signalNumber < NSIG; ++signalNumber)
    {
        const auto& a = before[(size_t) signalNumber];
        const auto& b = after[(size_t) signalNumber];
        // sa_handler and sa_sigaction share their storage.
        if (a.sa_handler != b.sa_handler || a.sa_flags != b.sa_flags)
        {
            const auto* abbreviation = ::sigabbrev_np (signalNumber);
            names.add (abbreviation != nullptr ? "SIG" + juce::String (abbreviation) : juce::String (signalNumber));
        }
    }
    return names.joinIntoString (", ");
}

ExitStatus run (const Options& options)
{
    // A plug-in is a guest in its host's process: whatever it does, the host's signal handlers stay.
    const auto hostSignalDispositions = takeSignalDispositions();

    juce::AudioPluginFormatManager formats;
    if (options.format == "LV2")
        formats.addFormat (new juce::LV2PluginFormat());
    else
        formats.addFormat (new juce::VST3PluginFormat());

    auto* format = formats.getFormat (0);

    // JUCE's LV2 hosting searches only its fixed folders; LV2_PATH adds the ones a host is told of.
    const auto lv2Path = juce::SystemStats::getEnvironmentVariable ("LV2_PATH", {});
    if (options.format == "LV2" && lv2Path.isNotEmpty())
        format->searchPathsForPlugins (juce::FileSearchPath (lv2Path.replaceCharacter (':', ';')), true, false);

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, options.plugin);

    if (found.isEmpty())
    {
        std::fprintf (stderr, "no %s plug-in found at %s\n", options.format.toRawUTF8(), options.plugin.toRawUTF8());
        return exitPluginUnavailable;
    }

    // Input audio decides the rate when there is a file.
    juce::AudioBuffer<float> input;
    double rate = options.rate;
    juce::AudioFormatManager audioFormats;
    audioFormats.registerBasicFormats();

    if (options.inFile.isNotEmpty())
    {
        std::unique_ptr<juce::AudioFormatReader> reader (audioFormats.createReaderFor (juce::File::getCurrentWorkingDirectory().getChildFile (options.inFile)));
        if (reader == nullptr || reader->lengthInSamples > (1 << 26))
        {
            std::fprintf (stderr, "cannot read %s\n", options.inFile.toRawUTF8());
            return exitFileError;
        }
        input.setSize ((int) juce::jmax (1u, reader->numChannels), (int) reader->lengthInSamples);
        reader->read (&input, 0, (int) reader->lengthInSamples, 0, true, true);
        rate = reader->sampleRate;
    }
    else if (options.generateSeconds > 0.0)
    {
        input = generateDemo (options.generateSeconds, rate);
    }

    juce::String error;
    auto instance = formats.createPluginInstance (*found[0], rate, options.block, error);

    if (instance == nullptr)
    {
        std::fprintf (stderr, "cannot load the plug-in: %s\n", error.toRawUTF8());
        return exitPluginUnavailable;
    }

    if (options.mono)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        if (! instance->setBusesLayout (layout))
        {
            std::fprintf (stderr, "the plug-in refused a mono input\n");
            return exitPluginUnavailable;
        }
    }

    instance->enableAllBuses();

    auto& parameters = instance->getParameters();

    for (const auto& text : options.sets)
    {
        const auto assignment = resolveAssignment (*instance, text);
        if (! assignment.has_value())
            return exitUsage;
        assignment->first->setValueNotifyingHost (assignment->second);
    }

    // Checked now: a misspelt name fails before any window opens.
    std::vector<Assignment> editorAssignments;
    for (const auto& text : options.editorSets)
    {
        const auto assignment = resolveAssignment (*instance, text);
        if (! assignment.has_value())
            return exitUsage;
        editorAssignments.push_back (*assignment);
    }

    // After the parameters, so a state restore meets a running state, as in a host.
    if (options.loadState.isNotEmpty())
    {
        juce::MemoryBlock file;
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (options.loadState).loadFileAsData (file))
        {
            std::fprintf (stderr, "cannot read %s\n", options.loadState.toRawUTF8());
            return exitFileError;
        }

        // JUCE's hosts take a state they cannot read without a word and restore nothing: the form is
        // checked here, and a file in neither form is told, not played as the defaults.
        const auto state = stateToLoad (options.format, found[0]->fileOrIdentifier, file);
        if (state.problem.isNotEmpty())
        {
            std::fprintf (stderr, "cannot load the state in %s: %s\n", options.loadState.toRawUTF8(), state.problem.toRawUTF8());
            return exitStateUnreadable;
        }
        instance->setStateInformation (state.hostState.getData(), (int) state.hostState.getSize());
        std::printf ("loaded state: %s\n", state.form.toRawUTF8());
    }

    instance->prepareToPlay (rate, options.block);

    if (input.getNumSamples() == 0 && ! (options.noAudio && options.format != "LV2"))
    {
        // One silent block (or, with --no-audio, a run of zero samples): LV2 exchanges parameter
        // values with the plug-in only while running, so parameter sets and restored values show
        // only after it.
        const auto numChannels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        juce::AudioBuffer<float> silence (numChannels, options.noAudio ? 0 : options.block);
        silence.clear();
        juce::MidiBuffer midi;
        const juce::ScopedLock lock (instance->getCallbackLock());
        instance->processBlock (silence, midi);
    }

    if (options.info)
    {
        std::printf ("name: %s\n", instance->getName().toRawUTF8());
        std::printf ("inputs: %d\noutputs: %d\n", instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        std::printf ("latency: %d\n", instance->getLatencySamples());
        std::printf ("tail: %g\n", instance->getTailLengthSeconds());
        std::printf ("programs: %d\n", instance->getNumPrograms());
        for (int i = 0; i < instance->getNumPrograms(); ++i)
            std::printf ("program %d: %s\n", i, instance->getProgramName (i).toRawUTF8());
        // A VST3 wrapper adds a host bypass parameter of its own; it is listed apart.
        auto* bypass = instance->getBypassParameter();
        std::printf ("parameters: %d\n", parameters.size() - (bypass != nullptr && parameters.contains (bypass) ? 1 : 0));
        for (int i = 0; i < parameters.size(); ++i)
            if (parameters[i] != bypass)
                std::printf ("parameter %d: %s = %s\n", i, parameters[i]->getName (256).toRawUTF8(),
                             parameters[i]->getCurrentValueAsText().toRawUTF8());
        if (bypass != nullptr)
            std::printf ("bypass parameter: %s\n", bypass->getName (256).toRawUTF8());
    }

    if (input.getNumSamples() > 0 && options.outFile.isNotEmpty())
    {
        const auto numChannels = juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels());
        juce::AudioBuffer<float> output (numChannels, input.getNumSamples());
        output.clear();
        for (int channel = 0; channel < juce::jmin (instance->getTotalNumInputChannels(), input.getNumChannels()); ++channel)
            output.copyFrom (channel, 0, input, channel, 0, input.getNumSamples());

        // The time the plug-in's audio calls take through the format's hosting layer, as a host's
        // audio thread would see it: the render alone, without making the input or writing the file.
        juce::MidiBuffer midi;
        const auto renderStart = juce::Time::getHighResolutionTicks();
        for (int start = 0; start < output.getNumSamples(); start += options.block)
        {
            const auto length = juce::jmin (options.block, output.getNumSamples() - start);
            juce::AudioBuffer<float> block (output.getArrayOfWritePointers(), numChannels, start, length);
            const juce::ScopedLock lock (instance->getCallbackLock());
            instance->processBlock (block, midi);
            midi.clear();
        }
        const auto renderSeconds = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - renderStart);

        const auto outFile = juce::File::getCurrentWorkingDirectory().getChildFile (options.outFile);
        outFile.deleteFile();
        std::unique_ptr<juce::OutputStream> stream (outFile.createOutputStream().release());
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (
            stream != nullptr ? wav.createWriterFor (stream.get(), rate, (unsigned int) instance->getTotalNumOutputChannels(), 32, {}, 0)
                              : nullptr);
        if (writer == nullptr)
        {
            std::fprintf (stderr, "cannot write %s\n", options.outFile.toRawUTF8());
            return exitFileError;
        }
        stream.release();   // the writer owns the stream now
        writer->writeFromAudioSampleBuffer (output, 0, output.getNumSamples());
        std::printf ("processed: %d samples at %g Hz\n", output.getNumSamples(), rate);
        std::printf ("render: %.3f s, %.1fx real time\n", renderSeconds,
                     renderSeconds > 0.0 ? output.getNumSamples() / rate / renderSeconds : 0.0);
    }

    if (options.automateBlocks > 0)
        automate (*instance, rate, options.block, options.automateBlocks);

    if (options.restoresWhilePlaying > 0)
        restoreWhilePlaying (*instance, rate, options.block, options.restoresWhilePlaying);

    if (options.editorSeconds > 0.0)
        if (const auto editorResult = showEditor (*instance, options, rate, std::move (editorAssignments)); editorResult != exitSuccess)
            return editorResult;

    instance->releaseResources();

    if (options.saveState.isNotEmpty())
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (options.saveState).replaceWithData (state.getData(), state.getSize()))
        {
            std::fprintf (stderr, "cannot write %s\n", options.saveState.toRawUTF8());
            return exitFileError;
        }
        std::printf ("state: %d bytes\n", (int) state.getSize());
    }

    // Compared once the instance is gone: what its end does counts too.
    instance.reset();

    if (options.info)
    {
        const auto changed = changedSignals (hostSignalDispositions, takeSignalDispositions());
        std::printf ("signal handlers: %s\n", changed.isEmpty() ? "as the host set them" : ("changed " + changed).toRawUTF8());
    }

    return exitSuccess;
}
} // namespace

int main (int argc, char* argv[])
{
    juce::StringArray args;
    for (int i = 0; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto options = parse (args);
    if (! options.has_value())
    {
        printUsage();
        return exitUsage;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto result = run (*options);
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
