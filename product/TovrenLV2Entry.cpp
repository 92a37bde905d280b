// The LV2 entry points. JUCE's LV2 wrapper is compiled with its two descriptor functions renamed
// (CMakeLists.txt); the plug-in exports descriptors of its own that hand every call to JUCE's, and
// mend what JUCE 7.0.5's wrapper does wrong in real hosts:
// - it tells the host a parameter's value only when the value changes, so a host that starts, restores
//   a session or asks (`patch:Get`, as Qtractor does after a restore) learns nothing and shows 0 for
//   every parameter: here every value goes out as `patch:Set` in the run after activation, after every
//   restore and after every `patch:Get`;
// - its instantiate reads an integer option only at the size of its type, so a host that passes the
//   block lengths as 8-byte integers (Audacity 3.2) gets no instance: here they reach it as 4-byte
//   integers, and a host whose maximum block length is missing or unreadable is told why in the log;
// - a restore LV2 keeps apart from run (the host passes no worker schedule) tells the processor that
//   no block comes meanwhile, so a load there waits for none.
// The instance handle the host holds is the plug-in's own; JUCE's user interface reaches JUCE's
// instance through the instance-access feature, which the UI's descriptor here translates. JUCE's
// wrapper asks the host (ui:resize) for a size only as the window opens and when the editor resizes
// itself (its corner, its window-size menu), never in answer to the host's own resize: a host may take
// a size asked for as its window's minimum (jalv.gtk3 does). Around JUCE's user interface:
// - the sizes JUCE asks for are asked in the host's own pixels (the editor's getSizeToAskTheHost): a
//   host that shows every window larger than asked (Qtractor at QT_SCALE_FACTOR=2 doubles it) gets a
//   corner drag's size halved, and its window ends at the size dragged;
// - the plug-in's window takes its host's window's size whenever the two differ for a while: JUCE's
//   first paint (and any paint after its image was let go) sets the window back to the size JUCE last
//   knew, and undoes a size the host gave meanwhile, which JUCE never hears of again (Qtractor's
//   answer to the opening's request, 15 openings of 31).
#include "product/TovrenPluginEntry.h"

#include "framework/platform/QVXNativeWindowSize.h"
#include "framework/processor/QVXProcessorBase.h"
#include "framework/ui/views/QVXEditorBase.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_processors/format_types/juce_LV2Common.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <vector>

extern "C" const LV2_Descriptor* tovrenJuceLv2Descriptor (uint32_t index);
extern "C" const LV2UI_Descriptor* tovrenJuceLv2UiDescriptor (uint32_t index);

namespace
{
const LV2_Descriptor& juceDescriptor() { return *tovrenJuceLv2Descriptor (0); }

const void* findFeatureData (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return (*feature)->data;

    return nullptr;
}

bool hasFeature (const LV2_Feature* const* features, const char* uri)
{
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        if (std::strcmp ((*feature)->URI, uri) == 0)
            return true;

    return false;
}

/** The host's log when it gives one, else the process's (JUCE's logger). Instantiation only. */
class InstantiationLog
{
public:
    explicit InstantiationLog (const LV2_Feature* const* features)
        : log (static_cast<const LV2_Log_Log*> (findFeatureData (features, LV2_LOG__log))),
          map (static_cast<const LV2_URID_Map*> (findFeatureData (features, LV2_URID__map)))
    {
    }

