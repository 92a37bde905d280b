#include "framework/constants/TimeMappingIDs.h"
#include "framework/parameters/QVXMappingHelpers.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXParameters.h"
#include "tests/support/QVXChildTestProcess.h"
#include "tests/support/QVXCommaLocale.h"
#include "tests/support/QVXOverlap.h"
#include "tests/support/QVXPlainTestProcessor.h"
#include "tests/support/QVXTestMessageThread.h"
#include "tests/support/QVXTestProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <functional>
#include <locale>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sched.h>

namespace
{
    const juce::String degreeSign (juce::CharPointer_UTF8 ("\xc2\xb0"));
    const juce::String minusInfinity (juce::CharPointer_UTF8 ("-\xe2\x88\x9e"));

    /** A bare JUCE processor, as a host wrapper sees one: it only owns the parameters. */
    using PlainProcessor = QVXPlainTestProcessor;

    /** Records every call with the thread it arrived on. */
    struct RecordingListener : public QVXParameter::Listener
    {
        explicit RecordingListener (juce::String nameToUse = {}) : name (std::move (nameToUse)) {}

        void parameterChanged (const juce::String& id) override                  { record ("changed", id); }
        void parameterMappingChanged (const juce::String& id) override           { record ("mapping", id); }
        void modulatorConnectionChanged (const juce::String& id, int m) override { record ("modulator " + juce::String (m), id); }
        void lockStateChanged (const juce::String& id) override                  { record ("lock", id); }

        void record (const juce::String& what, const juce::String& id)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            calls.add (what + " " + id);
            if (sharedOrder != nullptr)
                sharedOrder->add (name);
            if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
                ++callsOffMessageThread;
        }

        juce::StringArray getCalls() { const std::lock_guard<std::mutex> lock (mutex); return calls; }

        juce::String name;
        juce::StringArray* sharedOrder = nullptr;   // written on the message thread only
        std::mutex mutex;
        juce::StringArray calls;
        std::atomic<int> callsOffMessageThread { 0 };
    };

    /** A JUCE parameter listener: what the host wrapper hears. */
    struct HostListener : public juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int index, float value) override { lastIndex = index; lastValue = value; ++count; }
        void parameterGestureChanged (int, bool) override {}
        int lastIndex = -1;
        float lastValue = -1.0f;
        int count = 0;
    };

    Mapping makeLinearMapping (const char* kind, double start, double end, double interval, float defaultValue)
    {
        Mapping mapping;
        mapping.type = juce::Identifier (kind);
        mapping.rangeValues = { static_cast<float> (start), static_cast<float> (end), static_cast<float> (interval), 1.0f };
        mapping.defaultValue = defaultValue;
        mapping.range = juce::NormalisableRange<double> (start, end, interval);
        mapping.valueToText = [] (float v, bool) { return juce::String (v); };
        mapping.unitName = [] (float) { return juce::String(); };
        mapping.textToValue = [] (const juce::String& t) { return t.getFloatValue(); };
        return mapping;
    }

    /** The processors this process may run on. */
    std::vector<size_t> allowedProcessors()
    {
        cpu_set_t allowed;
        CPU_ZERO (&allowed);
        std::vector<size_t> processors;
        if (sched_getaffinity (0, sizeof (allowed), &allowed) == 0)
            for (size_t cpu = 0; cpu < CPU_SETSIZE; ++cpu)
                if (CPU_ISSET (cpu, &allowed))
                    processors.push_back (cpu);
        return processors;
    }

    /** Keeps the calling thread on the given processor. */
    bool pinTo (size_t processor)
    {
        cpu_set_t one;
        CPU_ZERO (&one);
        CPU_SET (processor, &one);
        return pthread_setaffinity_np (pthread_self(), sizeof (one), &one) == 0;
    }
} // namespace

class QVXParameterTest : public testing::Test
{
protected:
    void SetUp() override { QVXTestMessageThread::get(); }

    std::unique_ptr<QVXParameter> makeParameter (int index)
    {
        return std::make_unique<QVXParameter> (&services, index, QVXParameters::getParameterInfo (index));
    }

    // Runs fn on the message thread and fails the test when it does not finish in time.
    void onMessageThread (std::function<void()> fn) { qvxOnMessageThread (std::move (fn)); }

    void expectEveryDecimalCommaReadsAsThePoint();

    QVXTestProcessor services;
};

