/*
 * Wraps another device type so that a createDevice call that hangs holds up its caller for a
 * bounded time only. Each such call runs on a detached thread of its own, which shares the inner
 * type, the Answers and a Probe with the wrapper, so it can finish after its caller has given up.
 * A scan asks about each name without waiting; an opening first waits out the questions still
 * pending for its names, then asks its own and takes the device from the Probe. Names that run out
 * of time stay in leftOut until a thread answers for them. The static functions swap such a
 * wrapper into a device manager.
 */
#include "framework/platform/QVXStallSafeAudioDeviceType.h"

#include "framework/platform/QVXStallSafeAudioDevice.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

/** What the threads asking devices found, under one lock. */
struct QVXStallSafeAudioDeviceType::Answers
{
    using Clock = std::chrono::steady_clock;

    // An entry exists only while at least one thread asks about the name, so its mere presence in
    // the map means "still being asked".
    struct Asking
    {
        int threads = 0;
        Clock::time_point since;   // when the earliest thread still running asked
    };

    std::mutex lock;
    // One condition serves all the waiters, and each finished thread wakes them all, so a waiter
    // must check its own condition again after every wake.
    std::condition_variable changed;
    std::map<juce::String, Asking> asking;   // the names threads are asking now
    juce::StringArray leftOut;                // told as not answering, until they answer
};

/** One device being made: the caller takes it, or gives up on it (the thread then frees it). Under
    the answers' lock. */
struct QVXStallSafeAudioDeviceType::Probe
{
    // finished is set even when no device came of it, which tells "no such device" (finished,
    // device null) from "no answer yet".
    bool finished = false, givenUp = false;
    std::unique_ptr<juce::AudioIODevice> device;
};

namespace
{
// A name used for both sides counts once, and an empty one (a side the device lacks) is dropped.
juce::StringArray namesOf (const juce::String& outputDeviceName, const juce::String& inputDeviceName)
{
    juce::StringArray names;

    for (const auto& name : { outputDeviceName, inputDeviceName })
        if (name.isNotEmpty())
            names.addIfNotAlreadyThere (name);

    return names;
}

// Two names a and b give "a" / "b"; a single one is just put in quotes.
juce::String quoted (const juce::StringArray& names)
{
    return "\"" + names.joinIntoString ("\" / \"") + "\"";
}
} // namespace

// The base class is initialised first, so the type name is read before innerType is moved from.
QVXStallSafeAudioDeviceType::QVXStallSafeAudioDeviceType (std::unique_ptr<juce::AudioIODeviceType> innerType,
                                                          int graceMs, int limitMs, Report reportTo)
    : juce::AudioIODeviceType (innerType->getTypeName()),
      inner (std::move (innerType)),
      answers (std::make_shared<Answers>()),
      closeGraceMs (graceMs),
      probeLimitMs (limitMs),
      report (std::move (reportTo))
{
    inner->addListener (this);
}

QVXStallSafeAudioDeviceType::~QVXStallSafeAudioDeviceType()
{
    // A thread that still hangs may keep the inner type alive after this wrapper, so it must not
    // go on holding a pointer to it.
    inner->removeListener (this);
}

void QVXStallSafeAudioDeviceType::scanForDevices()
{
    inner->scanForDevices();

    // Asked all at once: however many of them hang, the first opening waits one limit at most.
    const auto outputs = inner->getDeviceNames (false);
    const auto inputs = inner->getDeviceNames (true);
    auto names = outputs;
    names.addArray (inputs);
    names.removeDuplicates (false);

    for (const auto& name : names)
    {
        {
            const std::lock_guard<std::mutex> guard (answers->lock);

            // A name whose earlier question is still pending gets no second thread, so repeated
            // scans do not pile up threads on a device that hangs.
            if (answers->asking.count (name) != 0)
                continue;
        }

        // A name listed on both sides is asked for both in one call. If the thread has finished
        // before givenUp is set, the device sits in the probe and goes with the probe's last
        // reference.
        if (auto probe = _ask (outputs.contains (name) ? name : juce::String(), inputs.contains (name) ? name : juce::String()))
        {
            const std::lock_guard<std::mutex> guard (answers->lock);
            probe->givenUp = true;   // only its answer counts: the thread frees the device
        }
    }
}

