#pragma once

#include <functional>
#include <vector>

class QVXProcessorNodeBase;

/** The node's per-voice modulation handler, used only by a derived node's voiced-parameter operations.
    Empty in this product: the phaser has no voices. */
class QVXNodeHandler_VoicedMods
{
public:
    explicit QVXNodeHandler_VoicedMods (QVXProcessorNodeBase& owner) noexcept : node (owner) {}

    std::function<void (int)> onVoiceStarted;
    std::function<void (int)> onVoiceStopped;
    std::function<void (int)> onVoicesCleared;
    std::function<void (int, int)> onVoiceParameterInit;
    std::function<void (int, int)> onVoiceParameterProcess;
    std::function<float (int, int)> getVoiceModulation;
    std::function<void()> onVoiceCountChanged;

    std::vector<float> voiceValues;
    std::vector<float> voiceTargets;
    std::vector<float> voiceSteps;
    std::vector<int> voiceSamplesRemaining;
    std::vector<int> voiceSlots;
    std::vector<int> activeVoices;
    int numActiveVoices = 0;
    QVXProcessorNodeBase& node;
    int lastVoiceIndex = 0;
    float lastVoiceValue = -10000.0f;
};
