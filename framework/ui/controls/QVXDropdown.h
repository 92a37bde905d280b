#pragma once

#include "framework/ui/controls/QVXButton.h"
#include "framework/ui/controls/QVXDropdownBase.h"
#include "framework/ui/controls/QVXDropdownStyles.h"
#include "framework/ui/toolkit/QVXComponent.h"

#include <functional>
#include <memory>

/** The framework's dropdown: a bound combo box inside a container painted by a dropdown style, with
    previous and next arrow buttons on its ends that step over the enabled items, wrapping, and skip
    the box's excluded ids. Message thread. */
class QVXDropdown : public QVXComponent
{
public:
    explicit QVXDropdown (QVXProcessorInterface* processorInterface);
    ~QVXDropdown() override;

    /** Rebuilds the look-and-feel from the style, restyles the arrows and the shadow, lays out. Call
        after changing the style or its fields. */
    void updateFromDropdownStyle();
    /** Installs another style; call updateFromDropdownStyle() afterwards. */
    void setStyle (std::unique_ptr<QVXDropdownStyleBase> newStyle);

    /** One step to the next (forwards) or previous enabled item; selects with an asynchronous
        notification, so the write follows from the message loop. */
    void stepSelection (bool forwards);

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    QVXDropdownBase& getComboBox() noexcept { return *comboBox; }
    QVXButton& getPreviousArrow() noexcept { return *previousArrow; }
    QVXButton& getNextArrow() noexcept { return *nextArrow; }
    QVXDropdownStyleBase& getStyle() noexcept { return *style; }
    /** Null before the first updateFromDropdownStyle(). */
    QVXDD_LookAndFeel* getDropdownLookAndFeel() const noexcept { return lookAndFeel.get(); }

    /** A press anywhere on the dropdown except on the arrows. */
    std::function<void (const juce::MouseEvent&)> onMouseDown;

private:
    std::unique_ptr<QVXDropdownBase> comboBox;
    std::unique_ptr<QVXButton> previousArrow;
    std::unique_ptr<QVXButton> nextArrow;
    juce::Path containerOutline;
    std::unique_ptr<QVXDD_LookAndFeel> lookAndFeel;
    std::unique_ptr<QVXDropdownStyleBase> style;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXDropdown)
};
