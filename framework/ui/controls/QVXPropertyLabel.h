#pragma once

#include "framework/core/QVXStringHelpers.h"
#include "framework/ui/controls/QVXValueTreeControlBase.h"
#include "framework/ui/toolkit/QVXLabel.h"

/** Shows and edits one property of a tree as text, in a chosen letter case. Message thread. */
class QVXPropertyLabel : public QVXLabel,
                         public QVXValueTreeControlBase
{
public:
    explicit QVXPropertyLabel (QVXProcessorInterface* processorInterface);
    ~QVXPropertyLabel() override;

    void textWasChanged() override;
    void editorShown (juce::TextEditor*) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override;
    void updateFromValueTree (const juce::Identifier&) override;

    QVXTextCase textCase = QVXTextCase::Unchanged;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXPropertyLabel)
};
