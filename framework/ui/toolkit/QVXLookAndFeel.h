#pragma once

#include "framework/ui/toolkit/QVXNewShadows.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QVXProcessorInterface;

/** The framework's look: the embedded Inter typeface for the family "Inter", and the product's scroll
    bars, popup menus (with section headers whose titles begin with "HEADER_"), tooltips, text-editor
    backgrounds, carets, lasso and combo-box menus. One instance is shared by the editors of the
    process and set as JUCE's default look. Message thread. */
class QVXLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The title prefix that marks a popup-menu section header; never shown. */
    static inline const juce::String headerPrefix { "HEADER_" };

    /** Clears JUCE's typeface cache, so fonts made from now on resolve through getTypefaceForFont. */
    QVXLookAndFeel();
    ~QVXLookAndFeel() override;

    /** The instance's services, set by the editor that owns the shared look; null until then. */
    void setProcessorInterface (QVXProcessorInterface* newInterface) noexcept { processorInterface = newInterface; }
    QVXProcessorInterface* getProcessorInterface() const noexcept { return processorInterface; }

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height, bool isScrollbarVertical,
                        int thumbStartPosition, int thumbSize, bool isMouseOver, bool isMouseDown) override;
    int getDefaultScrollbarWidth() override { return 6; }
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;
    juce::Path getTickShape (float height) override;
    void fillTextEditorBackground (juce::Graphics&, int width, int height, juce::TextEditor&) override;
    void drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) override {}
    juce::CaretComponent* createCaretComponent (juce::Component* keyFocusOwner) override;
    void drawLasso (juce::Graphics&, juce::Component& lassoComp) override;
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                            bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                            const juce::String& shortcutKeyText, const juce::Drawable* icon,
                            const juce::Colour* textColour) override;
    void drawPopupMenuSectionHeader (juce::Graphics&, const juce::Rectangle<int>& area, const juce::String& sectionName) override;
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    juce::PopupMenu::Options getOptionsForComboBoxPopupMenu (juce::ComboBox&, juce::Label&) override;
    juce::Rectangle<int> getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                           juce::Rectangle<int> parentArea) override;
    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;
    void drawCornerResizer (juce::Graphics&, int, int, bool, bool) override {}

    /** The tooltip text in INTERTEXT_SM and MONO_100, line spacing 3, wrapped by word at most 350 wide.
        Characters Inter lacks are drawn from the faces it falls back on (the symbols from DejaVu Sans),
        and the private-use warning sign U+E131 as U+26A0; the text itself is not changed. Message
        thread. */
    juce::TextLayout layoutTooltipText (const juce::String& text) const;

    /** Where a popup-menu item draws its parts within an item area: the area reduced on every side, the
        font's height limit, and the icon column and the rest that drawPopupMenuItem splits it into. */
    struct PopupItemLayout
    {
        juce::Rectangle<int> reduced;     // the area less 5 % on each side
        float maxFontHeight = 0.0f;       // reduced height / 1.3
        int edge = 0;                     // taken from the left and right of reduced
        juce::Rectangle<int> iconArea;    // the icon or tick column
        juce::Rectangle<int> remainder;   // what is left for the arrow and the text
    };
    static PopupItemLayout getPopupItemLayout (juce::Rectangle<int> area);

private:
    QVXNewShadows shadows;
    QVXProcessorInterface* processorInterface = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QVXLookAndFeel)
};