juce::StringArray QVXStallSafeAudioDeviceType::getDeviceNames (bool wantInputNames) const
{
    return inner->getDeviceNames (wantInputNames);
}

int QVXStallSafeAudioDeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return inner->getDefaultDeviceIndex (forInput);
}

int QVXStallSafeAudioDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // A null device, or one this kind of wrapper did not make, fails the cast and gives -1; the
    // type name tells apart the devices of two wrapped types.
    const auto* stallSafe = dynamic_cast<QVXStallSafeAudioDevice*> (device);

    if (stallSafe == nullptr || stallSafe->getTypeName() != getTypeName())
        return -1;

    return getDeviceNames (asInput).indexOf (asInput ? stallSafe->getInputDeviceName()
                                                     : stallSafe->getOutputDeviceName());
}

bool QVXStallSafeAudioDeviceType::hasSeparateInputsAndOutputs() const
{
    return inner->hasSeparateInputsAndOutputs();
}

juce::AudioIODevice* QVXStallSafeAudioDeviceType::createDevice (const juce::String& outputDeviceName,
                                                                const juce::String& inputDeviceName)
{
    // The reason goes no further than here, as the caller only gets null; for a device that timed
    // out, getWhyLeftOut gives it afterwards.
    juce::String whyNot;
    auto device = _makeInnerDevice (outputDeviceName, inputDeviceName, whyNot);

    if (device == nullptr)
        return nullptr;

    // A fresh inner device after a parked one is made the same bounded way.
    auto makeAnother = [this, outputDeviceName, inputDeviceName] (juce::String& reason)
    {
        return _makeInnerDevice (outputDeviceName, inputDeviceName, reason);
    };

    // The report as it is when the device has something to say (the type's may be set later).
    auto tell = [this] (const juce::String& line)
    {
        if (report)
            report (line);
    };

    // Both functions capture this, so the type must outlive the devices it makes. The caller owns
    // the returned device.
    return new QVXStallSafeAudioDevice (std::move (device), std::move (makeAnother), outputDeviceName, inputDeviceName,
                                        closeGraceMs, std::move (tell));
}

// Returns without waiting: the answer arrives in the probe. Null means that no thread could be
// started.
std::shared_ptr<QVXStallSafeAudioDeviceType::Probe> QVXStallSafeAudioDeviceType::_ask (const juce::String& outputDeviceName,
                                                                                   const juce::String& inputDeviceName)
{
    const auto names = namesOf (outputDeviceName, inputDeviceName);
    auto probe = std::make_shared<Probe>();

    {
        const std::lock_guard<std::mutex> guard (answers->lock);

        for (const auto& name : names)
        {
            auto& asking = answers->asking[name];

            // Only the step from 0 to 1 sets the time, so a further question does not push back
            // the deadline of those already waiting.
            if (asking.threads++ == 0)
                asking.since = Answers::Clock::now();
        }
    }

    auto answered = [probe, type = inner, shared = answers, outputDeviceName, inputDeviceName, names]
    {
        // Called without the lock, as it may block for good. The device is declared before the
        // guard, so one given up on is destroyed after the lock is released.
        std::unique_ptr<juce::AudioIODevice> device (type->createDevice (outputDeviceName, inputDeviceName));
        const std::lock_guard<std::mutex> guard (shared->lock);

        for (const auto& name : names)
        {
            // A thread that hangs counts from its own ask: later ones wait no longer for it.
            if (--shared->asking[name].threads == 0)
                shared->asking.erase (name);

            shared->leftOut.removeString (name);
        }

        probe->finished = true;

        if (! probe->givenUp)
            probe->device = std::move (device);

        shared->changed.notify_all();
        // A device given up on goes here: it was made and never opened, so nothing of it runs.
    };

    try
    {
        std::thread (std::move (answered)).detach();
    }
    catch (const std::system_error&)
    {
        // Takes back the counts made above; otherwise later openings would wait a full limit for a
        // thread that does not exist.
        const std::lock_guard<std::mutex> guard (answers->lock);

        for (const auto& name : names)
            if (--answers->asking[name].threads == 0)
                answers->asking.erase (name);

        return {};
    }

    return probe;
}

