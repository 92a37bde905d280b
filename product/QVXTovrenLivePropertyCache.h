#pragma once

#include "framework/constants/QVXTovrenNodeInfo.h"
#include "framework/graph/QVXReadOnlyCachedValue.h"

namespace QVXTovrenNodeInfo
{
    /** The phaser node's seven settings as the audio thread sees them: each mirrors one property of
        the node's tree into an atomic (QVXReadOnlyCachedValue). The audio thread reads each once per
        block; the tree itself stays on the message thread. */
    class LivePropertyCache
    {
    public:
        LivePropertyCache() = default;

        /** Message thread. Points every entry at `nodeTree` with the setting's default. */
        void referTo (juce::ValueTree& nodeTree)
        {
            stereoRandomizeActive.referTo (nodeTree, StereoRandomizeActivePropertyIdentifier, false);
            numberOfNotches.referTo (nodeTree, NumberOfNotchesPropertyIdentifier, 6);
            phaserMode.referTo (nodeTree, PhaserModePropertyIdentifier, 0);
            crossFeedbackActive.referTo (nodeTree, CrossFeedbackActivePropertyIdentifier, false);
            modBypass.referTo (nodeTree, ModBypassPropertyIdentifier, false);
            inputSendMode.referTo (nodeTree, InputSendModePropertyIdentifier, false);
            outputLimiterMode.referTo (nodeTree, OutputLimiterModePropertyIdentifier, 0);
        }

        QVXReadOnlyCachedValue<bool> stereoRandomizeActive;
        QVXReadOnlyCachedValue<int> numberOfNotches;
        QVXReadOnlyCachedValue<int> phaserMode;
        QVXReadOnlyCachedValue<bool> crossFeedbackActive;
        QVXReadOnlyCachedValue<bool> modBypass;
        QVXReadOnlyCachedValue<bool> inputSendMode;
        QVXReadOnlyCachedValue<int> outputLimiterMode;

    private:
        JUCE_DECLARE_NON_COPYABLE (LivePropertyCache)
    };
} // namespace QVXTovrenNodeInfo