//==============================================================================
TEST_F (QVXParameterTest, RegisteredOnAProcessorTheHostSeesTheTable)
{
    struct Row
    {
        const char* id;
        const char* name;
        int steps;
        float defaultValue;
        const char* defaultText;
        juce::String textAtStart;
        juce::String textAtEnd;
    };
    constexpr int continuous = 0x7fffffff;
    const Row rows[] {
        { "QVXTovrenNode_Main_InputGain",      "Input",       continuous, 60.0f / 72.0f, "0.0 dB", minusInfinity + " dB", "12.0 dB" },
        { "QVXTovrenNode_Main_OutputGain",     "Output",      continuous, 60.0f / 72.0f, "0.0 dB", minusInfinity + " dB", "12.0 dB" },
        { "QVXTovrenNode_Main_DryWet",         "Dry Wet",     continuous, 1.0f,          "100%",   "0%",    "100%" },
        { "QVXTovrenNode_Main_ModDepth",       "Mod Depth",   continuous, 0.75f,         "50%",    "-100%", "100%" },
        { "QVXTovrenNode_Main_ModRate",        "Rate",        28,         7.0f / 27.0f,  "2 Bar",  "32 Bar", "1/64" },
        { "QVXTovrenNode_Main_ModRandomize",   "Randomize",   continuous, 0.0f,          "0%",     "0%",    "100%" },
        { "QVXTovrenNode_Main_ModShape",       "Shape",       4,          0.0f,          "Sine",   "Sine",  "Square" },
        { "QVXTovrenNode_Main_ModPhaseOffset", "Offset",      continuous, 0.75f,         "90",     "-180" + degreeSign, "180" + degreeSign },
        { "QVXTovrenNode_Main_ModBalance",     "Mod Balance", continuous, 0.5f,          "0%",     "-100%", "100%" },
        { "QVXTovrenNode_Main_Feedback",       "Feedback",    continuous, 0.5f,          "50%",    "0%",    "100%" },
        { "QVXTovrenNode_Main_Bend",           "Bend",        continuous, 0.5f,          "0%",     "-100%", "100%" },
        { "QVXTovrenNode_Main_CenterFreq",     "Center",      continuous, 0.5979f,       "650 Hz", "40.0 Hz", "10.0 kHz" },
        { "QVXTovrenNode_Main_Spread",         "Spread",      continuous, 0.5f,          "0%",     "-100%", "100%" },
        { "QVXTovrenNode_Main_CenterSpread",   "Stereo",      continuous, 0.5f,          "0%",     "-100%", "100%" },
    };

    PlainProcessor processor;
    for (int i = 0; i < QVXParameters::NumParameters; ++i)
        processor.addParameter (makeParameter (i).release());   // JUCE asserts that the ids differ

    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 14);
    for (int i = 0; i < 14; ++i)
    {
        const auto& row = rows[i];
        SCOPED_TRACE (row.id);
        auto* parameter = dynamic_cast<QVXParameter*> (parameters[i]);
        ASSERT_NE (parameter, nullptr);
        EXPECT_EQ (parameter->getParameterIndex(), i);
        EXPECT_EQ (parameter->paramID, row.id);
        EXPECT_EQ (parameter->getVersionHint(), 1);
        EXPECT_EQ (parameter->getName (100), row.name);
        EXPECT_TRUE (parameter->getLabel().isEmpty());
        EXPECT_EQ (parameter->getCategory(), juce::AudioProcessorParameter::genericParameter);
        EXPECT_FALSE (parameter->isMetaParameter());
        EXPECT_TRUE (parameter->isAutomatable());
        EXPECT_FALSE (parameter->isOrientationInverted());
        EXPECT_EQ (parameter->getNumSteps(), row.steps);
        EXPECT_NEAR (parameter->getDefaultValue(), row.defaultValue, 1.0e-4);
        EXPECT_EQ (parameter->getValue(), parameter->getDefaultValue());   // a new parameter sits at its default
        EXPECT_TRUE (parameter->getText (parameter->getDefaultValue(), 1024).startsWith (row.defaultText));
        EXPECT_EQ (parameter->getText (0.0f, 1024), row.textAtStart);
        EXPECT_EQ (parameter->getText (1.0f, 1024), row.textAtEnd);
        EXPECT_TRUE (parameter->changedFlag.load());
    }
    EXPECT_EQ (parameters[7]->getText (0.75f, 1024), "90" + degreeSign);
}

TEST_F (QVXParameterTest, TypedTextBecomesTheRightValue)
{
    struct Case { int index; const char* text; float normalised; };
    const Case cases[] {
        { 0, "-6", 0.75f }, { 0, "-6 dB", 0.75f }, { 0, "-100", 0.0f }, { 0, "40", 1.0f }, { 0, "abc", 60.0f / 72.0f },
        { 0, "-inf", 0.0f }, { 0, "-\xe2\x88\x9e dB", 0.0f },
        { 2, "50", 0.5f }, { 2, "150%", 1.0f }, { 2, "-5", 0.0f },
        { 3, "-30%", 0.35f }, { 3, "", 0.5f },
        { 4, "1 bar", 9.0f / 27.0f }, { 4, "2BAR", 7.0f / 27.0f }, { 4, "1/4 D", 13.0f / 27.0f },
        { 4, "1/128", 1.0f },            // a name beyond the offered range snaps to its end
        { 4, "1 Bar D", 0.0f },          // not a name: the first division
        { 4, "nonsense", 0.0f },
        { 6, "square", 1.0f }, { 6, "pulse", 1.0f }, { 6, "tri", 1.0f / 3.0f }, { 6, "noise", 0.0f },
        { 7, "-90", 0.25f }, { 7, "720", 1.0f },
        { 9, "50", 0.5f }, { 9, "100", 1.0f },
        { 11, "40", 0.0f }, { 11, "20k", 1.0f }, { 11, "10 kHz", 1.0f }, { 11, "650 Hz", 0.5979f }, { 11, "1", 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.index << " '" << c.text << "'");
        const auto parameter = makeParameter (c.index);
        const auto normalised = parameter->getValueForText (juce::CharPointer_UTF8 (c.text));
        EXPECT_NEAR (normalised, c.normalised, 1.0e-4);
        // What the host then sets shows a text that reads back to the same value.
        EXPECT_NEAR (parameter->getValueForText (parameter->getText (normalised, 1024)), normalised, 2.0e-3);
    }
}

TEST_F (QVXParameterTest, ShownTextsReadBackToTheSameText)
{
    // A host that shows a value and lets the user confirm the text must not move the value.
    // (Texts on a unit boundary, such as "10.00 Hz", settle after one round into their new spelling.)
    for (int i = 0; i < QVXParameters::NumParameters; ++i)
    {
        const auto parameter = makeParameter (i);
        for (int step = 0; step <= 200; ++step)
        {
            const auto shown = parameter->getText (parameter->getValueForText (parameter->getText (static_cast<float> (step) / 200.0f, 100)), 100);
            EXPECT_EQ (parameter->getText (parameter->getValueForText (shown), 100), shown) << parameter->paramID << " " << step;
        }
    }
}

TEST_F (QVXParameterTest, CenterFrequencyTextRoundTripsAcrossTheRange)
{
    const auto center = makeParameter (11);
    for (const float hz : { 40.0f, 99.5f, 345.0f, 999.0f, 1000.0f, 2500.0f, 9990.0f })
    {
        const auto normalised = center->getValueForText (juce::String (hz));
        EXPECT_NEAR (center->getCurrentMapping().range.convertFrom0to1 (normalised), hz, hz * 1.0e-4) << hz;
    }
    EXPECT_EQ (center->getText (center->getValueForText ("2.5k"), 1024), "2.50 kHz");
}

