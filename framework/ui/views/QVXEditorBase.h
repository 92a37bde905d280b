#pragma once

#include "framework/core/QVXProcessorAccess.h"
#include "framework/ui/toolkit/QVXEditorScale.h"

#include <juce_audio_processors/juce_audio_processors.h>

/** Base of the plug-in's editor window. Widgets find it among their ancestors to express positions
    in editor coordinates. Message thread. */
class QVXEditorBase : public juce::AudioProcessorEditor,
                      public QVXProcessorAccess,
                      public QVXEditorScale
{
public:
    /** Reads the scale factor from the per-machine setting EDITOR_SCALE_FACTOR (1 when absent or
        when there is no settings service). */
    QVXEditorBase (juce::AudioProcessor& processorToEdit, QVXProcessorInterface* processorInterface);
    ~QVXEditorBase() override;

    /** The editor's scale factor: 1 draws the design size. */
    double getScaleFactor() const noexcept override { return scaleFactor; }

protected:
    /** Stores a new scale factor; values that are not positive are ignored. */
    void setEditorScaleFactor (double newScaleFactor) noexcept;

private:
    double scaleFactor = 1.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXEditorBase)
};
