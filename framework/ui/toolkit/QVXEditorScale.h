#pragma once

/** What widgets ask of the plug-in window they sit in: the scale its content is drawn at. The
    editor base implements it; widgets find it among their ancestors, so the toolkit needs no view
    header. Message thread. */
class QVXEditorScale
{
public:
    virtual ~QVXEditorScale() = default;

    /** 1 draws the design size. */
    virtual double getScaleFactor() const = 0;
};