// Most of Europe writes a decimal comma. Typed into a host's text entry, a number so written reads as
// the same text with a point, whatever the locale the host set; before, it was cut at the comma, as
// the whole text shows. Rate and Shape take names: a comma there changes nothing either.
void QVXParameterTest::expectEveryDecimalCommaReadsAsThePoint()
{
    struct Row { int index; const char* withPoint; const char* whole; };
    const Row rows[] {
        { 0, "-3.5 dB", "-3 dB" }, { 1, "2.5 dB", "2 dB" }, { 2, "37.9", "37" }, { 3, "-40.5%", "-40%" },
        { 4, "1.5", nullptr }, { 5, "12.5%", "12%" }, { 6, "1.5", nullptr }, { 7, "45.5", "45" },
        { 8, "-20.5%", "-20%" }, { 9, "0.5", "0" }, { 9, "37.9", "37" }, { 10, "10.5", "10" },
        { 11, "1.5 kHz", "1 kHz" }, { 11, "99.5 Hz", "99 Hz" }, { 12, "-0.5", "0" }, { 13, "99.9%", "99%" },
    };

    for (const auto& row : rows)
    {
        const juce::String withPoint (row.withPoint);
        const auto withComma = withPoint.replaceCharacter ('.', ',');
        SCOPED_TRACE (testing::Message() << row.index << " '" << withComma << "'");
        const auto parameter = makeParameter (row.index);
        const auto expected = parameter->getValueForText (withPoint);
        EXPECT_EQ (parameter->getValueForText (withComma), expected);
        if (row.whole != nullptr)
        {
            EXPECT_NE (parameter->getValueForText (row.whole), expected);   // the fraction counts
        }
    }
}

TEST_F (QVXParameterTest, ATypedDecimalCommaReadsAsThePointInEveryParameterWhateverTheLocale)
{
    expectEveryDecimalCommaReadsAsThePoint();   // the C locale, as a test program starts

    const auto& comma = QVXCommaLocale::get();
    if (! comma.isAvailable())
        GTEST_SKIP() << comma.getSkipReason();

    QVXChildTestProcess child ("QVXParameterTest.DISABLED_ChildInTheEnvironmentsLocaleReadsADecimalComma",
                               comma.environment ({ { "LC_ALL", QVXCommaLocale::name } }));
    ASSERT_TRUE (child.isRunning());
    EXPECT_EQ (child.waitForExitCode(), 0);
}

TEST_F (QVXParameterTest, DISABLED_ChildInTheEnvironmentsLocaleReadsADecimalComma)
{
    // As a host may: the C library's locale and the C++ global one from the environment.
    ASSERT_NE (std::setlocale (LC_ALL, ""), nullptr);
    ASSERT_STREQ (std::localeconv()->decimal_point, ",");
    std::locale::global (std::locale (""));
    expectEveryDecimalCommaReadsAsThePoint();
}

TEST_F (QVXParameterTest, TextThatIsNotANumberLeavesTheValue)
{
    const auto dryWet = makeParameter (2);
    dryWet->setValue (0.3f);
    EXPECT_FLOAT_EQ (dryWet->getValueForText ("nan"), 0.3f);
    EXPECT_FLOAT_EQ (dryWet->getValueForText ("NaN%"), 0.3f);
    EXPECT_EQ (dryWet->getText (0.3f, 2), "30%");   // the length limit is not applied
    EXPECT_EQ (dryWet->getText (0.25f, 0), "25%");
}

