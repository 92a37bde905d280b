#pragma once

#include "framework/core/QVXGlobalInfoInterface.h"

/** Per-machine settings kept in memory, with a frame rate the test sets; counts the writes. Nothing
    is read from or written to disk and nothing is posted, so it works on any thread. */
class QVXInMemoryGlobalInfo : public QVXGlobalInfoInterface
{
public:
    void loadFromDisk() override {}
    void saveToDisk() override {}
    juce::var getSetting (const juce::Identifier& key, const juce::var& defaultValue) const override
    {
        return tree.getProperty (key, defaultValue);
    }
    bool isPointingToStaging() const override { return false; }
    void setSetting (const juce::Identifier& key, const juce::var& value) override
    {
        ++numWrites;
        tree.setProperty (key, value, nullptr);
    }
    void setDefaultSetting (const juce::Identifier& key, const juce::var& value) override
    {
        if (! tree.hasProperty (key))
            setSetting (key, value);
    }
    juce::ValueTree& getGlobalValueTree() override { return tree; }
    double getFrameRateIntervalMilliseconds() const override { return 1000.0 / frameRateHz; }
    double getFrameRateIntervalHz() const override { return frameRateHz; }
    bool isDevFeaturesModeOn() const override { return devFeaturesMode; }
    bool hasDevFeature (const juce::Identifier& feature) const override { return devFeaturesMode && devFeatures.hasProperty (feature); }
    bool getDevFeatureValue (const juce::Identifier& feature) const override
    {
        return devFeaturesMode && static_cast<bool> (devFeatures.getProperty (feature, false));
    }
    void setDevFeatureValue (const juce::Identifier& feature, bool value) override
    {
        if (devFeaturesMode)
            devFeatures.setProperty (feature, value, nullptr);
    }
    juce::File getGlobalSettingsFile() override { return {}; }

    juce::ValueTree tree { "GLOBAL_INFO" };
    int numWrites = 0;
    double frameRateHz = 60.0;  // 15, 30 or 60
    bool devFeaturesMode = false;  // developer mode; off, every developer feature reads false
    juce::ValueTree devFeatures { "DEV_FEATURES" };
};
