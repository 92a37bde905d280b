/*
 * Tests the phaser node by rendering noise, sines and damaged audio through rigs, each a node with
 * its parameters, and checking the output or the state the node exposes. Many tests render two
 * rigs that differ in one respect and compare them, exactly where the arithmetic should be
 * identical and within a tolerance where ramps or rounding come in. Settings are changed between
 * renders, and their effect is looked for after the next one, since rendering is what picks them
 * up. Two tests go further: one puts the node in the product's graph, the other edits settings
 * while a second thread renders.
 */
#include "tests/support/QVXTovrenNodeFixture.h"

#include "framework/constants/QVXSessionInfoDefines.h"
#include "framework/dsp/QVXSampleGuard.h"
#include "framework/graph/QVXAudioGraphManager.h"
#include "framework/graph/QuorvelAudioGraphIOProcessor.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "tests/support/QVXOverlap.h"

#include <cmath>
#include <complex>
#include <thread>

namespace
{
    // Reports the same position and tempo at each call, however much audio has been rendered, so a
    // test can work out the expected LFO phase by hand. It leaves the playing flag at its default;
    // tests announce playback through the node itself.
    struct FixedPlayHead : public juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setTimeInSamples (positionSamples);
            info.setBpm (bpm);
            return info;
        }

        juce::int64 positionSamples = 0;
        double bpm = 120.0;
    };

    // Largest sample difference over the first two channels, from frame "from" to the end of a.
    // Buffer b must be at least as long as a. A later start leaves out the stretch in which gains
    // and ramps settle.
    float maxDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
    {
        float worst = 0.0f;
        for (int c = 0; c < 2; ++c)
            for (int i = from; i < a.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (a.getSample (c, i) - b.getSample (c, i)));
        return worst;
    }
}

class QVXTovrenNodeTest : public QVXTovrenNodeFixture {};

TEST_F (QVXTovrenNodeTest, FreshNodeHoldsTheDefaultSettingsAndTheAudioThreadSeesChanges)
{
    using namespace QVXTovrenNodeInfo;
    auto& tree = mainRig->node->getPropertyTree();
    EXPECT_EQ ((bool) tree[StereoRandomizeActivePropertyIdentifier], false);
    EXPECT_EQ ((int) tree[NumberOfNotchesPropertyIdentifier], 6);
    EXPECT_EQ ((int) tree[PhaserModePropertyIdentifier], 0);
    EXPECT_EQ ((bool) tree[CrossFeedbackActivePropertyIdentifier], false);
    EXPECT_EQ ((bool) tree[ModBypassPropertyIdentifier], false);
    EXPECT_EQ ((bool) tree[InputSendModePropertyIdentifier], false);
    EXPECT_EQ ((int) tree[OutputLimiterModePropertyIdentifier], 0);
    EXPECT_EQ (tree.getType().toString(), "QVXTovrenNode_Main");

    // The stage count in use is the audio side's own figure, so it is read only after a block has
    // been rendered.
    auto audio = noise (blockSize, 1);
    render (*mainRig->node, audio);
    EXPECT_EQ (mainRig->node->getPhaser().getNumStagesInUse(), 6);

    // The setting is changed on a node that is already running; the next render must take it up
    // without a new prepare.
    mainRig->setProperty (NumberOfNotchesPropertyIdentifier, 12);
    render (*mainRig->node, audio);
    EXPECT_EQ (mainRig->node->getPhaser().getNumStagesInUse(), 12);
}

// Expects the same limits as the reference phaser: zero becomes one stage, and both negative and
// too large counts become 24.
TEST_F (QVXTovrenNodeTest, OutOfRangeNotchCountsRenderAsTheirLimits)
{
    struct Case { int requested, equivalent; };
    for (const auto& c : { Case { 0, 1 }, Case { 30, 24 }, Case { -3, 24 } })
    {
        SCOPED_TRACE (testing::Message() << c.requested << " notches");
        auto& requested = makeRig();
        auto& equivalent = makeRig();
        requested.setProperty (QVXTovrenNodeInfo::NumberOfNotchesPropertyIdentifier, c.requested);
        equivalent.setProperty (QVXTovrenNodeInfo::NumberOfNotchesPropertyIdentifier, c.equivalent);
        for (auto* rig : { &requested, &equivalent })
            rig->set (Slot::ModRandomize, 0.0f);   // random levels differ per LFO; keep them out

        // The exact comparison needs both calls to return the same samples, hence the same second
        // argument. The rigs are made anew for each case, so no filter state carries over from the
        // last one.
        auto a = noise (4096, 2), b = noise (4096, 2);
        render (*requested.node, a);
        render (*equivalent.node, b);
        EXPECT_EQ (maxDifference (a, b), 0.0f);
        EXPECT_EQ (requested.node->getPhaser().getNumStagesInUse(), c.equivalent);
    }
}