// With a limit of 3000 ms and a scan that asked 1000 ms ago, this waits up to 2000 ms more for
// that answer, then up to 3000 ms for its own. Had the scan asked 3000 ms ago or more without an
// answer, it returns null at once and starts no thread.
std::unique_ptr<juce::AudioIODevice> QVXStallSafeAudioDeviceType::_makeInnerDevice (const juce::String& outputDeviceName,
                                                                                   const juce::String& inputDeviceName,
                                                                                   juce::String& whyNot)
{
    const auto names = namesOf (outputDeviceName, inputDeviceName);
    const auto limit = std::chrono::milliseconds (probeLimitMs);
    juce::StringArray newlyLeftOut;

    // Call with the lock held. newlyLeftOut takes only names not yet in leftOut, so a device that
    // keeps hanging is reported once, and again only after it has answered in between.
    const auto leaveOut = [&] (const juce::StringArray& hanging)
    {
        for (const auto& name : hanging)
            if (! answers->leftOut.contains (name))
                newlyLeftOut.add (name);

        answers->leftOut.addArray (newlyLeftOut);
        answers->leftOut.removeDuplicates (false);
        whyNot = "The " + getTypeName() + " device " + quoted (hanging) + " " + _didNotAnswer() + ": left out.";
    };

    // Call with the lock released: the report is the caller's code, and if it asked getWhyLeftOut
    // it would lock the same non-recursive mutex.
    const auto tell = [&]
    {
        if (report && ! newlyLeftOut.isEmpty())
            report (whyNot);
    };

    {
        // What was asked before (the scan, an earlier opening) is waited for until its own limit.
        std::unique_lock<std::mutex> wait (answers->lock);

        for (const auto& name : names)
        {
            const auto stillAsked = [&] { return answers->asking.count (name) != 0; };

            while (stillAsked())
            {
                const auto deadline = answers->asking[name].since + limit;

                if (Answers::Clock::now() >= deadline)
                {
                    leaveOut ({ name });
                    wait.unlock();
                    tell();
                    return {};
                }

                // Releases the lock while waiting, which the answering thread needs to remove its
                // entry; the entry is looked up afresh on each round.
                answers->changed.wait_until (wait, deadline);
            }
        }
    }

    auto probe = _ask (outputDeviceName, inputDeviceName);

    if (probe == nullptr)
    {
        whyNot = "No thread could be started to open the " + getTypeName() + " device " + quoted (names) + ".";
        return {};
    }

    std::unique_lock<std::mutex> wait (answers->lock);

    if (answers->changed.wait_for (wait, limit, [&] { return probe->finished; }))
    {
        if (probe->device == nullptr)
            whyNot = "The " + getTypeName() + " device " + quoted (names) + " is not available.";

        return std::move (probe->device);
    }

    // The lock has been held since the wait ended, so the thread either finished before the
    // time-out was decided or will see this flag and keep the device to free it.
    probe->givenUp = true;
    leaveOut (names);
    wait.unlock();
    tell();
    return {};
}

bool QVXStallSafeAudioDeviceType::makeStallSafe (juce::AudioDeviceManager& manager, const juce::String& typeName,
                                                 juce::String* reopenError, Report report)
{
    return _replaceTypes (manager, typeName, [&report] (std::unique_ptr<juce::AudioIODeviceType> made)
    {
        auto stallSafe = std::make_unique<QVXStallSafeAudioDeviceType> (std::move (made), defaultCloseGraceMs,
                                                                        defaultProbeLimitMs, report);
        // Starts the questions before the manager reopens its device, so the time until then
        // already counts towards their limit.
        stallSafe->scanForDevices();
        return stallSafe;
    }, reopenError);
}