    void refuse (const juce::String& reason) const
    {
        const auto message = juce::String (JucePlugin_Name) + " (LV2) cannot start in this host: " + reason;

        if (log != nullptr && map != nullptr)
            log->printf (log->handle, map->map (map->handle, LV2_LOG__Error), "%s\n", message.toRawUTF8());
        else
            juce::Logger::writeToLog (message);
    }

private:
    const LV2_Log_Log* log;
    const LV2_URID_Map* map;
};

/** The host's options, with the integer block lengths JUCE's instantiate reads only as 4-byte integers
    rewritten as such. Kept for the instance's life, as LV2 lets a plug-in keep what it was given. */
class BlockLengthOptions
{
public:
    /** On failure the reason is logged and nothing is made. */
    static std::unique_ptr<BlockLengthOptions> read (const LV2_Feature* const* features, const InstantiationLog& log)
    {
        const auto* map = static_cast<const LV2_URID_Map*> (findFeatureData (features, LV2_URID__map));

        if (map == nullptr)
        {
            log.refuse ("the host does not map URIs (" LV2_URID__map ")");
            return {};
        }

        if (! hasFeature (features, LV2_BUF_SIZE__boundedBlockLength))
        {
            log.refuse ("the host does not bound its block length (" LV2_BUF_SIZE__boundedBlockLength ")");
            return {};
        }

        const auto* hostOptions = static_cast<const LV2_Options_Option*> (findFeatureData (features, LV2_OPTIONS__options));

        if (hostOptions == nullptr)
        {
            log.refuse ("the host passes no options (" LV2_OPTIONS__options ")");
            return {};
        }

        std::unique_ptr<BlockLengthOptions> result (new BlockLengthOptions (*map));
        return result->_take (hostOptions, features, log) ? std::move (result) : nullptr;
    }

    const LV2_Feature* const* getFeatures() const noexcept { return features.data(); }

private:
    explicit BlockLengthOptions (const LV2_URID_Map& mapIn) : map (mapIn) {}

    LV2_URID _map (const char* uri) const { return map.map (map.handle, uri); }

    /** The integer an option holds, of 4 or 8 bytes, typed atom:Int or atom:Long. */
    std::optional<int64_t> _readInteger (const LV2_Options_Option& option) const
    {
        if (option.type != _map (LV2_ATOM__Int) && option.type != _map (LV2_ATOM__Long))
            return std::nullopt;

        if (option.size == sizeof (int32_t))
        {
            int32_t value = 0;
            std::memcpy (&value, option.value, sizeof (value));
            return value;
        }

        if (option.size == sizeof (int64_t))
        {
            int64_t value = 0;
            std::memcpy (&value, option.value, sizeof (value));
            return value;
        }

        return std::nullopt;
    }

    /** Whether JUCE's instantiate reads the option as it stands (its parser's types at their sizes). */
    bool _juceReads (const LV2_Options_Option& option) const
    {
        const auto sizeFor = [this, &option] (const char* type, uint32_t size)
        {
            return option.type == _map (type) && option.size == size;
        };
        return sizeFor (LV2_ATOM__Int, 4) || sizeFor (LV2_ATOM__Long, 8) || sizeFor (LV2_ATOM__Bool, 4)
            || sizeFor (LV2_ATOM__Float, 4) || sizeFor (LV2_ATOM__Double, 8);
    }