TEST_F (QVXTovrenNodeTest, ClassicAndInvertedAreHalfTheSumAndDifferenceOfInputAndChain)
{
    // Disperse without feedback is the all-pass chain alone, A(x); Classic gives (x + A(x)) / 2 and
    // Inverted (x - A(x)) / 2 once gains and ramps have settled, so the two add up to the input.
    std::array<Rig*, 3> rigsByMode { &makeRig(), &makeRig(), &makeRig() };
    // Classic, Inverted and Disperse, in the order in which out is read below: out[2] serves as
    // the measured A(x).
    const int modes[3] { 0, 1, 6 };
    std::array<juce::AudioBuffer<float>, 3> out;

    for (int m = 0; m < 3; ++m)
    {
        rigsByMode[(size_t) m]->makeStatic();
        rigsByMode[(size_t) m]->setProperty (QVXTovrenNodeInfo::PhaserModePropertyIdentifier, modes[m]);
        rigsByMode[(size_t) m]->setProperty (QVXTovrenNodeInfo::NumberOfNotchesPropertyIdentifier, 8);
        // Rendering works in place, so each rig gets its own copy of the noise, and the input is
        // generated again afterwards for the comparison.
        out[(size_t) m] = noise (24000, 3);
        render (*rigsByMode[(size_t) m]->node, out[(size_t) m]);
    }

    const auto input = noise (24000, 3);
    // The first 4800 frames, 0.1 s, are left out for the ramps. The sum check does not involve the
    // Disperse rig, so it tests Classic against Inverted even if the chain measured in the third
    // rig were off.
    float worstInverted = 0.0f, worstClassic = 0.0f, worstSum = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 4800; i < input.getNumSamples(); ++i)
        {
            const float x = input.getSample (c, i), chain = out[2].getSample (c, i);
            worstClassic = std::max (worstClassic, std::abs (out[0].getSample (c, i) - (x + chain) * 0.5f));
            worstInverted = std::max (worstInverted, std::abs (out[1].getSample (c, i) - (x - chain) * 0.5f));
            worstSum = std::max (worstSum, std::abs (out[0].getSample (c, i) + out[1].getSample (c, i) - x));
        }

    EXPECT_LT (worstClassic, 1.0e-5f);
    EXPECT_LT (worstInverted, 1.0e-5f);
    EXPECT_LT (worstSum, 1.0e-5f);
}

// With the right input silent, anything heard on the right must have come from the left channel's
// feedback. With the option off the right side therefore has to be exactly zero, not merely quiet.
TEST_F (QVXTovrenNodeTest, CrossFeedbackCarriesEachChannelsFeedbackIntoTheOther)
{
    for (const bool cross : { false, true })
    {
        SCOPED_TRACE (cross ? "cross-feedback on" : "cross-feedback off");
        auto& rig = makeRig();
        rig.makeStatic();
        rig.set (Slot::Feedback, 0.9f);
        rig.setProperty (QVXTovrenNodeInfo::CrossFeedbackActivePropertyIdentifier, cross);

        auto audio = noise (9600, 4);
        audio.clear (1, 0, audio.getNumSamples());   // only the left channel gets a signal
        render (*rig.node, audio);

        const float rightLevel = audio.getMagnitude (1, 0, audio.getNumSamples());
        if (cross)
            EXPECT_GT (rightLevel, 0.01f);
        else
            EXPECT_EQ (rightLevel, 0.0f);
    }
}

