#pragma once

#include <juce_graphics/juce_graphics.h>

// Interface design constants shared by the maker's products: the palette and the text styles.
// Colours are plain values, read-only after load, any thread. Typefaces and fonts are built on first
// use (JUCE's font machinery is not ready during static initialisation) and then only read; message
// thread.

namespace QVXInterfaceDefines
{
namespace Colors
{
    inline const juce::Colour MONO_000 { 0xFFF2F2F5 };
    inline const juce::Colour MONO_100 { 0xFFE4E4EB };
    inline const juce::Colour MONO_200 { 0xFFC9C9D2 };
    inline const juce::Colour MONO_300 { 0xFFA6AEC0 };
    inline const juce::Colour MONO_400 { 0xFF6F788A };
    inline const juce::Colour MONO_500 { 0xFF4E5765 };
    inline const juce::Colour MONO_600 { 0xFF434C5A };
    inline const juce::Colour MONO_700 { 0xFF353D47 };
    inline const juce::Colour MONO_800 { 0xFF282C33 };
    inline const juce::Colour MONO_900 { 0xFF1C1F24 };
    inline const juce::Colour MONO_1000 { 0xFF131619 };
    inline const juce::Colour PURPS_100 { 0xFFA68BFA };
    inline const juce::Colour PURPS_200 { 0xFF8D7AFF };
    inline const juce::Colour PURPS_300 { 0xFF6D29D9 };
    inline const juce::Colour PURPS_400 { 0xFF541DAA };
    inline const juce::Colour YELLOW_100 { 0xFFFBCB15 };
    inline const juce::Colour YELLOW_200 { 0xFFA78500 };
    inline const juce::Colour ORANGE_100 { 0xFFFFA42E };
    inline const juce::Colour ORANGE_200 { 0xFFE9680A };
    inline const juce::Colour ORANGE_300 { 0xFFB67520 };
    inline const juce::Colour ORANGE_400 { 0xFF885818 };
    inline const juce::Colour BLUE_100 { 0xFF57A7E1 };
    inline const juce::Colour BLUE_200 { 0xFF3676D4 };
    inline const juce::Colour BLUE_300 { 0xFF665CEA };
    inline const juce::Colour BLUE_400 { 0xFF3A4D97 };
    inline const juce::Colour TEAL_100 { 0xFF72E0E7 };
    inline const juce::Colour TEAL_200 { 0xFF0DCBE0 };
    inline const juce::Colour TEAL_300 { 0xFF00939E };
    inline const juce::Colour TEAL_400 { 0xFF01666E };
    inline const juce::Colour PINK_100 { 0xFFE69EFF };
    inline const juce::Colour PINK_200 { 0xFFBF85D5 };
    inline const juce::Colour PINK_300 { 0xFF9D55B6 };
    inline const juce::Colour PINK_400 { 0xFF6B3B7B };
    inline const juce::Colour RED_100 { 0xFFFF4647 };
    inline const juce::Colour RED_200 { 0xFFB63232 };
    inline const juce::Colour GREEN_100 { 0xFF22D47E };
    inline const juce::Colour GREEN_200 { 0xFF359566 };
    inline const juce::Colour BLACK { 0xFF000000 };
    inline const juce::Colour WHITE { 0xFFFFFFFF };

    /** Any thread. The palette colour one step lighter in the colour's family, keeping the argument's
        alpha (the match ignores alpha). The lightest member of a family and colours outside every
        family come back unchanged. */
    juce::Colour getLighterShade (juce::Colour colour);
} // namespace Colors

namespace Fonts
{
    /** A typeface made from embedded font bytes on first use. Reads like the typeface pointer it
        stands for: `Fonts::INTER_SEMIBOLD.get()`, or passed where a juce::Typeface::Ptr is wanted. */
    class EmbeddedTypeface
    {
    public:
        using Maker = const juce::Typeface::Ptr& (*)();
        constexpr explicit EmbeddedTypeface (Maker makerToUse) noexcept : maker (makerToUse) {}

        /** Message thread. Never null: a face that cannot be read falls back to the default sans. */
        const juce::Typeface::Ptr& get() const { return maker(); }
        operator juce::Typeface::Ptr() const { return maker(); }
        juce::Typeface* operator->() const { return maker().get(); }

    private:
        Maker maker;
    };

    /** A font on an embedded typeface, built on first use. Converts to `const juce::Font&`, so it is
        passed to `g.setFont (Fonts::INTERTEXT_SM)` as it stands; members through `->` or `get()`. */
    class EmbeddedFont
    {
    public:
        using Maker = const juce::Font& (*)();
        constexpr explicit EmbeddedFont (Maker makerToUse) noexcept : maker (makerToUse) {}