    bool _take (const LV2_Options_Option* hostOptions, const LV2_Feature* const* hostFeatures, const InstantiationLog& log)
    {
        const LV2_URID blockLengths[] { _map (LV2_BUF_SIZE__minBlockLength),
                                        _map (LV2_BUF_SIZE__maxBlockLength),
                                        _map (LV2_BUF_SIZE__nominalBlockLength) };
        const auto maxBlockLength = blockLengths[1];
        const auto intType = _map (LV2_ATOM__Int);

        // The list ends at the option with no value, as JUCE reads it.
        for (auto* option = hostOptions; option->value != nullptr; ++option)
            options.push_back (*option);

        integers.reserve (options.size());   // the options point into it: it never moves
        bool hasMaxBlockLength = false;

        for (auto& option : options)
        {
            if (std::find (std::begin (blockLengths), std::end (blockLengths), option.key) == std::end (blockLengths))
                continue;

            const auto isMax = option.key == maxBlockLength;
            hasMaxBlockLength = hasMaxBlockLength || isMax;

            if (const auto value = _readInteger (option))
            {
                if (*value < std::numeric_limits<int32_t>::min() || *value > std::numeric_limits<int32_t>::max())
                {
                    if (! isMax)
                        continue;

                    log.refuse ("the host's maximum block length (" LV2_BUF_SIZE__maxBlockLength ") is "
                                + juce::String (*value) + ", beyond any block a plug-in can take");
                    return false;
                }

                integers.push_back ((int32_t) *value);
                option.type = intType;
                option.size = sizeof (int32_t);
                option.value = &integers.back();
            }
            else if (isMax && ! _juceReads (option))
            {
                const auto* unmap = static_cast<const LV2_URID_Unmap*> (findFeatureData (hostFeatures, LV2_URID__unmap));
                const auto* typeUri = unmap != nullptr ? unmap->unmap (unmap->handle, option.type) : nullptr;
                log.refuse ("the host's maximum block length (" LV2_BUF_SIZE__maxBlockLength ") cannot be read: "
                            + juce::String (option.size) + " bytes of type "
                            + (typeUri != nullptr ? juce::String (typeUri) : "#" + juce::String (option.type)));
                return false;
            }
        }

        if (! hasMaxBlockLength)
        {
            log.refuse ("the host gives no maximum block length (" LV2_BUF_SIZE__maxBlockLength ")");
            return false;
        }

        options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
        optionsFeature = { LV2_OPTIONS__options, options.data() };

        for (auto* const* feature = hostFeatures; *feature != nullptr; ++feature)
            features.push_back (std::strcmp ((*feature)->URI, LV2_OPTIONS__options) == 0 ? &optionsFeature : *feature);

        features.push_back (nullptr);
        return true;
    }

    const LV2_URID_Map map;
    std::vector<LV2_Options_Option> options;
    std::vector<int32_t> integers;
    LV2_Feature optionsFeature {};
    std::vector<const LV2_Feature*> features;
};

/** What the host holds as the instance: JUCE's instance, and what the mends need. */
class Instance
{
public:
    Instance (LV2_Handle juceInstanceIn, juce::AudioProcessor& processor, const LV2_URID_Map& mapIn,
              std::unique_ptr<BlockLengthOptions> optionsIn)
        : juceInstance (juceInstanceIn),
          audioProcessor (processor),
          processorBase (dynamic_cast<QVXProcessorBase*> (&processor)),
          options (std::move (optionsIn)),
          map (mapIn),
          // JUCE's port layout: the audio inputs, the audio outputs, then its control and notify atoms.
          controlPort ((uint32_t) (processor.getTotalNumInputChannels() + processor.getTotalNumOutputChannels())),
          notifyPort (controlPort + 1)
    {
        lv2_atom_forge_init (&forge, &map);

        // The parameters, their order and their URIs as JUCE's wrapper and its description name them.
        for (auto* parameter : processor.getParameters())
        {
            const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (parameter);
            const auto id = withId != nullptr ? withId->getParameterID() : juce::String (parameter->getParameterIndex());
            const auto iri = juce::lv2_shared::sanitiseStringAsTtlName (juce::URL::addEscapeChars (id, true));
            const auto uri = juce::String (JucePlugin_LV2URI) + ":" + iri;
            parameters.push_back ({ parameter, dynamic_cast<juce::RangedAudioParameter*> (parameter), _map (uri.toRawUTF8()) });
        }
    }

    ~Instance()
    {
        juceDescriptor().cleanup (juceInstance);
    }

    LV2_Handle getJuceInstance() const noexcept { return juceInstance; }
    juce::AudioProcessor& getProcessor() const noexcept { return audioProcessor; }

    /** Audio class (never beside run). */
    void connect (uint32_t port, void* data) noexcept
    {
        if (port == controlPort)
            control = static_cast<const LV2_Atom_Sequence*> (data);
        else if (port == notifyPort)
            notify = static_cast<LV2_Atom_Sequence*> (data);

        juceDescriptor().connect_port (juceInstance, port, data);
    }