// Compares LFO phases and the values sent to the display before and after bypass is switched on.
// The first half proves that the LFOs do move, without which the frozen phases and the middle
// values would prove nothing.
TEST_F (QVXTovrenNodeTest, ModulationBypassFreezesTheLfosAndReportsTheMiddle)
{
    auto& rig = *mainRig;
    // Mapping 0 is the free-running rate in Hz; the default is tempo-synced, and no play head is
    // set here.
    rig.setProperty (QVXTovrenNodeInfo::ModRateCurrentMappingPropertyIdentifier, 0);
    rig.set (Slot::ModRate, 3.0f);
    rig.set (Slot::ModDepth, 1.0f);
    auto audio = noise (blockSize * 4, 5);
    render (*rig.node, audio);

    auto& lfo = rig.node->getPhaser().getLfo (0);
    const double phaseBefore = lfo.getPhase();
    ASSERT_GT (phaseBefore, 0.0);

    const double rightPhaseBefore = rig.node->getPhaser().getLfo (1).getPhase();
    float value = 0.0f;
    bool sawOffCentre = false;
    // Besides looking for movement, this empties both ring buffers, so the count further down
    // covers only values pushed during bypass.
    for (int r = 0; r < 2; ++r)
        while (rig.node->getRingBuffer (r)->pop (value))
            sawOffCentre = sawOffCentre || std::abs (value - 0.5f) > 1.0e-3f;
    EXPECT_TRUE (sawOffCentre);

    rig.setProperty (QVXTovrenNodeInfo::ModBypassPropertyIdentifier, true);
    render (*rig.node, audio);

    // Exact equality is meant: a bypassed LFO must not advance at all, not even by a rounding
    // step.
    EXPECT_EQ (lfo.getPhase(), phaseBefore);
    EXPECT_EQ (rig.node->getPhaser().getLfo (1).getPhase(), rightPhaseBefore);
    int count = 0;
    for (int r = 0; r < 2; ++r)
        while (rig.node->getRingBuffer (r)->pop (value))
        {
            EXPECT_EQ (value, 0.5f);
            ++count;
        }
    // Two ring buffers with one value for each of the four blocks rendered. A missing value would
    // freeze the display, so the number matters as well as the content.
    EXPECT_EQ (count, 8);
}

// With the option off the right LFO must carry the left's random values; once it is on, the next
// rendered block must give the right its own.
TEST_F (QVXTovrenNodeTest, StereoRandomiseDecidesWhetherTheRightLfoFollowsTheLeft)
{
    auto& rig = *mainRig;
    auto& phaser = rig.node->getPhaser();
    auto audio = noise (blockSize, 6);
    render (*rig.node, audio);

    EXPECT_EQ (phaser.getLfo (1).getRandomA(), phaser.getLfo (0).getRandomA());
    EXPECT_EQ (phaser.getLfo (1).getPreviousB(), phaser.getLfo (0).getPreviousB());

    rig.setProperty (QVXTovrenNodeInfo::StereoRandomizeActivePropertyIdentifier, true);
    render (*rig.node, audio);
    EXPECT_NE (phaser.getLfo (1).getRandomA(), phaser.getLfo (0).getRandomA());
    EXPECT_NE (phaser.getLfo (1).getRandomB(), phaser.getLfo (0).getRandomB());
}

// 120 BPM is two beats a second, so a sweep of one beat advances the phase by 2 * blockSize /
// sampleRate cycles per block. Taking the difference between two renders makes the starting phase
// irrelevant.
TEST_F (QVXTovrenNodeTest, OneBeatAt120BpmSweepsAtTwoHertz)
{
    auto& rig = *mainRig;
    ASSERT_GT (rig.parameters[(size_t) Slot::ModRate]->currentMappingIndex.load(), 0);   // tempo-synced by default
    rig.set (Slot::ModRate, 15.0f);   // the division of one beat

    FixedPlayHead playHead;   // 120 BPM
    rig.node->setPlayHead (&playHead);

    auto audio = noise (blockSize, 7);
    render (*rig.node, audio);
    const double before = rig.node->getPhaser().getLfo (0).getPhase();
    render (*rig.node, audio);
    const double advance = rig.node->getPhaser().getLfo (0).getPhase() - before;
    EXPECT_NEAR (advance, 2.0 * blockSize / sampleRate, 1.0e-12);
    // The play head ends with this test body while the fixture's rig lives on, so the node must
    // not keep the pointer.
    rig.node->setPlayHead (nullptr);
}

// At 48 kHz, 120000 samples are 2.5 s; at 0.5 Hz that makes 1.25 cycles, of which the phase keeps
// 0.25.
TEST_F (QVXTovrenNodeTest, PlaybackStartAlignsTheLfosToTheHostPosition)
{
    auto& rig = *mainRig;
    rig.setProperty (QVXTovrenNodeInfo::ModRateCurrentMappingPropertyIdentifier, 0);
    rig.set (Slot::ModRate, 0.5f);
    FixedPlayHead playHead;
    playHead.positionSamples = 120000;   // 2.5 s: a quarter into a 2 s cycle
    rig.node->setPlayHead (&playHead);

    auto audio = noise (blockSize, 8);
    // This block runs before playback is announced, so the LFOs have already moved on by
    // themselves and the alignment has something to correct. The notification takes effect in the
    // render after it.
    render (*rig.node, audio);
    rig.node->playbackChanged (QVXPlaybackState::playing);
    render (*rig.node, audio);

    // Aligned to 0.25 at the top of the block, then advanced by the block (the rate's float
    // round trip through the parameter leaves it within about 1e-7 of 0.5 Hz).
    const double expected = 0.25 + 0.5 * blockSize / sampleRate;
    EXPECT_NEAR (rig.node->getPhaser().getLfo (0).getPhase(), expected, 1.0e-6);
    EXPECT_NEAR (rig.node->getPhaser().getLfo (1).getPhase(), expected, 1.0e-6);
    rig.node->setPlayHead (nullptr);
}

