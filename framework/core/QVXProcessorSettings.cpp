/*
 * Keeps the oversampling factor and internal block size in a value tree and mirrors both as
 * integers that can be read without touching the tree. A change to either property, or a redirect
 * of the tree, refreshes the mirrors and then calls onSettingsChanged. While a ScopedChangeBatch
 * is open that call is held back and made once at the end.
 */
#include "framework/core/QVXProcessorSettings.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <utility>

QVXProcessorSettings::QVXProcessorSettings (QVXProcessorInterface* processorInterfaceToUse)
    : processorInterface (processorInterfaceToUse)
{
    // Defaults only fill gaps, so a value already in the tree is kept.
    if (! settingsTree.hasProperty (OVERSAMPLE_FACTOR_PROPERTY))
        settingsTree.setProperty (OVERSAMPLE_FACTOR_PROPERTY, defaultOversamplingFactor, nullptr);

    if (! settingsTree.hasProperty (INTERNAL_BLOCK_SIZE))
        settingsTree.setProperty (INTERNAL_BLOCK_SIZE, defaultInternalBlockSize, nullptr);

    _mirrorSettings();
    // Registered last, so filling in the defaults above does not reach onSettingsChanged.
    settingsTree.addListener (this);
}

QVXProcessorSettings::~QVXProcessorSettings()
{
    settingsTree.removeListener (this);
}

juce::String QVXProcessorSettings::getHostTypeString() const
{
    const juce::PluginHostType hostType;

    if (hostType.type != juce::PluginHostType::UnknownHost)
        return hostType.getHostDescription();

    const auto executable = juce::File::getSpecialLocation (juce::File::hostApplicationPath);
    return "Unknown - " + executable.getFileNameWithoutExtension().trim();
}

void QVXProcessorSettings::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property)
{
    if (property != OVERSAMPLE_FACTOR_PROPERTY && property != INTERNAL_BLOCK_SIZE)
        return;

    // Mirrors come first, so the callback already finds the new values in them.
    _mirrorSettings();
    _tellOwner();
}

void QVXProcessorSettings::valueTreeRedirected (juce::ValueTree&)
{
    _mirrorSettings();
    _tellOwner();
}

void QVXProcessorSettings::_tellOwner()
{
    if (openBatches > 0)
    {
        changedInBatch = true;
        return;
    }

    if (onSettingsChanged)
        onSettingsChanged();
}

QVXProcessorSettings::ScopedChangeBatch::ScopedChangeBatch (QVXProcessorSettings& settingsToHold) noexcept
    : settings (settingsToHold)
{
    ++settings.openBatches;
}

QVXProcessorSettings::ScopedChangeBatch::~ScopedChangeBatch()
{
    // Batches nest: closing an inner one takes the count from 2 to 1 and returns before the flag
    // is touched, leaving it for the outermost. The exchange resets the flag before the callback
    // runs.
    if (--settings.openBatches > 0 || ! std::exchange (settings.changedInBatch, false))
        return;

    if (settings.onSettingsChanged)
        settings.onSettingsChanged();
}

void QVXProcessorSettings::_mirrorSettings() noexcept
{
    // Ints only: the state loader reads the stored text itself and writes whole numbers here.
    oversamplingFactor.store ((int) settingsTree.getProperty (OVERSAMPLE_FACTOR_PROPERTY, defaultOversamplingFactor),
                              std::memory_order_release);
    internalBlockSize.store ((int) settingsTree.getProperty (INTERNAL_BLOCK_SIZE, defaultInternalBlockSize),
                             std::memory_order_release);
}
