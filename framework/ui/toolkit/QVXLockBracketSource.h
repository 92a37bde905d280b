#pragma once

/** A control whose label shows its bound value in lock brackets: a label asks its parent through
    this, so the toolkit needs no control header. Message thread. */
class QVXLockBracketSource
{
public:
    virtual ~QVXLockBracketSource() = default;

    /** True when the label should bracket its text: the options menu is on and the value locked. */
    virtual bool shouldBracketLabelText() const = 0;
};