    /** Audio class. */
    void activate() noexcept
    {
        juceDescriptor().activate (juceInstance);
        announceAll.store (true, std::memory_order_release);
    }

    /** Audio thread: JUCE's run, then every value when the host needs them. Never allocates or locks. */
    void run (uint32_t numSamples) noexcept
    {
        if (_hostAsksForValues())
            announceAll.store (true, std::memory_order_release);

        // The host sets the notify port's size to its capacity before every run; JUCE's run replaces
        // it with what it wrote.
        const auto capacity = notify != nullptr ? notify->atom.size : 0;

        juceDescriptor().run (juceInstance, numSamples);

        if (notify != nullptr && announceAll.exchange (false, std::memory_order_acq_rel))
            if (! _appendEveryValue (capacity))
                announceAll.store (true, std::memory_order_release);   // no room: at the next run
    }

    /** Any thread the host restores on: JUCE's restore applies the state before it returns. */
    void valuesRestored() noexcept { announceAll.store (true, std::memory_order_release); }

    /** The host's restore thread, for the length of the restore. LV2 keeps a restore apart from run
        unless the host takes it up as thread-safe (the bundle says it is), and a host that does must
        pass its worker's schedule: without one, no block comes before the restore returns, and the
        processor is told so (empty otherwise). */
    std::optional<QVXProcessorBase::AudioHeldByHost> holdAudioForRestore (const LV2_Feature* const* features) const noexcept
    {
        if (processorBase == nullptr || hasFeature (features, LV2_WORKER__schedule))
            return std::nullopt;

        return std::optional<QVXProcessorBase::AudioHeldByHost> (std::in_place, *processorBase);
    }

private:
    struct Parameter
    {
        juce::AudioProcessorParameter* parameter;
        juce::RangedAudioParameter* ranged;
        LV2_URID urid;
    };

    LV2_URID _map (const char* uri) const { return map.map (map.handle, uri); }

    bool _isObject (const LV2_Atom& atom) const noexcept
    {
        return atom.type == atomObject || atom.type == atomBlank;
    }

    /** A patch:Get on the control port, about the plug-in: JUCE's wrapper answers none. */
    bool _hostAsksForValues() const noexcept
    {
        if (control == nullptr || control->atom.type != atomSequence)
            return false;

        for (const auto* event : juce::lv2_shared::SequenceIterator { juce::lv2_shared::SequenceWithSize { control } })
        {
            if (! _isObject (event->body))
                continue;

            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);

            if (object->body.otype != patchGet)
                continue;

            const LV2_Atom* subject = nullptr;
            LV2_Atom_Object_Query query[] { { patchSubject, &subject }, LV2_ATOM_OBJECT_QUERY_END };
            lv2_atom_object_query (object, query);

            if (subject == nullptr
                || (subject->type == atomUrid && reinterpret_cast<const LV2_Atom_URID*> (subject)->body == pluginUrid))
                return true;
        }

        return false;
    }

    /** Adds a patch:Set of every parameter's value to what JUCE's run wrote; false, adding nothing,
        when the port has no room for them all. */
    bool _appendEveryValue (uint32_t capacity) noexcept
    {
        if (notify->atom.type != atomSequence || notify->atom.size > capacity)
            return false;

        // Events stay in time order: the values go at the time of the last event JUCE wrote.
        int64_t time = 0;
        for (const auto* event : juce::lv2_shared::SequenceIterator { juce::lv2_shared::SequenceWithSize { notify } })
            time = event->time.frames;

        const auto sizeWritten = notify->atom.size;
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (notify), sizeof (LV2_Atom) + capacity);
        forge.offset = sizeof (LV2_Atom) + lv2_atom_pad_size (sizeWritten);
        notify->atom.size = lv2_atom_pad_size (sizeWritten);

        LV2_Atom_Forge_Frame sequence {};
        lv2_atom_forge_push (&forge, &sequence, reinterpret_cast<LV2_Atom_Forge_Ref> (notify));
        bool fits = true;