TEST_F (QVXParameterTest, HostValueIsStoredUnclampedWhileTheMappedValueIsLimited)
{
    const auto input = makeParameter (0);
    input->setValue (1.5f);
    EXPECT_EQ (input->getValue(), 1.5f);
    EXPECT_EQ (input->mappedValue.load(), 12.0f);
    input->setValue (-0.25f);
    EXPECT_EQ (input->mappedValue.load(), -60.0f);
    input->setValue (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (input->mappedValue.load(), -60.0f);   // a host NaN reads as the start, never as NaN

    const auto rate = makeParameter (4);
    rate->setValue (0.3f);                           // 8.1 divisions in: snapped to 8
    EXPECT_EQ (rate->mappedValue.load(), 8.0f);
    EXPECT_EQ (rate->getValue(), 0.3f);
}

TEST_F (QVXParameterTest, RampReachesItsTargetInOneHostBlock)
{
    const auto randomize = makeParameter (5);   // 0..1 linear: the mapped value is the ramp position
    randomize->setValue (0.0f);
    randomize->ramp.setLength (100);
    randomize->ramp.jumpTo (0.0f);

    randomize->setValue (1.0f);
    EXPECT_NEAR (randomize->getNextSmoothMappedValue (30), 0.3f, 1.0e-6);
    EXPECT_EQ (randomize->ramp.getSamplesRemaining(), 70);
    EXPECT_NEAR (randomize->getNextSmoothMappedValue (30), 0.6f, 1.0e-6);
    EXPECT_NEAR (randomize->getNextSmoothMappedValue (30), 0.9f, 1.0e-6);
    EXPECT_EQ (randomize->getNextSmoothMappedValue (30), 1.0f);   // exactly the target
    EXPECT_EQ (randomize->ramp.getSamplesRemaining(), 0);
    EXPECT_EQ (randomize->getNextSmoothMappedValue (0), 1.0f);

    // A new value mid-ramp starts from where the ramp is.
    randomize->setValue (0.0f);
    EXPECT_NEAR (randomize->getNextSmoothMappedValue (50), 0.5f, 1.0e-6);
    randomize->setValue (1.0f);
    EXPECT_NEAR (randomize->getNextSmoothMappedValue (0), 0.5f, 1.0e-6);
    EXPECT_NEAR (randomize->ramp.getStep(), 0.005f, 1.0e-7);
    EXPECT_EQ (randomize->getNextSmoothMappedValue (100), 1.0f);

    // Several values between two blocks: the ramp heads for the last one, from where it stands.
    randomize->setValue (0.2f);
    randomize->setValue (0.6f);
    randomize->setValue (0.0f);
    EXPECT_NEAR (randomize->getNextSmoothMappedValue (50), 0.5f, 1.0e-6);
}

TEST_F (QVXParameterTest, WithoutRampLengthANewValueIsReachedAtOnce)
{
    const auto center = makeParameter (11);
    ASSERT_EQ (center->ramp.getLength(), 0);
    center->setValue (0.5f);
    EXPECT_NEAR (center->getNextSmoothMappedValue (64), 345.0f, 1.0f);
    EXPECT_EQ (center->ramp.getSamplesRemaining(), 0);
}

TEST_F (QVXParameterTest, TheSameTargetDoesNotRestartTheRampButStillNotifies)
{
    const auto bend = makeParameter (10);   // -1..1: normalised values below 0.5 map to negative values
    RecordingListener listener;
    onMessageThread ([&] { bend->addListener (&listener); });

    bend->ramp.setLength (100);
    for (const float target : { 0.25f, -0.5f })     // also a negative target, where JUCE 7's comparison fails
    {
        SCOPED_TRACE (target);
        onMessageThread ([&] { bend->setValue (target); });
        bend->getNextSmoothMappedValue (30);
        ASSERT_EQ (bend->ramp.getSamplesRemaining(), 70);
        bend->changedFlag = false;

        const auto callsBefore = listener.getCalls().size();
        onMessageThread ([&] { bend->setValue (std::nextafter (target, 1.0f)); });
        bend->getNextSmoothMappedValue (0);
        EXPECT_EQ (bend->ramp.getSamplesRemaining(), 70);   // not restarted
        EXPECT_TRUE (bend->changedFlag.load());
        EXPECT_EQ (listener.getCalls().size(), callsBefore + 1);
        bend->getNextSmoothMappedValue (1000);
    }
    onMessageThread ([&] { bend->removeListener (&listener); });
}

TEST_F (QVXParameterTest, ValueCallbackGetsTheMappedValueOnTheMessageThread)
{
    const auto rate = makeParameter (4);
    std::vector<float> seen;   // written on the message thread only
    std::atomic<int> offMessageThread { 0 };
    rate->valueCallback = [&] (float mapped)
    {
        offMessageThread += juce::MessageManager::existsAndIsCurrentThread() ? 0 : 1;
        seen.push_back (mapped);
    };

    // On the message thread: every change, at once.
    onMessageThread ([&]
    {
        rate->setValue (1.0f);
        rate->setValue (0.0f);
        EXPECT_EQ (seen, (std::vector<float> { 27.0f, 0.0f }));
    });

    // From a host's thread: later, on the message thread, with the latest value.
    std::thread host ([&] { rate->setValue (0.5f); rate->setValue (1.0f); });
    host.join();
    std::atomic<float> last { -1.0f };
    ASSERT_TRUE (qvxWaitUntil ([&]
    {
        onMessageThread ([&] { last = seen.back(); });
        return last.load() == 27.0f;
    }));
    EXPECT_EQ (offMessageThread.load(), 0);
}

TEST_F (QVXParameterTest, ListenersAreCalledOnTheMessageThreadInRegistrationOrder)
{
    const auto depth = makeParameter (3);
    juce::StringArray order;
    RecordingListener first ("first"), second ("second"), third ("third");
    for (auto* l : { &first, &second, &third })
        l->sharedOrder = &order;

    onMessageThread ([&]
    {
        depth->addListener (&first);
        depth->addListener (&second);
        depth->addListener (&third);
        depth->addListener (&second);     // once only
        depth->addListener (static_cast<QVXParameter::Listener*> (nullptr));
    });

    // From the message thread: delivered before the call returns.
    onMessageThread ([&]
    {
        depth->setValue (0.2f);
        EXPECT_EQ (order, juce::StringArray ({ "first", "second", "third" }));
    });

    // From another thread: deferred, then delivered on the message thread in the same order.
    std::thread host ([&] { depth->setValue (0.4f); depth->sendModulatorConnectionChangedMessage (3); });
    host.join();
    ASSERT_TRUE (qvxWaitUntil ([&] { return third.getCalls().size() == 3; }));

    onMessageThread ([&]
    {
        EXPECT_EQ (order, juce::StringArray ({ "first", "second", "third", "first", "second", "third",
                                               "first", "second", "third" }));
        depth->removeListener (&second);
        depth->sendLockStateChangedMessage();
    });

    for (auto* l : { &first, &second, &third })
        EXPECT_EQ (l->callsOffMessageThread.load(), 0);
    EXPECT_EQ (first.getCalls(), juce::StringArray ({ "changed QVXTovrenNode_Main_ModDepth", "changed QVXTovrenNode_Main_ModDepth",
                                                      "modulator 3 QVXTovrenNode_Main_ModDepth", "lock QVXTovrenNode_Main_ModDepth" }));
    EXPECT_EQ (second.getCalls().size(), 3);   // removed before the lock message
}

TEST_F (QVXParameterTest, ModulatorConnectionChangeSetsTheChangedFlag)
{
    const auto depth = makeParameter (3);
    depth->changedFlag = false;
    depth->sendModulatorConnectionChangedMessage (1);
    EXPECT_TRUE (depth->changedFlag.load());
    depth->changedFlag = false;
    depth->sendLockStateChangedMessage();
    EXPECT_FALSE (depth->changedFlag.load());
}

TEST_F (QVXParameterTest, NotificationsForADestroyedParameterAreDropped)
{
    auto depth = makeParameter (3);
    RecordingListener listener;
    onMessageThread ([&]
    {
        depth->addListener (&listener);
        std::thread host ([&] { depth->setValue (0.9f); });   // queued behind this very call
        host.join();
        depth.reset();
    });
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    EXPECT_TRUE (listener.getCalls().isEmpty());
}

TEST_F (QVXParameterTest, MappedValueFromAControlTellsTheHost)
{
    const auto center = makeParameter (11);
    HostListener host;
    center->addListener (&host);
    RecordingListener listener;

    onMessageThread ([&]
    {
        center->addListener (&listener);
        center->setMappedValueIgnoringListenerNotifyingHost (1000.0f, &listener);   // the listener is told anyway
    });

    const auto expected = static_cast<float> (center->getCurrentMapping().range.convertTo0to1 (1000.0));
    EXPECT_FLOAT_EQ (center->getValue(), expected);
    EXPECT_NEAR (center->mappedValue.load(), 1000.0f, 0.05f);
    EXPECT_EQ (host.count, 1);
    EXPECT_FLOAT_EQ (host.lastValue, expected);
    EXPECT_EQ (listener.getCalls().size(), 1);

    onMessageThread ([&] { center->setMappedValueIgnoringListenerNotifyingHost (std::nanf (""), nullptr); });
    EXPECT_FLOAT_EQ (center->getValue(), expected);   // ignored
    EXPECT_EQ (host.count, 1);

    // Host automation through setValue does not echo back to the host.
    center->setValue (0.1f);
    EXPECT_EQ (host.count, 1);
    center->removeListener (&host);
    onMessageThread ([&] { center->removeListener (&listener); });
}

TEST_F (QVXParameterTest, MappingSwitchKeepsThePositionByDefault)
{
    const auto rate = makeParameter (4);
    RecordingListener listener;
    HostListener host;
    rate->addListener (&host);
    onMessageThread ([&] { rate->addListener (&listener); });

    rate->ramp.setLength (100);
    rate->setValue (7.0f / 27.0f);                     // "2 Bar"
    ASSERT_EQ (rate->getText (rate->getValue(), 100), "2 Bar");

    onMessageThread ([&] { rate->setCurrentMappingSkipModel (0); });
    EXPECT_EQ (rate->currentMappingIndex.load(), 0);
    EXPECT_NEAR (rate->getValue(), 7.0f / 27.0f, 1.0e-6);
    const auto hzAtPosition = static_cast<float> (rate->getCurrentMapping().range.convertFrom0to1 (7.0 / 27.0));
    EXPECT_NEAR (rate->mappedValue.load(), hzAtPosition, 1.0e-4);
    EXPECT_TRUE (rate->getText (rate->getValue(), 100).endsWith (" Hz"));
    EXPECT_EQ (rate->getNumSteps(), 0x7fffffff);
    EXPECT_EQ (host.count, 1);
    EXPECT_TRUE (listener.getCalls().contains ("mapping QVXTovrenNode_Main_ModRate"));
    // No ramp across the switch: the next block lands on the new value.
    rate->getNextSmoothMappedValue (0);
    EXPECT_EQ (rate->ramp.getSamplesRemaining(), 0);
    EXPECT_EQ (rate->ramp.getCurrent(), rate->getValue());
    EXPECT_EQ (rate->ramp.getTarget(), rate->getValue());

    onMessageThread ([&] { rate->removeListener (&listener); });
    rate->removeListener (&host);
}

TEST_F (QVXParameterTest, SwitchingToTheCurrentMappingChangesNothing)
{
    const auto rate = makeParameter (4);
    RecordingListener listener;
    onMessageThread ([&] { rate->addListener (&listener); });
    rate->setValue (0.5f);
    // Set from this thread, the value reaches the listener at the parameter's next timer tick, which
    // no message posted here waits for: wait for the call itself, so that it is not counted as one
    // the switch made.
    ASSERT_TRUE (qvxWaitUntil ([&] { return listener.getCalls().contains ("changed QVXTovrenNode_Main_ModRate"); }));
    const auto before = listener.getCalls().size();

    onMessageThread ([&] { rate->setCurrentMappingSkipModel (1); });
    EXPECT_EQ (listener.getCalls().size(), before);
    EXPECT_EQ (rate->getValue(), 0.5f);

    onMessageThread ([&] { rate->setCurrentMappingSkipModel (-4); });   // clamped to the first
    EXPECT_EQ (rate->currentMappingIndex.load(), 0);
    onMessageThread ([&] { rate->setCurrentMappingSkipModel (9); });    // clamped to the last
    EXPECT_EQ (rate->currentMappingIndex.load(), 1);
    onMessageThread ([&] { rate->removeListener (&listener); });
}

TEST_F (QVXParameterTest, MusicalSwitchKeepsTheTimeOfTheRate)
{
    for (const float bpm : { 120.0f, 60.0f })
    {
        SCOPED_TRACE (bpm);
        services.lastBPM = bpm;
        const auto rate = makeParameter (4);
        rate->keepMusicalValueOnMappingSwitch = true;

        onMessageThread ([&]
        {
            rate->setCurrentMappingSkipModel (1);          // records the division kind, changes nothing
            rate->setMappedValueIgnoringListenerNotifyingHost (7.0f, nullptr);   // "2 Bar": 8 beats
            rate->setCurrentMappingSkipModel (0);
        });
        EXPECT_NEAR (rate->mappedValue.load(), bpm / 60.0f / 8.0f, 1.0e-5);   // one cycle per two bars
        EXPECT_EQ (rate->currentMappingIndex.load(), 0);

        onMessageThread ([&] { rate->setCurrentMappingSkipModel (1); });
        EXPECT_EQ (rate->mappedValue.load(), 7.0f);                          // back to "2 Bar"
        EXPECT_EQ (rate->getText (rate->getValue(), 100), "2 Bar");
    }
}

TEST_F (QVXParameterTest, ABlockTakesAMappingSwitchWholeWhateverMomentItReads)
{
    // The sync button switches the rate between hertz and tempo divisions, keeping its musical
    // value, while a block thread reads the rate as the phaser does, once per block: in hertz as it
    // stands, or as the division it names. Every block hears the same 0.25 Hz ("2 Bar" at 120 BPM),
    // never a value read in the other mapping's units, however long the switch's listeners take.
    services.lastBPM = 120.0f;
    const auto rate = makeParameter (4);
    rate->keepMusicalValueOnMappingSwitch = true;
    rate->ramp.setLength (64);

    struct SlowListener : public QVXParameter::Listener
    {
        void parameterChanged (const juce::String&) override { juce::Thread::sleep (1); }
        void parameterMappingChanged (const juce::String&) override { juce::Thread::sleep (1); }
    } slow;
    onMessageThread ([&]
    {
        rate->setCurrentMappingSkipModel (1);                                  // records the division kind
        rate->setMappedValueIgnoringListenerNotifyingHost (7.0f, nullptr);     // "2 Bar"
        rate->addListener (&slow);
    });

    constexpr double sampleRate = 48000.0;
    const auto heardHz = [&]
    {
        const auto mapped = (double) rate->getNextSmoothMappedValue (64);
        if (rate->ramp.getMappingIndex() == 0)
            return mapped;
        const auto division = static_cast<QVXTimeDivisionInverted> (juce::roundToInt (mapped));
        return sampleRate / QVXMappingHelpers::samples_per_time_division_inverted (sampleRate, division, 120.0);
    };
    ASSERT_NEAR (heardHz(), 0.25, 1.0e-6);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 }, wrongBlocks { 0 };
    std::atomic<double> worst { 0.25 };
    std::thread block ([&]
    {
        while (! stop.load())
        {
            const auto hz = heardHz();
            if (std::abs (hz - 0.25) > 1.0e-4)
            {
                ++wrongBlocks;
                worst.store (hz);
            }
            ++blocks;
            std::this_thread::yield();
        }
    });

    for (int toggle = 0; toggle < 100; ++toggle)
    {
        // A few blocks between two switches, however few cores the machine gives the block thread.
        const auto blocksBefore = blocks.load();
        onMessageThread ([&] { rate->setCurrentMappingSkipModel (toggle % 2 == 0 ? 0 : 1); });
        if (! qvxWaitUntil ([&] { return blocks.load() >= blocksBefore + 2; }))
        {
            ADD_FAILURE() << "the block thread stopped";
            break;
        }
    }

    stop.store (true);
    block.join();
    onMessageThread ([&] { rate->removeListener (&slow); });

    EXPECT_GT (blocks.load(), 100);
    EXPECT_EQ (wrongBlocks.load(), 0) << "e.g. " << worst.load() << " Hz";
}