bool QVXStallSafeAudioDeviceType::makeStallSafe (juce::AudioDeviceManager& manager,
                                                 std::unique_ptr<QVXStallSafeAudioDeviceType> stallSafe,
                                                 juce::String* reopenError)
{
    const auto typeName = stallSafe->getTypeName();

    // Scanned already, its devices perhaps still being asked: the manager's own of that name goes.
    return _replaceTypes (manager, typeName, [&stallSafe] (std::unique_ptr<juce::AudioIODeviceType>)
    {
        return std::unique_ptr<juce::AudioIODeviceType> (std::move (stallSafe));
    }, reopenError);
}

bool QVXStallSafeAudioDeviceType::_replaceTypes (juce::AudioDeviceManager& manager, const juce::String& typeName,
                                                 const std::function<std::unique_ptr<juce::AudioIODeviceType> (std::unique_ptr<juce::AudioIODeviceType>)>& replace,
                                                 juce::String* reopenError)
{
    juce::OwnedArray<juce::AudioIODeviceType> types;
    manager.createAudioDeviceTypes (types);

    const auto index = [&]
    {
        for (int i = 0; i < types.size(); ++i)
            if (types.getUnchecked (i)->getTypeName() == typeName)
                return i;

        return -1;
    }();

    // Nothing in the manager has been touched yet, and the array frees the types it made.
    if (index < 0)
        return false;

    // Read before closing, as the reopening below needs both.
    const auto wasOpen = manager.getCurrentAudioDevice() != nullptr;
    const auto setup = manager.getAudioDeviceSetup();
    manager.closeAudioDevice();

    // The manager deletes a type it removes, so all of them are replaced: the list keeps its order
    // (the settings' type menu and the manager's choice of a first type with devices go by it).
    while (! manager.getAvailableDeviceTypes().isEmpty())
        manager.removeAudioDeviceType (manager.getAvailableDeviceTypes().getFirst());

    for (int i = 0; i < types.size(); ++i)
    {
        // Takes ownership while the array still holds the same pointer, hence the clear (false)
        // after the loop, which forgets the pointers without deleting them.
        std::unique_ptr<juce::AudioIODeviceType> type (types.getUnchecked (i));

        if (i == index)
            type = replace (std::move (type));
        else
            type->scanForDevices();

        manager.addAudioDeviceType (std::move (type));
    }

    types.clear (false);

    if (wasOpen)
    {
        // With false, the manager does not take the restored setup for a choice of the user's.
        auto error = manager.setAudioDeviceSetup (setup, false);

        // An empty error does not prove that a device opened, so that is checked too. reopenError
        // is left untouched when no device was open before, and the result is true even when the
        // reopening fails.
        if (error.isEmpty() && manager.getCurrentAudioDevice() == nullptr)
            error = "no device opened";

        if (reopenError != nullptr)
            *reopenError = error;
    }

    return true;
}

juce::String QVXStallSafeAudioDeviceType::getWhyLeftOut (const juce::String& deviceName) const
{
    const std::lock_guard<std::mutex> guard (answers->lock);
    return answers->leftOut.contains (deviceName) ? "it " + _didNotAnswer() : juce::String();
}

// A limit of 1500 ms reads as "1.5 s". Called with the lock held, so it must not take it.
juce::String QVXStallSafeAudioDeviceType::_didNotAnswer() const
{
    return "did not answer within " + juce::String (probeLimitMs / 1000.0, 1)
           + " s of being asked (its sound server may be stalled, or slow to let programs in)";
}

void QVXStallSafeAudioDeviceType::audioDeviceListChanged()
{
    callDeviceChangeListeners();
}