        /** Message thread. */
        const juce::Font& get() const { return maker(); }
        operator const juce::Font&() const { return maker(); }
        const juce::Font* operator->() const { return &maker(); }

    private:
        Maker maker;
    };

    /** Message thread. The typeface read from the bytes; when they hold no readable face, the default
        sans-serif typeface instead, and one line is logged naming the face. Never null. */
    juce::Typeface::Ptr createTypefaceOrDefault (const void* data, size_t numBytes, const juce::String& faceName);

    /** Message thread. Whether the typeface, made from embedded font bytes, maps the character to a glyph
        of its own face (not of a face it falls back on); false for a character that face alone would
        draw as its empty box. Typefaces not made from embedded bytes are not known here: true for
        every character. */
    bool hasGlyph (const juce::Typeface::Ptr& typeface, juce::juce_wchar character);

    /** Message thread. An installed typeface (one JUCE found by name) with the carried faces and the
        installed ones behind it for the characters it lacks, made once per family and style; the
        typeface itself when fontconfig does not know its face, and the embedded typefaces, which
        have theirs already, as they are. */
    juce::Typeface::Ptr withFallback (const juce::Typeface::Ptr& installed);

    /** Message thread. The font of the typeface at the point height, with the extra kerning factor. */
    juce::Font makeFont (const juce::Typeface::Ptr& typeface, float pointHeight, float kerningFactor);

    namespace Makers
    {
        const juce::Typeface::Ptr& interSemiBold();
        const juce::Typeface::Ptr& shapiroSuperExtd();
        const juce::Typeface::Ptr& mPlusRounded();
        const juce::Typeface::Ptr& dejaVuSans();
        const juce::Font& intertextXsm();
        const juce::Font& intertextSm();
        const juce::Font& intertextBase();
        const juce::Font& intertextLg();
        const juce::Font& intertextJumbo();
        const juce::Font& displaytextSm();
        const juce::Font& displaytextBase();
    } // namespace Makers

    // Each embedded typeface draws the characters its face lacks from DejaVu Sans, then from the
    // rounded face, then from the installed face fontconfig names, else as U+FFFD
    // (QVXFallbackTypeface); its name and style are its face's.

    /** Inter SemiBold. */
    inline constexpr EmbeddedTypeface INTER_SEMIBOLD { &Makers::interSemiBold };
    /** The wide display face: League Mono Extended SemiBold. */
    inline constexpr EmbeddedTypeface SHAPIRO_SUPER_EXTD { &Makers::shapiroSuperExtd };
    /** The rounded face that has the sharp and flat signs: Motoya L Maruberi. */
    inline constexpr EmbeddedTypeface MPLUS_ROUNDED { &Makers::mPlusRounded };
    /** The face for the symbols the interface face lacks: DejaVu Sans. */
    inline constexpr EmbeddedTypeface SYMBOL_FALLBACK { &Makers::dejaVuSans };

    inline constexpr EmbeddedFont INTERTEXT_XSM { &Makers::intertextXsm };      // 8 pt
    inline constexpr EmbeddedFont INTERTEXT_SM { &Makers::intertextSm };        // 10 pt
    inline constexpr EmbeddedFont INTERTEXT_BASE { &Makers::intertextBase };    // 12 pt
    inline constexpr EmbeddedFont INTERTEXT_LG { &Makers::intertextLg };        // 14 pt
    inline constexpr EmbeddedFont INTERTEXT_JUMBO { &Makers::intertextJumbo };  // 40 pt
    inline constexpr EmbeddedFont DISPLAYTEXT_SM { &Makers::displaytextSm };    // 16 pt
    inline constexpr EmbeddedFont DISPLAYTEXT_BASE { &Makers::displaytextBase };// 20 pt
} // namespace Fonts

/** The monospaced face of the shared button styles (League Mono Medium). */
namespace Brisel
{
    namespace Makers
    {
        const juce::Typeface::Ptr& a2rgMono();
        const juce::Font& a2rgMono12pt();
    } // namespace Makers

    inline constexpr Fonts::EmbeddedTypeface A2RGMono { &Makers::a2rgMono };
    inline constexpr Fonts::EmbeddedFont A2RGMono12pt { &Makers::a2rgMono12pt };
} // namespace Brisel

/** Layout constants of a sibling product; part of the shared vocabulary, unused by this one. */
namespace Vantor
{
    inline const juce::Rectangle<int> MOD_CONTROL_BAR_BOUNDS { 80, 496, 1020, 73 };
} // namespace Vantor
} // namespace QVXInterfaceDefines