TEST_F (QVXParameterTest, MusicalSwitchSnapsToTheNewRange)
{
    const auto rate = makeParameter (4);
    rate->keepMusicalValueOnMappingSwitch = true;
    services.lastBPM = 120.0f;
    onMessageThread ([&]
    {
        rate->setCurrentMappingSkipModel (1);
        rate->setMappedValueIgnoringListenerNotifyingHost (27.0f, nullptr);   // "1/64": 1/16 beat, 32 Hz at 120 BPM
        rate->setCurrentMappingSkipModel (0);
    });
    EXPECT_EQ (rate->mappedValue.load(), 20.0f);   // beyond the frequency range: its end

    onMessageThread ([&]
    {
        rate->setMappedValueIgnoringListenerNotifyingHost (0.01f, nullptr);   // 100 s: longer than any division
        rate->setCurrentMappingSkipModel (1);
    });
    EXPECT_EQ (rate->mappedValue.load(), 1.0f);    // the longest the search answers is index 1 ("16 Bar")
}

TEST_F (QVXParameterTest, MusicalSwitchWithoutARecordedKindLeavesTheValue)
{
    const auto rate = makeParameter (4);
    rate->keepMusicalValueOnMappingSwitch = true;
    rate->setValue (7.0f / 27.0f);
    onMessageThread ([&] { rate->setCurrentMappingSkipModel (0); });
    EXPECT_EQ (rate->currentMappingIndex.load(), 0);
    // Not converted (nothing was recorded to convert from): the position stays, read in the new units.
    EXPECT_EQ (rate->getValue(), 7.0f / 27.0f);
    const auto& hz = rate->getCurrentMapping().range;
    EXPECT_EQ (rate->mappedValue.load(), static_cast<float> (hz.snapToLegalValue (hz.convertFrom0to1 (7.0 / 27.0))));
}