        for (const auto& parameter : parameters)
        {
            // The value as JUCE's wrapper writes it: in the range a ranged parameter names, else 0 to 1.
            const auto value = parameter.ranged != nullptr ? parameter.ranged->convertFrom0to1 (parameter.ranged->getValue())
                                                           : parameter.parameter->getValue();
            LV2_Atom_Forge_Frame object {};
            fits = lv2_atom_forge_frame_time (&forge, time) != 0
                && lv2_atom_forge_object (&forge, &object, 0, patchSet) != 0
                && lv2_atom_forge_key (&forge, patchProperty) != 0
                && lv2_atom_forge_urid (&forge, parameter.urid) != 0
                && lv2_atom_forge_key (&forge, patchValue) != 0
                && lv2_atom_forge_float (&forge, value) != 0;

            if (! fits)
                break;

            lv2_atom_forge_pop (&forge, &object);
        }

        forge.stack = nullptr;   // the frames lived on this stack; set_buffer starts afresh anyway

        if (! fits)
            notify->atom.size = sizeWritten;   // a partial event is cut off, and so is every value

        return fits;
    }

    const LV2_Handle juceInstance;
    juce::AudioProcessor& audioProcessor;
    QVXProcessorBase* const processorBase;
    const std::unique_ptr<BlockLengthOptions> options;
    LV2_URID_Map map;
    const uint32_t controlPort, notifyPort;
    const LV2_Atom_Sequence* control = nullptr;
    LV2_Atom_Sequence* notify = nullptr;
    LV2_Atom_Forge forge {};
    std::vector<Parameter> parameters;
    std::atomic<bool> announceAll { true };

    const LV2_URID atomSequence = _map (LV2_ATOM__Sequence),
                   atomObject = _map (LV2_ATOM__Object),
                   atomBlank = _map (LV2_ATOM__Blank),
                   atomUrid = _map (LV2_ATOM__URID),
                   patchGet = _map (LV2_PATCH__Get),
                   patchSet = _map (LV2_PATCH__Set),
                   patchSubject = _map (LV2_PATCH__subject),
                   patchProperty = _map (LV2_PATCH__property),
                   patchValue = _map (LV2_PATCH__value),
                   pluginUrid = _map (JucePlugin_LV2URI);
};

Instance& instanceOf (LV2_Handle handle) { return *static_cast<Instance*> (handle); }

LV2_Handle instantiate (const LV2_Descriptor*, double sampleRate, const char* bundlePath, const LV2_Feature* const* features)
{
    const InstantiationLog log (features);
    auto options = BlockLengthOptions::read (features, log);

    if (options == nullptr)
        return nullptr;

    tovrenTakeProcessorCreatedOnThisThread();
    auto* juceInstance = juceDescriptor().instantiate (&juceDescriptor(), sampleRate, bundlePath, options->getFeatures());
    auto* processor = tovrenTakeProcessorCreatedOnThisThread();

    if (juceInstance == nullptr || processor == nullptr)
    {
        if (juceInstance != nullptr)
            juceDescriptor().cleanup (juceInstance);

        log.refuse ("JUCE's LV2 wrapper made no instance");
        return nullptr;
    }

    const auto& map = *static_cast<const LV2_URID_Map*> (findFeatureData (features, LV2_URID__map));
    return new Instance (juceInstance, *processor, map, std::move (options));
}

const LV2_State_Interface stateInterface
{
    [] (LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state, uint32_t flags,
        const LV2_Feature* const* features)
    {
        const auto* juceState = static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
        return juceState->save (instanceOf (handle).getJuceInstance(), store, state, flags, features);
    },
    [] (LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state, uint32_t flags,
        const LV2_Feature* const* features)
    {
        const auto held = instanceOf (handle).holdAudioForRestore (features);
        const auto* juceState = static_cast<const LV2_State_Interface*> (juceDescriptor().extension_data (LV2_STATE__interface));
        const auto status = juceState->restore (instanceOf (handle).getJuceInstance(), retrieve, state, flags, features);
        instanceOf (handle).valuesRestored();
        return status;
    }
};