// Dry/wet at 0 leaves only the dry copy in the output, so the test shows whether that copy is
// taken before or after the input gain.
TEST_F (QVXTovrenNodeTest, InputSendModeKeepsTheDryCopyAtFullLevel)
{
    for (const bool send : { false, true })
    {
        SCOPED_TRACE (send ? "send on" : "send off");
        auto& rig = makeRig();
        // The lowest gain has to act as silence. A plain -60 dB factor of 0.001 would turn a
        // sample of 0.1 into 0.0001, far above the tolerance used below.
        rig.set (Slot::InputGain, -60.0f);
        rig.set (Slot::DryWet, 0.0f);
        rig.setProperty (QVXTovrenNodeInfo::InputSendModePropertyIdentifier, send);

        const auto input = noise (4800, 9);
        auto audio = input;
        render (*rig.node, audio);

        // After the gain ramps: the dry copy is the input itself with send on, silence without.
        for (int c = 0; c < 2; ++c)
            for (int i = 2400; i < audio.getNumSamples(); ++i)
                ASSERT_NEAR (audio.getSample (c, i), send ? input.getSample (c, i) : 0.0f, 1.0e-6f) << i;
    }
}

// One rig goes through all the settings in turn, so each set also starts from the state the
// previous one left behind. Feedback, bend and spread stand near or at their extremes throughout.
TEST_F (QVXTovrenNodeTest, StaysFiniteForBadBlocksAndSettings)
{
    auto& rig = *mainRig;
    rig.set (Slot::Feedback, 0.999f);
    rig.set (Slot::Bend, 1.0f);
    rig.set (Slot::Spread, -1.0f);
    struct Settings { int notches, mode, limiter; };
    // The first two sets are out of range in every field, one below and above the limits, the
    // other the opposite way round; the last two are valid and use the ends of the notch range.
    for (const auto& s : { Settings { -5, -1, 7 }, Settings { 100, 9, -2 }, Settings { 0, 6, 1 }, Settings { 24, 5, 2 } })
    {
        SCOPED_TRACE (testing::Message() << s.notches << " notches, mode " << s.mode << ", limiter " << s.limiter);
        rig.setProperty (QVXTovrenNodeInfo::NumberOfNotchesPropertyIdentifier, s.notches);
        rig.setProperty (QVXTovrenNodeInfo::PhaserModePropertyIdentifier, s.mode);
        rig.setProperty (QVXTovrenNodeInfo::OutputLimiterModePropertyIdentifier, s.limiter);
        // Turns cross feedback on for 100, 0 and 24 notches and off for -5, whose remainder is -1.
        rig.setProperty (QVXTovrenNodeInfo::CrossFeedbackActivePropertyIdentifier, s.notches % 2 == 0);

        for (const int block : { 0, 1, 17, 256 })
        {
            auto audio = noise (block, 10);
            // An empty buffer still needs a block size of at least 1.
            render (*rig.node, audio, std::max (block, 1));
            EXPECT_TRUE (allFinite (audio)) << block;
        }

        auto tiny = noise (2048, 11, 1.0e-38f);   // denormal-level input
        render (*rig.node, tiny);
        EXPECT_TRUE (allFinite (tiny));
    }
}