TEST_F (QVXParameterTest, MusicalSwitchBetweenFrequencyAndTime)
{
    QVXParamInfo info = QVXParameters::getParameterInfo (4);
    info.mappings = { makeLinearMapping ("Hz", 0.0, 10.0, 0.0, 2.0f),
                      makeLinearMapping ("Time", 0.0, 10.0, 0.0, 1.0f),
                      makeLinearMapping ("NoteNameToMidiNote", 0.0, 127.0, 1.0, 69.0f),
                      makeLinearMapping ("Decibel", -60.0, 0.0, 0.0, 0.0f) };
    info.defaultMappingIndex = 0;
    QVXParameter parameter (&services, 4, info);
    parameter.keepMusicalValueOnMappingSwitch = true;

    onMessageThread ([&]
    {
        parameter.setCurrentMappingSkipModel (0);   // record "Hz"
        parameter.setCurrentMappingSkipModel (1);
    });
    EXPECT_FLOAT_EQ (parameter.mappedValue.load(), 0.5f);   // 2 Hz is 0.5 s

    onMessageThread ([&]
    {
        parameter.setMappedValueIgnoringListenerNotifyingHost (1.0f / 880.0f, nullptr);
        parameter.setCurrentMappingSkipModel (2);
    });
    EXPECT_EQ (parameter.mappedValue.load(), 81.0f);        // a period of 1/880 s is the A above 440

    // Decibels have no time: the switch keeps the normalised position.
    const auto position = parameter.getValue();
    onMessageThread ([&] { parameter.setCurrentMappingSkipModel (3); });
    EXPECT_NEAR (parameter.getValue(), position, 1.0e-6);
    EXPECT_NEAR (parameter.mappedValue.load(), -60.0f + 60.0f * position, 1.0e-4);
}

TEST_F (QVXParameterTest, HostAutomationFromSeveralThreadsStaysConsistent)
{
    // Run under ThreadSanitizer: host threads write, the audio thread reads once per block, the
    // message thread delivers the notifications.
    const auto center = makeParameter (11);
    RecordingListener listener;
    std::atomic<float> lastTold { 0.0f };
    center->valueCallback = [&lastTold] (float mapped) { lastTold = mapped; };
    onMessageThread ([&] { center->addListener (&listener); });
    center->ramp.setLength (256);

    // The audio thread, two host threads and the message thread each go on until all have done their
    // share beside the others.
    QVXOverlap overlap ({ 200, 2000, 2000, 200 });
    std::thread audio ([&]
    {
        while (overlap.next (0))
        {
            if (center->changedFlag.exchange (false))
                juce::ignoreUnused (center->getValue());
            const auto hz = center->getNextSmoothMappedValue (64);
            EXPECT_TRUE (hz >= 40.0f && hz <= 10000.0f);
        }
    });

    std::vector<std::thread> hosts;
    for (int t = 0; t < 2; ++t)
        hosts.emplace_back ([&, t]
        {
            while (overlap.next (1 + t))
                center->setValue (static_cast<float> ((overlap.steps (1 + t) * 7 + t * 3) % 100) / 99.0f);
        });
    onMessageThread ([&]
    {
        while (overlap.next (3))
            center->setMappedValueIgnoringListenerNotifyingHost (100.0f + static_cast<float> (overlap.steps (3) % 5000), nullptr);
    });
    overlap.stop();
    for (auto& h : hosts)
        h.join();
    audio.join();
    ASSERT_TRUE (overlap.overlapped());
    center->setValue (0.5f);

    // The listeners hear of the last value; the host threads' writes come as far fewer calls, each of
    // the message thread's as one.
    ASSERT_TRUE (qvxWaitUntil ([&] { return std::abs (lastTold.load() - 345.0f) < 1.0f; }));
    // The value callback runs just before the listeners, in the same delivery: let it end.
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    const auto calls = (int) listener.getCalls().size();
    EXPECT_GT (calls, overlap.steps (3));
    EXPECT_LE (calls, overlap.steps (1) + overlap.steps (2) + overlap.steps (3) + 1);
    EXPECT_EQ (listener.callsOffMessageThread.load(), 0);
    EXPECT_NEAR (center->mappedValue.load(), 345.0f, 1.0f);
    EXPECT_NEAR (center->getNextSmoothMappedValue (256), 345.0f, 1.0f);
    onMessageThread ([&] { center->removeListener (&listener); });
}

