/*
 * Builds the plug-in window around a main view that holds the phaser panel, laid out at one fixed
 * design size. The constructor binds the panel, hands it to the main view and then sizes the
 * window; resized fits the view to each new size with a transform.
 */
#include "product/TovrenAudioProcessorEditor.h"

#include "framework/ui/toolkit/QVXComponent.h"
#include "framework/ui/views/QVXEffectPanelMiniMeter.h"
#include "framework/ui/views/QVXEffectPanelPresetBar.h"
#include "framework/ui/views/QVXMainView.h"
#include "product/QVXTovrenView.h"

#include <BinaryData.h>

TovrenAudioProcessorEditor::TovrenAudioProcessorEditor (juce::AudioProcessor& processorToEdit, QVXProcessorInterface* processorInterface)
    : QVXEditorBase (processorToEdit, processorInterface)
{
    mainView = std::make_unique<QVXMainView> (processorInterface, BinaryData::Auth_Header_Tovren_svg,
                                              BinaryData::Auth_Header_Tovren_svgSize, QVXCredits::CreditsList {});

    // The phaser panel on node 3: its preset bar, its meters bound, then every control; it lies under
    // the notice card.
    auto panel = std::make_unique<QVXTovrenView> (processorInterface, 0);
    // Has to come before connectToNode, which looks the node up by this id.
    panel->setNodeId (3);
    panel->setPresetBar (std::make_unique<QVXEffectPanelPresetBar> (processorInterface, panel.get(), panel->getOptionsConfig()));
    panel->getInputMeter().setNodeAndIO (3, QVXMiniMeterTarget::input);
    panel->getOutputMeter().setNodeAndIO (3, QVXMiniMeterTarget::output);
    panel->connectToNode();
    // Taken before the move, which leaves panel null; view points at the panel without owning it.
    view = panel.get();
    mainView->setContentPanel (std::move (panel));

    mainView->setBounds (0, 0, BASE_WIDTH, BASE_HEIGHT);
    addAndMakeVisible (*mainView);

    setBaseSize (BASE_WIDTH, BASE_HEIGHT);

    // The first size truncates; later resizes round (the stored factor then reproduces this width).
    const auto scale = getScaleFactor();
    // At a scale of 0.75 this gives 559 x 323, cut down from 559.5 x 323.25.
    _resizeItself (static_cast<int> (scale * BASE_WIDTH), static_cast<int> (scale * BASE_HEIGHT));

    ensureAcceptableDimensionsForScreen();
}

TovrenAudioProcessorEditor::~TovrenAudioProcessorEditor()
{
    mainView.reset();
}

void TovrenAudioProcessorEditor::paint (juce::Graphics& g)
{
    QVXEditorBase::paint (g);
}

void TovrenAudioProcessorEditor::resized()
{
    QVXEditorBase::resized();

    if (mainView != nullptr)
    {
        // Only the width counts: 1119 over 746 gives 1.5, while the view's own bounds stay at the
        // design size.
        const auto scale = static_cast<float> (getDesignArea().getWidth()) / static_cast<float> (getBaseWidth());
        mainView->setTransform (juce::AffineTransform::scale (scale));
    }
}
