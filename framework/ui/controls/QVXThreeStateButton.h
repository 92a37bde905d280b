#pragma once

#include "framework/ui/controls/QVXParameterControlBase.h"
#include "framework/ui/controls/QVXValueTreeControlBase.h"
#include "framework/ui/toolkit/QVXComponent.h"
#include "framework/ui/toolkit/QVXSvg.h"

#include <functional>

/** A small round button that steps an integer setting 0 -> 1 -> 2 -> 0 on each press of any mouse
    button: bound to a parameter, to a tree property, or keeping the value itself. The circle's colours
    and the icon show the value. Message thread. */
class QVXThreeStateButton : public QVXComponent,
                            public juce::SettableTooltipClient,
                            public QVXParameterControlBase,
                            public QVXValueTreeControlBase
{
public:
    explicit QVXThreeStateButton (QVXProcessorInterface* processorInterfaceToUse);
    ~QVXThreeStateButton() override;

    /** The value shown and stepped: the parameter's mapped value (truncated) when connected, else the
        bound property as an int (0 when absent), else the button's own state. */
    int getCurrentValue() const;

    void mouseDown (const juce::MouseEvent& e) override;
    /** Paints with the hover read at paint time (the mouse over the button itself). */
    void paint (juce::Graphics& g) override;
    /** The look of the present value, hovered or not. */
    void paintValue (juce::Graphics& g, bool hovered);
    void resized() override;

    void updateFromParameter (float normalisedValue, float mappedValue) override;
    void updateFromValueTree (const juce::Identifier& property) override;

    QVXSvg icon;
    /** 0 the drawn circle, anything else the icon alone. */
    int style = 0;
    /** Fades the output out around each change. */
    bool fade = false;
    std::function<void()> onClickCallback;

private:
    juce::Path outline;
    int state = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXThreeStateButton)
};
