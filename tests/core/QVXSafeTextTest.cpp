#include "framework/core/QVXSafeText.h"

#include "tests/support/QVXTemporarySupportFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
std::optional<juce::String> textOf (const std::string& bytes)
{
    // Copied into a buffer of exactly that size, so a reader running past the end is caught by ASan.
    juce::HeapBlock<char> exact (bytes.size());
    std::memcpy (exact.get(), bytes.data(), bytes.size());
    return QVXSafeText::fromBytes (exact.get(), bytes.size());
}
} // namespace

TEST (QVXSafeTextTest, ReadsUtf8AndUtf16AndRefusesInvalidUtf8)
{
    struct Case { const char* name; std::string bytes; std::optional<juce::String> text; };
    const Case cases[] {
        { "plain", "<a x=\"1\"/>", juce::String ("<a x=\"1\"/>") },
        { "two-byte letter", "caf\xc3\xa9", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")) },
        { "byte-order mark skipped", "\xef\xbb\xbfok", juce::String ("ok") },
        { "ends at a zero byte", std::string ("ab\0cd", 5), juce::String ("ab") },
        { "UTF-16 little-endian", std::string ("\xff\xfeh\0i\0", 6), juce::String ("hi") },
        { "lead byte cut off at the end", "abc\xf4", std::nullopt },
        { "three-byte sequence cut short", "abc\xe2\x82", std::nullopt },
        { "stray continuation byte", "a\x80z", std::nullopt },
        { "empty", "", juce::String() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (textOf (c.bytes), c.text);
    }
}

TEST (QVXSafeTextTest, ReadsUtf16AtAnOddAddressInsideALargerBuffer)
{
    // Text inside a host-state frame starts wherever its header ends; the 16-bit units must still
    // be read from aligned storage (UBSan reports a misaligned read otherwise).
    const std::string units[] { std::string ("\xff\xfeh\0i\0", 6), std::string ("\xfe\xff\0h\0i", 6) };
    for (const auto& text : units)
    {
        juce::HeapBlock<char> frame (text.size() + 1);
        std::memcpy (frame.get() + 1, text.data(), text.size());
        EXPECT_EQ (QVXSafeText::fromBytes (frame.get() + 1, text.size()), juce::String ("hi"));
    }
}

TEST (QVXSafeTextTest, RefusesDeepNestingBeforeTheRecursiveReader)
{
    EXPECT_FALSE (QVXSafeText::nestsDeeperThan ("<a><b/><c x=\"1/2\"><d></d></c></a>", 3));
    EXPECT_TRUE (QVXSafeText::nestsDeeperThan ("<a><b><c><d/></c></b></a>", 3));

    const auto deep = juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000);
    EXPECT_EQ (QVXSafeText::parseXml (deep), nullptr);
    EXPECT_NE (QVXSafeText::parseXml ("<?xml version=\"1.0\"?><a><b/></a>"), nullptr);
    EXPECT_EQ (QVXSafeText::parseXml ("<a><b></a>"), nullptr);
}

TEST (QVXSafeTextTest, RefusesAnInstructionInsideTheDocumentThatWouldHangTheReader)
{
    EXPECT_EQ (QVXSafeText::parseXml ("<T><M P;U<?x v\"U\"?> B>"), nullptr);
    EXPECT_EQ (QVXSafeText::parseXml ("<a><?x?> b</a>"), nullptr);
    EXPECT_NE (QVXSafeText::parseXml ("<?xml version=\"1.0\"?><!-- saved --><?other?><a>b</a>"), nullptr);
}

TEST (QVXSafeTextTest, ParsesFilesAndRefusesUnreadableOnes)
{
    QVXTemporarySupportFolder folder;
    const auto good = folder.getRoot().getChildFile ("good.xml");
    const auto broken = folder.getRoot().getChildFile ("broken.xml");
    ASSERT_TRUE (good.replaceWithText ("<Tovren><Meta VERSION=\"1.3.0\"/></Tovren>"));
    ASSERT_TRUE (broken.replaceWithData ("<Tovren>\xf4", 9));

    const auto document = QVXSafeText::parseXmlFile (good);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "Tovren");
    EXPECT_EQ (QVXSafeText::parseXmlFile (broken), nullptr);
    EXPECT_EQ (QVXSafeText::parseXmlFile (folder.getRoot().getChildFile ("missing.xml")), nullptr);
    EXPECT_EQ (QVXSafeText::parseXmlFile (folder.getRoot()), nullptr);
    EXPECT_FALSE (QVXSafeText::loadFile (broken).has_value());
}
