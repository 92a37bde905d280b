#pragma once

#include <juce_core/juce_core.h>

#include <string>

// Expected texts are written as UTF-8 bytes, independently of QVXSpecialCharacters, so a test also
// catches a symbol constant that changed under the names composed from it. Test sources stay ASCII.
namespace QVXConstantsTest
{
    inline const std::string sharp { "\xe2\x99\xaf" };        // U+266F
    inline const std::string flat { "\xe2\x99\xad" };         // U+266D
    inline const std::string doubleSharp { "\xf0\x9d\x84\xaa" };  // U+1D12A
    inline const std::string doubleFlat { "\xf0\x9d\x84\xab" };   // U+1D12B
    inline const std::string rightArrow { "\xe2\x86\x92" };   // U+2192
    inline const std::string leftArrow { "\xe2\x86\x90" };    // U+2190
    inline const std::string bullet { "\xe2\x80\xa2" };       // U+2022
    inline const std::string warningIcon { "\xee\x84\xb1" };  // U+E131, private use
    inline const std::string lightIcon { "\xe2\x98\x80" };    // U+2600
    inline const std::string degrees { "\xc2\xb0" };           // U+00B0
    inline const std::string plusMinus { "\xc2\xb1" };         // U+00B1
    inline const std::string rightLongArrow { "\xe2\x9f\xb6" };  // U+27F6

    inline juce::String utf8 (const std::string& bytes)
    {
        return juce::String (juce::CharPointer_UTF8 (bytes.c_str()));
    }

    /** The UTF-8 bytes of text, for comparing byte for byte. */
    inline std::string bytesOf (const juce::String& text)
    {
        return std::string (text.toRawUTF8());
    }
}