const LV2_Descriptor descriptor
{
    JucePlugin_LV2URI,
    instantiate,
    [] (LV2_Handle handle, uint32_t port, void* data) { instanceOf (handle).connect (port, data); },
    [] (LV2_Handle handle) { instanceOf (handle).activate(); },
    [] (LV2_Handle handle, uint32_t numSamples) { instanceOf (handle).run (numSamples); },
    [] (LV2_Handle handle) { juceDescriptor().deactivate (instanceOf (handle).getJuceInstance()); },
    [] (LV2_Handle handle) { delete &instanceOf (handle); },
    [] (const char* uri) -> const void*
    {
        // JUCE's other extension data (the description writer its build tool asks for) takes no instance.
        if (std::strcmp (uri, LV2_STATE__interface) == 0)
            return &stateInterface;

        return juceDescriptor().extension_data (uri);
    }
};

/** What the plug-in adds to one of JUCE's user interfaces, for as long as the host holds it. The host's
    user interface thread, which drives JUCE's loop through the idle calls. */
class UiSession
{
public:
    UiSession (const LV2UI_Resize* hostResizeIn, juce::AudioProcessor* processorIn, std::uintptr_t hostWindowIn)
        : hostResize (hostResizeIn), processor (processorIn), hostWindow (hostWindowIn)
    {
    }

    /** The ui:resize JUCE is given in place of the host's. */
    const LV2UI_Resize* getResizeFeature() const noexcept { return &resize; }

    /** After each of JUCE's idle calls: the plug-in's window takes the host's window's size once the
        two have differed, each unchanged, for a while (a size asked for, or the host's new size, may
        take the host or JUCE a few turns of the loop to reach both windows). */
    void idled()
    {
        auto* editor = getEditor();
        auto* window = editor != nullptr ? editor->getParentComponent() : nullptr;
        auto* peer = window != nullptr ? window->getPeer() : nullptr;
        const auto hostSize = peer != nullptr ? QVXPlatform::getNativeWindowSize (hostWindow) : std::nullopt;

        if (! hostSize.has_value())
            return;

        const auto scale = peer->getPlatformScaleFactor();
        const juce::Rectangle<int> wanted (juce::roundToInt (hostSize->getWidth() / scale), juce::roundToInt (hostSize->getHeight() / scale));
        const auto own = window->getLocalBounds();

        if (own == wanted)
        {
            mismatch.reset();
            return;
        }

        const auto now = std::chrono::steady_clock::now();

        if (! mismatch.has_value() || mismatch->own != own || mismatch->wanted != wanted)
        {
            mismatch = Mismatch { own, wanted, now };
            return;
        }

        if (now - mismatch->since < SETTLE_TIME)
            return;

        // JUCE's window passes its new size on to the editor as a host's (no size asked in answer).
        mismatch.reset();
        window->setSize (wanted.getWidth(), wanted.getHeight());
    }

private:
    struct Mismatch
    {
        juce::Rectangle<int> own, wanted;
        std::chrono::steady_clock::time_point since;
    };

    // Long enough for a host's answer and JUCE's to reach both windows, short enough not to be seen long.
    static constexpr auto SETTLE_TIME = std::chrono::milliseconds (200);

    QVXEditorBase* getEditor() const
    {
        return processor != nullptr ? dynamic_cast<QVXEditorBase*> (processor->getActiveEditor()) : nullptr;
    }

    /** JUCE asks for the editor's size in its window's pixels (its content scale included): the host
        is asked for the same proportion of the size the editor would have it give. */
    static int askHost (LV2UI_Feature_Handle handle, int width, int height)
    {
        auto& self = *static_cast<UiSession*> (handle);

        if (auto* editor = self.getEditor(); editor != nullptr && editor->getWidth() > 0 && editor->getHeight() > 0)
        {
            const auto size = editor->getSizeToAskTheHost();
            width = juce::roundToInt (width * static_cast<double> (size.getWidth()) / editor->getWidth());
            height = juce::roundToInt (height * static_cast<double> (size.getHeight()) / editor->getHeight());
        }

        return self.hostResize->ui_resize (self.hostResize->handle, width, height);
    }

