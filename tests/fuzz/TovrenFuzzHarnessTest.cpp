// The round trip the state and files fuzz targets check after every input must fail whenever the
// saved state brings back anything other than what the instance that saved it holds; otherwise a
// campaign that finds nothing says nothing. Each fault below is one a saving step could make; each
// check runs in a process of its own, since a failed check ends the process.
// The harness must also keep fontconfig's own configuration out of libFuzzer's leak passes, while
// a pattern the product fails to free stays a finding.

#include "tests/fuzz/TovrenFuzzHarness.h"

#include "framework/graph/QVXAudioGraphManagerInterface.h"
#include "framework/graph/QVXCurrentPresetInfo.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/parameters/QVXParameter.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/ui/views/QVXChangelogViewport.h"
#include "tests/support/QVXSanitizers.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#if QVX_ADDRESS_SANITIZER
 #include <sanitizer/lsan_interface.h>
#endif

#include <sys/wait.h>

namespace
{
using StateChange = std::function<void (juce::XmlElement& savedState, TovrenAudioProcessor& instance)>;

juce::XmlElement& section (juce::XmlElement& state, const char* name)
{
    auto* appState = state.getChildByName ("App_State");
    auto* child = appState != nullptr ? appState->getChildByName (name) : nullptr;
    if (child == nullptr)
    {
        std::fprintf (stderr, "the saved state has no App_State/%s\n", name);
        std::abort();
    }
    return *child;
}

/** Puts the harness's instance in a state away from its defaults in every part the check compares,
    saves and checks it with the change made to the saved state, and exits 0 when the check passes. */
void checkWithChange (const StateChange& change)
{
    auto& fuzz = TovrenFuzzHarness::get();
    auto& instance = fuzz.getProcessor();

    instance.getParameters()[2]->setValueNotifyingHost (0.3f);
    auto* node = instance.getAudioGraphManagerInterface()->getNodeProcessor (3);
    node->getPropertyTree().setProperty ("NumberOfNotches", 9, nullptr);
    instance.getSessionInfo()->tree.setProperty ("GLOBAL_BPM_SCALAR", 2.0, nullptr);
    auto* record = instance.getPresetManagerInterface()->getCurrentPresetInfo();
    record->name = "Warm";
    record->pack = "Factory";
    record->uid = "u-1";
    fuzz.finishInput();

    if (change != nullptr)
        fuzz.changeSavedStateForTesting = [&instance, change] (juce::XmlElement& state) { change (state, instance); };

    fuzz.checkSavedStateRestores();
    std::exit (0);
}

#if QVX_ADDRESS_SANITIZER
/** Lays a changelog out whose characters no carried face has (Thai, Ethiopic), so that the fallback
    typeface asks fontconfig for each, as the web target's inputs may; loses a pattern of one element
    when told to, as a query that forgot to free its match would; then makes the leak pass libFuzzer
    makes after an input that kept memory, and exits with its verdict (1: leaks, reported above).
    LeakSanitizer's pass at the exit then reports what is still lost. */
void leakPassAfterTheFallbackAsksFontconfig (bool losePattern)
{
    auto& fuzz = TovrenFuzzHarness::get();
    (void) QVXChangelogViewport::buildChangelogText (juce::CharPointer_UTF8 ("1.2.0\n- \xe0\xb8\x81\xe0\xb8\x82 \xe1\x88\x80\xe1\x88\x81"), 365.0f);
    fuzz.finishInput();

    if (losePattern)
        if (auto* lost = FcPatternCreate())
            FcPatternAddBool (lost, FC_SCALABLE, FcTrue);

    std::exit (__lsan_do_recoverable_leak_check());
}

/** Why the leak pass would find nothing whatever is lost: empty when it looks. */
juce::String leakPassOff()
{
    for (const auto* variable : { "ASAN_OPTIONS", "LSAN_OPTIONS" })
        if (juce::String (std::getenv (variable)).contains ("detect_leaks=0"))
            return juce::String (variable) + " holds detect_leaks=0";
    return {};
}
#endif

class TovrenFuzzHarnessTest : public testing::Test
{
protected:
    // A fresh process per check: the harness is one per process, and a failed check ends it.
    void SetUp() override { GTEST_FLAG_SET (death_test_style, "threadsafe"); }
};
} // namespace

