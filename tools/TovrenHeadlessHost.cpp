// A headless plug-in host for end-to-end checks of the built LV2 and VST3 bundles: loads a bundle as
// a host would, prints what a host learns about it, processes a WAV file, sets parameters, and saves
// and restores the plug-in's state. It links JUCE's hosting code only, never the plug-in's sources.

#include "tests/support/QVXInterposedWaits.h"   // this program's lock, wait and write replacements

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <memory>
#include <optional>
#include <pthread.h>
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
        "  --load-state <file>    then hand the bytes of a file to the plug-in as its state\n"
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
        "Exit status: 0 on success, 1 on a usage error, 2 when the plug-in cannot be loaded, 3 on I/O errors.");
}

struct Options
{
    juce::String format, plugin, inFile, outFile, saveState, loadState;
    bool info = false, mono = false, noAudio = false, editorAudio = false, editorSilence = false;
    juce::String editorPng;
    double rate = 44100.0, generateSeconds = 0.0, editorSeconds = 0.0, contentScale = 0.0;
    int block = 512, automateBlocks = 0;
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
        else return std::nullopt;
    }

    if ((options.format != "LV2" && options.format != "VST3") || options.plugin.isEmpty()
        || options.block <= 0 || options.rate <= 0.0 || options.editorSeconds < 0.0 || options.automateBlocks < 0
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

/** The pixels of a top-level window as the screen shows them, read from the X server: a plug-in's
    editor is a window of its own embedded in the host's, so only the screen shows what it drew. Its
    place is asked of the X server, not of JUCE: a window manager moves a window when it puts its
    frame around it, and JUCE may not have heard of the move yet. Invalid without a display. */
juce::Image grabWindow (juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr || window.getWidth() <= 0 || window.getHeight() <= 0)
        return {};

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return {};

    int left = 0, top = 0;
    ::Window child = 0;
    const auto native = (::Window) reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle());
    XTranslateCoordinates (display, native, DefaultRootWindow (display), 0, 0, &left, &top, &child);
    const juce::Rectangle<int> area (left, top, window.getWidth(), window.getHeight());

    juce::Image result;
    if (auto* image = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                                 (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap))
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

            {
                const juce::ScopedLock lock (instance.getCallbackLock());
                instance.processBlock (buffer, midi);
            }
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
};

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
    parameters set halfway when asked), then prints its size and writes the window's pixels. 0 on
    success, 2 when the plug-in has no editor, 3 when the PNG fails. */
int showEditor (juce::AudioPluginInstance& instance, const Options& options, double rate, std::vector<Assignment> assignments)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance.createEditorIfNeeded());
    if (editor == nullptr)
    {
        std::fprintf (stderr, "the plug-in has no editor\n");
        return 2;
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

    auto result = 0;
    if (options.editorPng.isNotEmpty())
    {
        const auto image = grabWindow (*editor);
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (options.editorPng);
        file.deleteFile();
        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;
        if (! image.isValid() || ! stream.openedOk() || ! png.writeImageToStream (image, stream))
        {
            std::fprintf (stderr, "cannot write %s\n", options.editorPng.toRawUTF8());
            result = 3;
        }
    }

    // Deleting the editor detaches the plug-in's view before its window goes with the editor's.
    editor.reset();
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

int run (const Options& options)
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
        return 2;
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
            return 3;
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
        return 2;
    }

    if (options.mono)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (juce::AudioChannelSet::mono());
        layout.outputBuses.add (juce::AudioChannelSet::stereo());
        if (! instance->setBusesLayout (layout))
        {
            std::fprintf (stderr, "the plug-in refused a mono input\n");
            return 2;
        }
    }

    instance->enableAllBuses();

    auto& parameters = instance->getParameters();

    for (const auto& text : options.sets)
    {
        const auto assignment = resolveAssignment (*instance, text);
        if (! assignment.has_value())
            return 1;
        assignment->first->setValueNotifyingHost (assignment->second);
    }

    // Checked now: a misspelt name fails before any window opens.
    std::vector<Assignment> editorAssignments;
    for (const auto& text : options.editorSets)
    {
        const auto assignment = resolveAssignment (*instance, text);
        if (! assignment.has_value())
            return 1;
        editorAssignments.push_back (*assignment);
    }

    // After the parameters, so a state restore meets a running state, as in a host.
    if (options.loadState.isNotEmpty())
    {
        juce::MemoryBlock state;
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (options.loadState).loadFileAsData (state))
        {
            std::fprintf (stderr, "cannot read %s\n", options.loadState.toRawUTF8());
            return 3;
        }
        instance->setStateInformation (state.getData(), (int) state.getSize());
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
            return 3;
        }
        stream.release();   // the writer owns the stream now
        writer->writeFromAudioSampleBuffer (output, 0, output.getNumSamples());
        std::printf ("processed: %d samples at %g Hz\n", output.getNumSamples(), rate);
        std::printf ("render: %.3f s, %.1fx real time\n", renderSeconds,
                     renderSeconds > 0.0 ? output.getNumSamples() / rate / renderSeconds : 0.0);
    }

    if (options.automateBlocks > 0)
        automate (*instance, rate, options.block, options.automateBlocks);

    if (options.editorSeconds > 0.0)
        if (const auto editorResult = showEditor (*instance, options, rate, std::move (editorAssignments)); editorResult != 0)
            return editorResult;

    instance->releaseResources();

    if (options.saveState.isNotEmpty())
    {
        juce::MemoryBlock state;
        instance->getStateInformation (state);
        if (! juce::File::getCurrentWorkingDirectory().getChildFile (options.saveState).replaceWithData (state.getData(), state.getSize()))
        {
            std::fprintf (stderr, "cannot write %s\n", options.saveState.toRawUTF8());
            return 3;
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

    return 0;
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
        return 1;
    }

    const juce::ScopedJuceInitialiser_GUI juce;
    const auto result = run (*options);
    juce::DeletedAtShutdown::deleteAll();
    return result;
}