TEST_F (QVXParameterTest, AHostWriteDuringAMappingSwitchLeavesTheMappedValueInTheNewUnits)
{
    // A host write has read the old mapping and is converting its value when the message thread
    // switches to a mapping ten times as wide. The write ends last, yet the mapped value must read in
    // the new mapping's units.
    juce::WaitableEvent writerConverting, switchDone;
    std::atomic<std::thread::id> blockingThread;
    auto narrow = makeLinearMapping ("Percent", 0.0, 100.0, 0.0, 0.0f);
    narrow.range = juce::NormalisableRange<double> (
        0.0, 100.0,
        [&] (double, double, double proportion)
        {
            if (std::this_thread::get_id() == blockingThread.load())
            {
                blockingThread.store ({});
                writerConverting.signal();
                switchDone.wait (2000);
            }
            return proportion * 100.0;
        },
        [] (double, double, double value) { return value / 100.0; });
    auto description = QVXParameters::getParameterInfo (4);
    description.mappings = { narrow, makeLinearMapping ("Percent", 0.0, 1000.0, 0.0, 0.0f) };
    description.defaultMappingIndex = 0;
    QVXParameter parameter (&services, 4, description);

    std::thread host ([&]
    {
        blockingThread.store (std::this_thread::get_id());
        parameter.setValue (0.5f);
    });
    ASSERT_TRUE (writerConverting.wait (5000));
    onMessageThread ([&] { parameter.setCurrentMappingSkipModel (1); });
    switchDone.signal();
    host.join();

    EXPECT_EQ (parameter.currentMappingIndex.load(), 1);
    EXPECT_EQ (parameter.getValue(), 0.5f);
    EXPECT_EQ (parameter.mappedValue.load(), 500.0f);
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
}