// Sends one bad sample through a loop with strong feedback and then clean noise. One block is
// allowed for recovery, and the second is judged by its level.
TEST_F (QVXTovrenNodeTest, RecoversWithinOneBlockAfterNonFiniteInput)
{
    auto& rig = *mainRig;
    rig.set (Slot::Feedback, 0.9f);
    rig.setProperty (QVXTovrenNodeInfo::OutputLimiterModePropertyIdentifier, 1);
    // Mode 5 puts both band filters after the stages, so the bad sample can lodge in the stages,
    // the feedback, the band filters and the limiter.
    rig.setProperty (QVXTovrenNodeInfo::PhaserModePropertyIdentifier, 5);

    // The level of the clean audio's second block through a node that never met a bad sample.
    auto& reference = makeRig();
    reference.set (Slot::Feedback, 0.9f);
    reference.setProperty (QVXTovrenNodeInfo::OutputLimiterModePropertyIdentifier, 1);
    reference.setProperty (QVXTovrenNodeInfo::PhaserModePropertyIdentifier, 5);
    // Two blocks, like the clean audio below, so that the levels compared come from the same
    // stretch of the same noise.
    auto referenceAudio = noise (blockSize * 2, 13);
    render (*reference.node, referenceAudio);

    // The same node takes all three values one after another, so each recovery also has to leave
    // it fit for the next. The last value is finite and would pass a plain test for NaN and
    // infinity.
    for (const float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -1.0e30f })
    {
        SCOPED_TRACE (bad);
        auto poisoned = noise (blockSize, 12);
        poisoned.setSample (0, 100, bad);
        render (*rig.node, poisoned);

        auto clean = noise (blockSize * 2, 13);
        render (*rig.node, clean);
        EXPECT_TRUE (allFinite (clean));
        // The level readout is a state of its own and could keep a NaN after the audio has
        // recovered.
        EXPECT_TRUE (std::isfinite (rig.node->getNodeValue (QVXProcessorNodeBase::OUTPUT_AMP_LEFT)));

        // Sounding again, at the level of a clean start: the bad sample's trace is gone from every
        // state, not only from the samples it reached (a state left holding it makes every later
        // sample bad, and each would be silenced in turn).
        for (int c = 0; c < 2; ++c)
        {
            // Only the second block is measured. The two nodes have rendered different amounts of
            // audio by then, so their sweeps need not coincide; a factor of two either way stands
            // in for a comparison of samples.
            const auto expected = referenceAudio.getRMSLevel (c, blockSize, blockSize);
            const auto level = clean.getRMSLevel (c, blockSize, blockSize);
            EXPECT_GT (level, 0.5f * expected) << "channel " << c << ", a clean start's level " << expected;
            EXPECT_LT (level, 2.0f * expected) << "channel " << c << ", a clean start's level " << expected;
        }
    }
}

TEST_F (QVXTovrenNodeTest, AfterABadOutputSampleTheRestOfItsBlockIsSilenceNotABurst)
{
    // A sample just past the bound fills the phaser's state with magnitudes that come out below it
    // for the rest of the block: every one of them grew from that state, so none may pass. With the
    // limiter off nothing else holds them down.
    for (const float absurd : { 2.0f * QVXSampleGuard::absurdMagnitude, 16.0f * QVXSampleGuard::absurdMagnitude, 1.0e30f })
    {
        SCOPED_TRACE (absurd);
        // Each call builds a new rig, so the two outputs differ only through the sample at frame
        // 100 and nothing is left over from the previous magnitude.
        const auto play = [&] (float sample)
        {
            auto& rig = makeRig();
            rig.setProperty (QVXTovrenNodeInfo::OutputLimiterModePropertyIdentifier, 0);
            auto audio = noise (blockSize, 14);
            audio.setSample (0, 100, sample);
            render (*rig.node, audio);
            return audio;
        };
        const auto undisturbed = play (0.0f);
        const auto output = play (absurd);
        EXPECT_TRUE (allFinite (output));
        // Measures from the bad sample to the end of the block, on both channels. Silence passes,
        // and so does sound up to twice the undisturbed peak; a burst does not.
        for (int c = 0; c < 2; ++c)
            EXPECT_LE (output.getMagnitude (c, 100, blockSize - 100), 2.0f * undisturbed.getMagnitude (c, 0, blockSize))
                << "channel " << c;
    }
}

TEST_F (QVXTovrenNodeTest, AnAbsurdSampleNeverBecomesABurstInAnyLimiterMode)
{
    // 220 Hz at -6 dBFS, the absurd sample 50 ms in. A limiter holds a burst under its ceiling, where
    // the peak alone cannot see it: 1 s on, the output must be the undisturbed one again.
    constexpr int second = (int) sampleRate, at = second / 20 + 10, length = at + second + second / 20;
    // At 48 kHz the absurd sample falls on frame 2410 and the buffer has 52810 frames, which
    // leaves 2400 frames for the comparison one second later.
    juce::AudioBuffer<float> sine (2, length);
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < 2; ++c)
            sine.setSample (c, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / sampleRate));

    struct Setting { const char* name; float feedback; int notches; };
    const Setting settings[] = { { "the defaults", 0.4995f, 6 }, { "Feedback 0.99 with 24 notches", 0.99f, 24 } };

    for (const auto& setting : settings)
        for (const int limiter : { 0, 1, 2 })
        {
            // Both the undisturbed and the damaged run go through here with a new rig each, so
            // settings and starting state are equal and only the one left-channel sample differs.
            const auto play = [&] (float absurd)
            {
                auto& rig = makeRig();
                rig.set (Slot::Feedback, setting.feedback);
                rig.setProperty (QVXTovrenNodeInfo::NumberOfNotchesPropertyIdentifier, setting.notches);
                rig.setProperty (QVXTovrenNodeInfo::OutputLimiterModePropertyIdentifier, limiter);
                auto audio = sine;
                audio.setSample (0, at, absurd);
                render (*rig.node, audio);
                return audio;
            };
            // Writing the sine's own value back makes this the undisturbed run without a separate
            // path.
            const auto undisturbed = play (sine.getSample (0, at));

            for (const float absurd : { 1.0e30f, -1.0e30f })
            {
                SCOPED_TRACE (testing::Message() << absurd << " at " << setting.name << ", limiter mode " << limiter);
                const auto output = play (absurd);
                const int burstFrom = at + second / 20;
                // Listening starts 50 ms after the sample, at frame 4810. From there on the peak
                // must stay within twice that of the undisturbed run.
                EXPECT_LE (output.getMagnitude (burstFrom, length - burstFrom), 2.0f * undisturbed.getMagnitude (burstFrom, length - burstFrom));
                // The last 2400 frames are compared sample by sample, which catches a burst that a
                // limiter has held down to an ordinary peak level.
                EXPECT_LE (maxDifference (output, undisturbed, at + second), 0.1f);
            }
        }
}

