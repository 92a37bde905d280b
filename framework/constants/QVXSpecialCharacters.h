#pragma once

#include <juce_core/juce_core.h>

/** Symbol strings inserted into labels, menus, tooltips and value texts. Each is built once from its
    UTF-8 bytes (escaped, so the source file stays ASCII). Read-only after load; any thread. */
namespace QVXSpecialCharacters
{
    inline const juce::String BulletPoint { juce::CharPointer_UTF8 ("\xe2\x80\xa2") };  // U+2022
    inline const juce::String Indent { "   " };  // three spaces, not four
    inline const juce::String EmDash { juce::CharPointer_UTF8 ("\xe2\x80\x94") };  // U+2014
    inline const juce::String LightIcon { juce::CharPointer_UTF8 ("\xe2\x98\x80") };  // U+2600
    inline const juce::String WarningIcon { juce::CharPointer_UTF8 ("\xee\x84\xb1") };  // U+E131
    inline const juce::String SolidStar { juce::CharPointer_UTF8 ("\xe2\x98\x85") };  // U+2605
    inline const juce::String SolidHeart { juce::CharPointer_UTF8 ("\xe2\x99\xa5") };  // U+2665
    inline const juce::String DegreesSymbol { juce::CharPointer_UTF8 ("\xc2\xb0") };  // U+00B0
    inline const juce::String MultiplySymbol { juce::CharPointer_UTF8 ("\xc3\x97") };  // U+00D7
    inline const juce::String InfinitySymbol { juce::CharPointer_UTF8 ("\xe2\x88\x9e") };  // U+221E
    inline const juce::String PlusMinusSign { juce::CharPointer_UTF8 ("\xc2\xb1") };  // U+00B1
    inline const juce::String LeftArrow { juce::CharPointer_UTF8 ("\xe2\x86\x90") };  // U+2190
    inline const juce::String UpArrow { juce::CharPointer_UTF8 ("\xe2\x86\x91") };  // U+2191
    inline const juce::String RightArrow { juce::CharPointer_UTF8 ("\xe2\x86\x92") };  // U+2192
    inline const juce::String DownArrow { juce::CharPointer_UTF8 ("\xe2\x86\x93") };  // U+2193
    inline const juce::String UpRightArrow { juce::CharPointer_UTF8 ("\xe2\x86\x97") };  // U+2197
    inline const juce::String RightLongArrow { juce::CharPointer_UTF8 ("\xe2\x9f\xb6") };  // U+27F6
    inline const juce::String LeftLongArrow { juce::CharPointer_UTF8 ("\xe2\x9f\xb5") };  // U+27F5
    inline const juce::String RightLeftArrow { juce::CharPointer_UTF8 ("\xe2\x86\x94") };  // U+2194
    inline const juce::String RightLeftLongArrow { juce::CharPointer_UTF8 ("\xe2\x9f\xb7") };  // U+27F7
    inline const juce::String UpDownArrow { juce::CharPointer_UTF8 ("\xe2\x86\x95") };  // U+2195
    inline const juce::String SharpSymbol { juce::CharPointer_UTF8 ("\xe2\x99\xaf") };  // U+266F
    inline const juce::String DoubleSharpSymbol { juce::CharPointer_UTF8 ("\xf0\x9d\x84\xaa") };  // U+1D12A
    inline const juce::String FlatSymbol { juce::CharPointer_UTF8 ("\xe2\x99\xad") };  // U+266D
    inline const juce::String DoubleFlatSymbol { juce::CharPointer_UTF8 ("\xf0\x9d\x84\xab") };  // U+1D12B
} // namespace QVXSpecialCharacters