    const LV2UI_Resize* const hostResize;
    juce::AudioProcessor* const processor;
    const std::uintptr_t hostWindow;
    const LV2UI_Resize resize { this, askHost };
    std::optional<Mismatch> mismatch;
};

/** The sessions of the user interfaces open, by JUCE's handle (which the host holds). The host's user
    interface thread only. */
std::map<LV2UI_Handle, std::unique_ptr<UiSession>>& uiSessions()
{
    static std::map<LV2UI_Handle, std::unique_ptr<UiSession>> sessions;
    return sessions;
}

LV2UI_Handle instantiateUi (const LV2UI_Descriptor*, const char* pluginUri, const char* bundlePath,
                            LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features)
{
    const auto* hostResize = static_cast<const LV2UI_Resize*> (findFeatureData (features, LV2_UI__resize));
    const auto* instance = static_cast<Instance*> (const_cast<void*> (findFeatureData (features, LV2_INSTANCE_ACCESS_URI)));
    const auto hostWindow = reinterpret_cast<std::uintptr_t> (findFeatureData (features, LV2_UI__parent));
    auto session = std::make_unique<UiSession> (hostResize, instance != nullptr ? &instance->getProcessor() : nullptr, hostWindow);

    std::vector<LV2_Feature> translated;
    for (auto* const* feature = features; feature != nullptr && *feature != nullptr; ++feature)
        translated.push_back (**feature);

    for (auto& feature : translated)
    {
        if (std::strcmp (feature.URI, LV2_INSTANCE_ACCESS_URI) == 0 && feature.data != nullptr)
            feature.data = instanceOf (feature.data).getJuceInstance();
        else if (std::strcmp (feature.URI, LV2_UI__resize) == 0 && hostResize != nullptr && hostResize->ui_resize != nullptr)
            feature.data = const_cast<LV2UI_Resize*> (session->getResizeFeature());
    }

    std::vector<const LV2_Feature*> list;
    for (const auto& feature : translated)
        list.push_back (&feature);
    list.push_back (nullptr);

    const auto& juceUi = *tovrenJuceLv2UiDescriptor (0);
    auto* handle = juceUi.instantiate (&juceUi, pluginUri, bundlePath, write, controller, widget, list.data());

    if (handle != nullptr)
        uiSessions()[handle] = std::move (session);

    return handle;
}

void cleanupUi (LV2UI_Handle handle)
{
    tovrenJuceLv2UiDescriptor (0)->cleanup (handle);
    uiSessions().erase (handle);
}

const LV2UI_Idle_Interface idleInterface
{
    [] (LV2UI_Handle handle)
    {
        const auto* juceIdle = static_cast<const LV2UI_Idle_Interface*> (tovrenJuceLv2UiDescriptor (0)->extension_data (LV2_UI__idleInterface));
        const auto result = juceIdle->idle (handle);

        if (const auto found = uiSessions().find (handle); found != uiSessions().end())
            found->second->idled();

        return result;
    }
};

const void* uiExtensionData (const char* uri)
{
    if (std::strcmp (uri, LV2_UI__idleInterface) == 0)
        return &idleInterface;

    return tovrenJuceLv2UiDescriptor (0)->extension_data (uri);
}
} // namespace

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? &descriptor : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    const auto* juceUi = tovrenJuceLv2UiDescriptor (index);

    if (juceUi == nullptr)
        return nullptr;

    // JUCE's, but for the instance it is given, the sizes it asks for and the host's window's size.
    static const LV2UI_Descriptor ui { juceUi->URI, instantiateUi, cleanupUi, juceUi->port_event, uiExtensionData };
    return &ui;
}