// Measures the gain of a real sine through the node and compares it with the response the node
// computes for its display. The cases cover no band filters, both after the stages, and both ahead
// of them, with different dry/wet mixes.
TEST_F (QVXTovrenNodeTest, ModelledResponseMatchesASineThroughTheNode)
{
    struct Case { int mode, notches; float centre, spread, dryWet; };
    for (const auto& c : { Case { 0, 6, 650.0f, 0.0f, 1.0f }, Case { 5, 12, 1500.0f, 0.3f, 0.6f }, Case { 2, 4, 900.0f, -0.4f, 0.5f } })
        for (const float hz : { 200.0f, 700.0f, 2500.0f })
        {
            SCOPED_TRACE (testing::Message() << "mode " << c.mode << " at " << hz << " Hz");
            auto& rig = makeRig();
            rig.makeStatic();
            rig.setProperty (QVXTovrenNodeInfo::PhaserModePropertyIdentifier, c.mode);
            rig.setProperty (QVXTovrenNodeInfo::NumberOfNotchesPropertyIdentifier, c.notches);
            rig.set (Slot::CenterFreq, c.centre);
            rig.set (Slot::Spread, c.spread);
            rig.set (Slot::DryWet, c.dryWet);

            // The first half second is for settling and the second is measured. It holds whole
            // cycles of each test tone, 100 at 200 Hz, 350 at 700 Hz and 1250 at 2500 Hz, so the
            // correlation has no error from a cut-off cycle.
            const int total = 48000, settle = 24000;
            juce::AudioBuffer<float> audio (2, total);
            for (int i = 0; i < total; ++i)
                audio.setSample (0, i, (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / sampleRate));
            audio.copyFrom (1, 0, audio, 0, 0, total);
            render (*rig.node, audio);

            std::complex<double> sum;
            // Correlates the output with a rotating phasor at the test frequency. A sine of
            // amplitude A over N frames gives a sum of magnitude A * N / 2 whatever its phase,
            // hence the factor 2 / N below.
            for (int i = settle; i < total; ++i)
                sum += (double) audio.getSample (0, i) * std::polar (1.0, -juce::MathConstants<double>::twoPi * hz * i / sampleRate);
            const double measured = 2.0 * std::abs (sum) / (total - settle);

            float left = 0.0f, right = 0.0f;
            rig.node->getMagnitudeForFrequency (hz, left, right);
            // The fixed 0.01 keeps the check workable in a notch, where one percent of the
            // measured value would be next to nothing. A gain of 0.5 is allowed 0.015.
            EXPECT_NEAR (left, measured, 0.01 + 0.01 * measured);
        }
}

TEST_F (QVXTovrenNodeTest, ResponseStillWorksAfterReleaseAndPrepareMakesNewAnalysers)
{
    auto& rig = *mainRig;
    auto& record = rig.node->getAnalyzerRecord();
    auto first = record.getAnalyzers();
    ASSERT_NE (first.input, nullptr);
    ASSERT_NE (first.output, nullptr);
    // A weak pointer can tell when the analyser is freed without itself keeping it alive.
    const std::weak_ptr<QVXFrequencyAnalyzer> released = first.input;

    // Released off the message thread, the node lets go of its analysers; a holder (a display, here
    // the test) keeps them until it lets go too, and then they are freed.
    rig.node->releaseResources();
    EXPECT_FALSE (rig.node->isPrepared());
    EXPECT_EQ (record.getAnalyzers().input, nullptr);
    EXPECT_EQ (record.getAnalyzers().output, nullptr);
    // The analyser the test still holds must stay usable after the node has let go of it.
    EXPECT_EQ (first.input->getSampleRate(), sampleRate);
    // The test's own references are dropped on the message thread, and the flush lets work queued
    // there finish before the pointer is checked.
    ASSERT_TRUE (QVXTestMessageThread::get().run ([&first] { first = {}; }));
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    EXPECT_TRUE (released.expired());
    // Starting at -1 makes the checks below fail if the call returns without writing its results.
    float left = -1.0f, right = -1.0f;
    rig.node->getMagnitudeForFrequency (1000.0f, left, right);
    EXPECT_TRUE (std::isfinite (left) && left >= 0.0f);
    EXPECT_TRUE (std::isfinite (right) && right >= 0.0f);

    rig.node->prepareToPlay (sampleRate, blockSize);
    EXPECT_TRUE (rig.node->isPrepared());
    EXPECT_NE (record.getAnalyzers().input, nullptr);
    EXPECT_NE (record.getAnalyzers().output, nullptr);
}

