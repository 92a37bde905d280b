#pragma once

#include "framework/ui/views/QVXEditorBase.h"

#include <memory>

class QVXMainView;
class QVXTovrenView;

/** The plug-in window: the editor base with the main view at the design size 746 x 431, scaled by one
    transform to the window's size. Message thread. */
class TovrenAudioProcessorEditor : public QVXEditorBase
{
public:
    static constexpr int BASE_WIDTH = 746;
    static constexpr int BASE_HEIGHT = 431;

    /** Builds the window for the processor, which is also the instance's service interface; sizes it
        from the stored scale factor (truncated) and shrinks it when it does not fit its display. */
    TovrenAudioProcessorEditor (juce::AudioProcessor& processorToEdit, QVXProcessorInterface* processorInterface);
    ~TovrenAudioProcessorEditor() override;

    void paint (juce::Graphics& g) override;
    /** Stores the scale factor, then scales the main view to the design area's width (the window's,
        unless a host gave the window another shape). */
    void resized() override;

    QVXMainView& getMainView() noexcept { return *mainView; }
    /** The phaser panel inside the main view. */
    QVXTovrenView& getView() noexcept { return *view; }

private:
    std::unique_ptr<QVXMainView> mainView;
    QVXTovrenView* view = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TovrenAudioProcessorEditor)
};