TEST_F (TovrenFuzzHarnessTest, AStateThatBringsEverythingBackPasses)
{
    EXPECT_EXIT (checkWithChange (nullptr), testing::ExitedWithCode (0), "");
}

TEST_F (TovrenFuzzHarnessTest, AStateThatBringsBackAnyPartOtherwiseIsAFinding)
{
    struct Fault
    {
        const char* what;
        const char* report;   // the part the check names
        StateChange change;
    };

    const Fault faults[] {
        { "every parameter saved as its range start", "restores the parameters differently",
          [] (juce::XmlElement& state, TovrenAudioProcessor& instance)
          {
              for (auto* hostParameter : instance.getParameters())
                  if (auto* parameter = dynamic_cast<QVXParameter*> (hostParameter))
                      if (auto* saved = section (state, "Parameters").getChildByName (parameter->getParameterID()))
                          saved->setAttribute ("mapped_value", parameter->getCurrentMapping().range.start);
          } },
        { "a node property saved otherwise", "restores the nodes differently",
          [] (juce::XmlElement& state, TovrenAudioProcessor&)
          { section (state, "Node_Properties").getChildByName ("QVXTovrenNode_Main")->setAttribute ("NumberOfNotches", 4); } },
        { "a playing node saved as bypassed", "restores the nodes differently",
          [] (juce::XmlElement& state, TovrenAudioProcessor&)
          { section (state, "Node_Properties").getChildByName ("QVXTovrenNode_Main")->setAttribute ("Bypassed", 1); } },
        { "a connection left out", "restores the connections differently",
          [] (juce::XmlElement& state, TovrenAudioProcessor&)
          {
              auto& connections = section (state, "Connections");
              connections.removeChildElement (connections.getFirstChildElement(), true);
          } },
        { "the preset's name saved otherwise", "restores the preset record differently",
          [] (juce::XmlElement& state, TovrenAudioProcessor&)
          { state.getChildByName ("session_preset_meta")->setAttribute ("preset_file_name", "Cold"); } },
        { "the preset's uid left out", "restores the preset record differently",
          [] (juce::XmlElement& state, TovrenAudioProcessor&)
          { state.getChildByName ("session_preset_meta")->removeAttribute ("preset_file_uid"); } },
        { "the oversampling saved otherwise", "restores the processor settings differently",
          [] (juce::XmlElement& state, TovrenAudioProcessor&)
          { section (state, "Global_Properties").setAttribute ("OversamplingFactor", 2); } },
        { "a session value saved otherwise", "restores the session differently",
          [] (juce::XmlElement& state, TovrenAudioProcessor&)
          { state.getChildByName ("SessionInfo")->setAttribute ("GLOBAL_BPM_SCALAR", 1.0); } },
    };

    for (const auto& fault : faults)
    {
        SCOPED_TRACE (fault.what);
        EXPECT_DEATH (checkWithChange (fault.change), fault.report);
    }
}

TEST_F (TovrenFuzzHarnessTest, FontconfigsConfigurationIsNoLeakButAPatternLostAfterItIs)
{
#if QVX_ADDRESS_SANITIZER
    if (const auto off = leakPassOff(); off.isNotEmpty())
        GTEST_SKIP() << "LeakSanitizer does not look: " << off;

    EXPECT_EXIT (leakPassAfterTheFallbackAsksFontconfig (false), testing::ExitedWithCode (0), "");
    // The pass's verdict, or the one LeakSanitizer makes again at the exit (its own status).
    const auto failed = [] (int status) { return WIFEXITED (status) && WEXITSTATUS (status) != 0; };
    EXPECT_EXIT (leakPassAfterTheFallbackAsksFontconfig (true), failed, "LeakSanitizer: detected memory leaks");
#else
    GTEST_SKIP() << "built without AddressSanitizer, whose leak pass this checks";
#endif
}