TEST_F (QVXTovrenNodeTest, RendersThroughTheGraphAsItDoesAlone)
{
    // The product's graph: audio input 1, MIDI input 2, the phaser 3, audio output 4, MIDI output 5.
    QVXAudioGraphManager graph (&services);
    // The shared services point at a graph local to this test, so the pointer is reset at the end.
    services.audioGraphManager = &graph;
    auto graphNode = std::make_unique<QVXTovrenNode> (&services);
    // Ownership moves into the graph below; this pointer stays valid for as long as the graph
    // keeps the node.
    auto* phaserInGraph = graphNode.get();
    std::vector<std::unique_ptr<QVXParameter>> graphParameters;

    using IO = Quorvel::AudioProcessorGraph::AudioGraphIOProcessor;
    // The graph is built and prepared on the message thread, and the audio is rendered from the
    // test's own thread only after that has finished.
    ASSERT_TRUE (QVXTestMessageThread::get().run ([&]
    {
        graph.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        graph.addNode (std::make_unique<IO> (IO::audioInputNode), 1);
        graph.addNode (std::make_unique<IO> (IO::midiInputNode), 2);
        graph.addNode (std::move (graphNode), 3);
        graph.addNode (std::make_unique<IO> (IO::audioOutputNode), 4);
        graph.addNode (std::make_unique<IO> (IO::midiOutputNode), 5);

        for (int i = 0; i < QVXParameters::NumParameters; ++i)
        {
            graphParameters.push_back (std::make_unique<QVXParameter> (&services, i, QVXParameters::getParameterInfo (i)));
            // The node gets raw pointers, so graphParameters has to keep the parameters alive
            // while the node is in use.
            phaserInGraph->getParameterHandler().setParameterPointer (i, graphParameters.back().get());
        }

        graph.createAndAddConnection (1, 0, 3, 0, true);
        graph.createAndAddConnection (3, 0, 4, 0, true);
        graph.prepareToPlay (sampleRate, blockSize);
    }));

    ASSERT_TRUE (phaserInGraph->isPrepared());

    // The same settings on a node rendered directly.
    auto& alone = *mainRig;
    // Bypassing the modulation removes the LFOs from the comparison, and with them any random
    // levels that would differ between the two nodes.
    for (auto* tree : { &phaserInGraph->getPropertyTree(), &alone.node->getPropertyTree() })
    {
        tree->setProperty (QVXTovrenNodeInfo::PhaserModePropertyIdentifier, 1, nullptr);
        tree->setProperty (QVXTovrenNodeInfo::NumberOfNotchesPropertyIdentifier, 10, nullptr);
        tree->setProperty (QVXTovrenNodeInfo::ModBypassPropertyIdentifier, true, nullptr);
    }

    auto throughGraph = noise (blockSize * 20, 14);
    auto direct = throughGraph;
    juce::MidiBuffer midi;
    for (int start = 0; start < throughGraph.getNumSamples(); start += blockSize)
    {
        // This buffer refers to the memory of throughGraph and copies nothing, so the graph's
        // output lands in place, one block after another.
        juce::AudioBuffer<float> piece (throughGraph.getArrayOfWritePointers(), 2, start, blockSize);
        graph.processBlock (piece, midi);
    }
    render (*alone.node, direct);

    // The last block has to be audible; otherwise two silent outputs would count as equal.
    EXPECT_GT (throughGraph.getMagnitude (0, blockSize * 19), 0.05f);
    EXPECT_EQ (maxDifference (throughGraph, direct), 0.0f);

    // The parameters are declared after the graph and so are destroyed before it. Emptying the
    // graph here removes the node that points to them first.
    ASSERT_TRUE (QVXTestMessageThread::get().run ([&]
    {
        graph.releaseResources();
        graph.clear();
    }));
    services.audioGraphManager = nullptr;
}