TEST_F (QVXParameterTest, AHostWriteRacingASwitchOrALandingLeavesTheKnobAndTheSoundAgreeing)
{
    // Run under ThreadSanitizer. Each round, a host write (on a thread standing in for the audio
    // thread, where the wrappers deliver automation) and another writer start together, each after a
    // random pause, so that every interleaving of the two occurs: a switch of the rate between hertz
    // and tempo divisions (the Sync button on the message thread, or a preparing thread), or a
    // prepare or state load landing the ramp on the value. Afterwards the value the host and the knob
    // read and the target the node ramps to must be the same value in the same mapping: nothing
    // corrects a difference until the next write, which a single automation point never brings. And
    // the value must be what one order of the two writers gives: a switch that converted a value the
    // host had already replaced would lose the write.
    // The longest pause, in spins, is about as long as the other writer takes, so either may end first.
    // Only a round whose two writes ran at the same time can go wrong, and on a busy machine many
    // rounds' writes run one after the other: the rounds go on past the least number until enough of
    // them interleaved, within ten times as many.
    // The two racers run on processors of their own. A busy machine's scheduler may otherwise keep
    // both on one processor for the whole race (seen with four such processes on two processors:
    // 0 of 200000 rounds interleaved), and then their writes never overlap.
    struct Race { const char* name; bool switches; bool musical; int rounds; int longestPause; int interleavedRounds; };
    services.lastBPM = 120.0f;
    const auto processors = allowedProcessors();
    if (processors.size() < 2)
        GTEST_SKIP() << "this process may run on one processor only: two writes can never run at the same time";

    for (const auto& race : { Race { "positional switch", true, false, 20000, 600, 2000 },
                              Race { "musical switch", true, true, 20000, 600, 2000 },
                              Race { "ramp landing", false, false, 40000, 40, 2000 } })
    {
        SCOPED_TRACE (race.name);
        const auto rate = makeParameter (4);
        const auto serial = makeParameter (4);   // the same two writes, one after the other
        rate->keepMusicalValueOnMappingSwitch = race.musical;
        rate->setCurrentMappingSkipModel (1);   // records the division kind the musical switch converts from
        rate->getNextSmoothMappedValue (0);     // no ramp length: a block lands on what was published

        const auto mostRounds = 10 * race.rounds;
        std::vector<float> written ((size_t) mostRounds + 1);
        juce::Random values (race.rounds + (race.musical ? 1 : 0));
        for (auto& value : written)
            value = values.nextFloat();
        const auto mappingAfterRound = [&] (int r) { return race.switches && r % 2 == 1 ? 0 : 1; };

        // The test thread publishes a round and reads the result, as the node's block would, only
        // while both racers wait for the next one.
        std::atomic<int> round { 0 }, finished { 0 };
        std::atomic<bool> over { false };

        // A racer starts its round's write once it has seen the other running: it spins, counting,
        // until the other's count moves or the other has started. That the other has arrived is not
        // enough on a busy machine, where it may have lost its processor since.
        std::atomic<int> spinCounts[2] {}, startedRound[2] {};
        const auto startTogether = [&] (int side, int r)
        {
            const auto other = 1 - side;
            const auto seen = spinCounts[other].load (std::memory_order_relaxed);
            for (int spin = 1; startedRound[other].load() < r && spinCounts[other].load (std::memory_order_relaxed) == seen; ++spin)
            {
                spinCounts[side].fetch_add (1, std::memory_order_relaxed);
                if (spin % 1024 == 0)
                    std::this_thread::yield();   // the other may be waiting for this processor
            }
            startedRound[side].store (r);
        };

        // Each racer takes a tick just before and just after its write; two writes interleaved when
        // each started before the other ended. Relaxed, as the spin counts: they order nothing between
        // the racers, so ThreadSanitizer still sees the writes race.
        std::atomic<int> ticks { 0 }, starts[2] {}, ends[2] {};
        const auto racer = [&] (int side, std::function<void (int)> write)
        {
            return std::thread ([&, side, write]
            {
                if (! pinTo (processors[(size_t) side]))
                    ADD_FAILURE() << "racer " << side << " could not be kept on processor " << processors[(size_t) side];
                juce::Random random (side + 1);
                for (int r = 1;; ++r)
                {
                    while (round.load() < r)
                    {
                        if (over.load())
                            return;
                        std::this_thread::yield();
                    }
                    startTogether (side, r);
                    std::atomic<int> spins { random.nextInt (race.longestPause) };
                    while (spins.fetch_sub (1, std::memory_order_relaxed) > 0) {}
                    starts[side].store (ticks.fetch_add (1, std::memory_order_relaxed), std::memory_order_relaxed);
                    write (r);
                    ends[side].store (ticks.fetch_add (1, std::memory_order_relaxed), std::memory_order_relaxed);
                    finished.fetch_add (1);
                }
            });
        };
        auto host = racer (0, [&] (int r) { rate->setValue (written[(size_t) r]); });
        auto other = racer (1, [&] (int r)
        {
            if (race.switches)
                rate->setCurrentMappingSkipModel (mappingAfterRound (r));
            else
                rate->landRampOnValue();
        });

        int rounds = 0, interleaved = 0, disagreements = 0, lostWrites = 0;
        juce::String firstDisagreement, firstLostWrite;
        while (rounds < mostRounds && (rounds < race.rounds || interleaved < race.interleavedRounds))
        {
            const auto r = ++rounds;
            const auto before = rate->getValue();
            round.store (r);
            while (finished.load() < 2 * r)
                std::this_thread::yield();

            if (starts[0].load (std::memory_order_relaxed) < ends[1].load (std::memory_order_relaxed)
                && starts[1].load (std::memory_order_relaxed) < ends[0].load (std::memory_order_relaxed))
                ++interleaved;

            const auto heard = rate->getNextSmoothMappedValue (0);
            const auto knob = rate->getValue();
            const auto mappingIndex = rate->currentMappingIndex.load();
            const auto& mapping = rate->getCurrentMapping();
            const auto knobMapped = static_cast<float> (mapping.range.snapToLegalValue (mapping.range.convertFrom0to1 (static_cast<double> (knob))));
            const auto agree = rate->ramp.getMappingIndex() == mappingIndex
                            && std::abs (rate->ramp.getTarget() - knob) <= 1.0e-6f
                            && std::abs (heard - knobMapped) <= 1.0e-5f * std::abs (knobMapped);
            if (! agree && disagreements++ == 0)
                firstDisagreement << "round " << r << ": knob " << knob << " (" << knobMapped << " in mapping "
                                  << mappingIndex << "), ramp " << rate->ramp.getTarget() << " ("
                                  << heard << " in mapping " << rate->ramp.getMappingIndex() << ")";

            // The write first: the serial twin starts where the raced parameter started, converting
            // from the same mapping kind. The switch first, or a landing, leaves the written value.
            serial->keepMusicalValueOnMappingSwitch = false;
            serial->setCurrentMappingSkipModel (mappingAfterRound (r - 1));
            serial->setValue (before);
            serial->keepMusicalValueOnMappingSwitch = race.musical;
            serial->setValue (written[(size_t) r]);
            serial->setCurrentMappingSkipModel (mappingAfterRound (r));
            const auto oneOrder = mappingIndex == mappingAfterRound (r)
                               && (knob == serial->getValue() || knob == written[(size_t) r]);
            if (! oneOrder && lostWrites++ == 0)
                firstLostWrite << "round " << r << ": from " << before << ", written " << written[(size_t) r]
                               << ", converted " << serial->getValue() << ", knob " << knob;
        }
        over.store (true);
        host.join();
        other.join();

        std::printf ("%s: %d rounds, %d with the writes interleaved, %d disagreeing, %d with a lost write\n", race.name,
                     rounds, interleaved, disagreements, lostWrites);
        EXPECT_GE (interleaved, race.interleavedRounds) << "of " << rounds << " rounds";
        EXPECT_EQ (disagreements, 0) << "of " << rounds << " rounds; first " << firstDisagreement;
        EXPECT_EQ (lostWrites, 0) << "of " << rounds << " rounds; first " << firstLostWrite;
    }
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
}

TEST_F (QVXParameterTest, MappingSwitchesDuringAutomationLeaveEveryMappedValueInTheCurrentUnits)
{
    // Run under ThreadSanitizer: an audio thread automates the parameter while the message thread
    // switches its mapping back and forth, with the musical conversion off and on. Once both stop,
    // the mapped value is the current mapping's reading of the normalised value, for every parameter
    // with more than one mapping.
    int checked = 0;
    for (int index = 0; index < QVXParameters::NumParameters; ++index)
    {
        if (QVXParameters::getParameterInfo (index).mappings.size() < 2)
            continue;

        for (const bool musical : { false, true })
        {
            SCOPED_TRACE (testing::Message() << QVXParameters::getParameterInfo (index).parameterId << (musical ? ", musical" : ""));
            const auto parameter = makeParameter (index);
            parameter->keepMusicalValueOnMappingSwitch = musical;
            const auto numMappings = static_cast<int> (parameter->description.mappings.size());

            for (int episode = 0; episode < 20; ++episode)
            {
                // Each side goes on until both have done their share beside the other.
                QVXOverlap overlap ({ 50, 50 });
                std::thread audio ([&]
                {
                    juce::Random random (episode);
                    while (overlap.next (0))
                        parameter->setValue (random.nextFloat());
                });
                onMessageThread ([&]
                {
                    while (overlap.next (1))
                        parameter->setCurrentMappingSkipModel ((overlap.steps (1) + episode) % numMappings);
                });
                overlap.stop();
                audio.join();
                ASSERT_TRUE (overlap.overlapped()) << "episode " << episode;

                const auto& mapping = parameter->getCurrentMapping();
                const auto expected = mapping.range.snapToLegalValue (mapping.range.convertFrom0to1 (
                    juce::jlimit (0.0, 1.0, static_cast<double> (parameter->getValue()))));
                ASSERT_EQ (parameter->mappedValue.load(), static_cast<float> (expected)) << "episode " << episode;
            }
            ++checked;
        }
    }
    EXPECT_GT (checked, 0);
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
}