TEST_F (QVXTovrenNodeTest, DisplayAndSettingsRunBesideTheAudioThread)
{
    // The message thread edits settings and reads what the display reads while audio renders; the
    // audio thread reads the settings only through atomics and publishes the response without
    // waiting. Run under ThreadSanitizer to check the claim. Each side goes on until both have done
    // their share, however late the machine starts either.
    auto& rig = *mainRig;
    // Each side asks next whether to go on and so counts its own steps; steps (1) below reads the
    // number of edits.
    QVXOverlap overlap ({ 400, 200 });   // blocks, edits

    std::thread audio ([&]
    {
        // The same block is rendered over and over in place. Its content does not matter, only
        // that the audio thread is at work.
        auto block = noise (blockSize, 15);
        juce::MidiBuffer midi;
        while (overlap.next (0))
            rig.node->processBlock (block, midi);
    });

    const auto ran = QVXTestMessageThread::get().run ([&]
    {
        while (overlap.next (1))
        {
            const auto edits = overlap.steps (1);
            // The remainders walk through the valid ranges: 1 to 24 notches, modes 0 to 6, bypass
            // on every third edit, and centres from 100 to 5000 Hz. Their different periods keep
            // changing the combination.
            rig.setProperty (QVXTovrenNodeInfo::NumberOfNotchesPropertyIdentifier, 1 + edits % 24);
            rig.setProperty (QVXTovrenNodeInfo::PhaserModePropertyIdentifier, edits % 7);
            rig.setProperty (QVXTovrenNodeInfo::ModBypassPropertyIdentifier, edits % 3 == 0);
            rig.set (Slot::CenterFreq, 100.0f + (float) (edits % 50) * 100.0f);

            float left = 0.0f, right = 0.0f;
            // Asks for 18 frequencies, from 20 Hz up to about 19.7 kHz, much as a response curve
            // would.
            for (float hz = 20.0f; hz < 20000.0f; hz *= 1.5f)
            {
                rig.node->getMagnitudeForFrequency (hz, left, right);
                ASSERT_TRUE (std::isfinite (left) && std::isfinite (right));
            }

            float value = 0.0f;
            // Popping here makes the message thread the reader while the audio thread writes, and
            // the values must stay within the display's 0 to 1.
            while (rig.node->getRingBuffer (0)->pop (value))
                ASSERT_TRUE (value >= 0.0f && value <= 1.0f);
            juce::ignoreUnused (rig.node->getNodeValue (QVXProcessorNodeBase::OUTPUT_AMP_LEFT));
        }
    }, 180000);   // past the overlap's own bound, which ends the loop first

    // A failed ASSERT only leaves the lambda, and the audio loop would then go on waiting for
    // edits. Stopping it first lets the join return.
    overlap.stop();   // the edits may have ended at a failed check
    // Joined before the next ASSERT, since leaving the function with a running std::thread would
    // terminate the program.
    audio.join();
    ASSERT_TRUE (ran);
    EXPECT_TRUE (overlap.overlapped());
}

TEST_F (QVXTovrenNodeTest, ResyncAfterATempoScalingChangeUsesTheNewRate)
{
    QVXSessionInfo session (&services);
    // The session is local to this test; the pointer is cleared at the end so that the fixture's
    // services do not keep it.
    services.sessionInfo = &session;
    auto& rig = *mainRig;
    rig.set (Slot::ModRate, 15.0f);   // one beat
    FixedPlayHead playHead;           // 120 BPM
    playHead.positionSamples = 30000;
    rig.node->setPlayHead (&playHead);

    auto audio = noise (blockSize, 16);
    // Renders a block at the old scaling, so that a rate of 2 Hz is there to be used by mistake.
    render (*rig.node, audio);

    // Doubled tempo scaling: one beat lasts 12000 samples (4 Hz), and 30000 samples lie half-way
    // into such a cycle. With the previous block's rate (2 Hz) the phase would be 0.25.
    session.tree.setProperty (QVXSessionInfoDefines::GlobalBPMScalar, 2.0, nullptr);
    // Asks for the alignment directly, with no playback change, so that the tempo change and the
    // resync meet in the same block.
    rig.node->resyncRequested = true;
    render (*rig.node, audio);

    // 30000 / 12000 = 2.5 cycles leaves 0.5, and the block then adds its own advance at 4 Hz. Both
    // the alignment and the advance must use the new rate to arrive here.
    EXPECT_NEAR (rig.node->getPhaser().getLfo (0).getPhase(), 0.5 + 4.0 * blockSize / sampleRate, 1.0e-9);
    rig.node->setPlayHead (nullptr);
    services.sessionInfo = nullptr;
}
