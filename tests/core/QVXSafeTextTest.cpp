/*
 * Feeds bytes, documents and files to QVXSafeText and checks what comes back as text, what as a
 * parsed document and what is refused. The tests follow the path of the data: decoding bytes to a
 * string, judging whether a string is one whole XML document, then parsing from a string or from a
 * file. Refusal has its own result at each step, an empty optional for text, false for the check
 * and a null pointer for a document, so empty text is not confused with damaged text. The last
 * test has a writer thread replace a file while the test thread reads it.
 */
#include "framework/core/QVXSafeText.h"

#include "framework/platform/QVXPlatformFiles.h"
#include "tests/support/QVXOverlap.h"
#include "tests/support/QVXTemporarySupportFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>

namespace
{
/** The bytes of a literal, zero bytes inside it included. */
template <std::size_t size>
std::string raw (const char (&literal)[size])
{
    // The array size counts the terminator the compiler adds, so one is taken off. Building from
    // the pointer alone would stop at the first zero byte, and most UTF-16 literals here hold one
    // in every plain letter.
    return std::string (literal, size - 1);
}

// Decodes the bytes through QVXSafeText::fromBytes and passes its result on, so that a table row
// can compare text and refusal in one step.
std::optional<juce::String> textOf (const std::string& bytes)
{
    // Copied into a buffer of exactly that size, so a reader running past the end is caught by ASan.
    juce::HeapBlock<char> exact (bytes.size());
    std::memcpy (exact.get(), bytes.data(), bytes.size());
    return QVXSafeText::fromBytes (exact.get(), bytes.size());
}
} // namespace

// Each row pairs bytes with the text they must decode to, or with std::nullopt where the whole
// input must be refused. One bad sequence is enough for that: the good letters before it are not
// handed back as a shortened text.
TEST (QVXSafeTextTest, ReadsUtf8AndUtf16AndRefusesInvalidForms)
{
    // U+1F600 lies above U+FFFF, so UTF-16 needs two units for it. Less 0x10000 it is 0xF600: the
    // upper ten bits, 0x3D, give the high surrogate 0xD83D and the lower ten, 0x200, the low
    // surrogate 0xDE00. These are the units in the surrogate pair rows, in either byte order.
    const auto grinning = juce::String::charToString (0x1f600);
    struct Case { const char* name; std::string bytes; std::optional<juce::String> text; };
    // Text stops at the first zero byte or zero unit, and what follows is not judged: the "ends at
    // a zero unit" row has a lone high surrogate behind the zero and still reads as "h". Rows
    // whose bytes include zeros need raw() or an explicit length, while the others can use a plain
    // literal. The last row expects an empty string, not a refusal.
    const Case cases[] {
        { "plain", "<a x=\"1\"/>", juce::String ("<a x=\"1\"/>") },
        { "two-byte letter", "caf\xc3\xa9", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")) },
        { "byte-order mark skipped", "\xef\xbb\xbfok", juce::String ("ok") },
        { "ends at a zero byte", std::string ("ab\0cd", 5), juce::String ("ab") },
        { "UTF-16 little-endian", raw ("\xff\xfeh\0i\0"), juce::String ("hi") },
        { "UTF-16 big-endian", raw ("\xfe\xff\0h\0i"), juce::String ("hi") },
        { "UTF-16 little-endian surrogate pair", raw ("\xff\xfe\x3d\xd8\x00\xde"), grinning },
        { "UTF-16 big-endian surrogate pair", raw ("\xfe\xff\xd8\x3d\xde\x00"), grinning },
        { "UTF-16 ends at a zero unit", raw ("\xff\xfeh\0\0\0\x3d\xd8"), juce::String ("h") },
        { "UTF-16 last characters before the surrogates, after them and at the limit",
          raw ("\xfe\xff\xd7\xff\xe0\x00\xff\xff\xdb\xff\xdf\xff"),
          juce::String::charToString (0xd7ff) + juce::String::charToString (0xe000) + juce::String::charToString (0xffff)
              + juce::String::charToString (0x10ffff) },
        { "UTF-16 high surrogate at the end", raw ("\xff\xfeh\0\x3d\xd8"), std::nullopt },
        { "UTF-16 high surrogate before a letter", raw ("\xff\xfe\x3d\xd8h\0"), std::nullopt },
        { "UTF-16 high surrogate before another", raw ("\xff\xfe\x3d\xd8\x3d\xd8\x00\xde"), std::nullopt },
        { "UTF-16 low surrogate alone", raw ("\xff\xfe\x00\xdeh\0"), std::nullopt },
        { "UTF-16 pair reversed", raw ("\xff\xfe\x00\xde\x3d\xd8"), std::nullopt },
        { "UTF-16 cut inside a unit", raw ("\xff\xfeh\0i"), std::nullopt },
        { "lead byte cut off at the end", "abc\xf4", std::nullopt },
        { "three-byte sequence cut short", "abc\xe2\x82", std::nullopt },
        { "stray continuation byte", "a\x80z", std::nullopt },
        { "overlong zero", "//a\xc0\x80z", std::nullopt },
        { "overlong two-byte slash", "a\xc1\xafz", std::nullopt },
        { "overlong three-byte form", "a\xe0\x80\xafz", std::nullopt },
        { "overlong four-byte form", "a\xf0\x80\x80\xafz", std::nullopt },
        { "surrogate half", "a\xed\xa0\x80z", std::nullopt },
        { "above U+10FFFF", "a\xf4\x90\x80\x80z", std::nullopt },
        { "last code points before the limits", "\xed\x9f\xbf\xf4\x8f\xbf\xbf",
          juce::String (juce::CharPointer_UTF8 ("\xed\x9f\xbf\xf4\x8f\xbf\xbf")) },
        { "shortest three- and four-byte forms", "\xe0\xa0\x80\xf0\x90\x80\x80",
          juce::String (juce::CharPointer_UTF8 ("\xe0\xa0\x80\xf0\x90\x80\x80")) },
        { "empty", "", juce::String() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Comparing the optionals keeps "refused" and "read as empty" apart, which comparing the
        // strings alone would not.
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
        // The heap block itself starts at an aligned address, so the text placed one byte in is
        // sure to start at an odd one. The extra byte makes room for that shift and leaves no
        // spare byte behind the text.
        juce::HeapBlock<char> frame (text.size() + 1);
        std::memcpy (frame.get() + 1, text.data(), text.size());
        EXPECT_EQ (QVXSafeText::fromBytes (frame.get() + 1, text.size()), juce::String ("hi"));
    }
}

// Each row is judged with a nesting limit of 3. The refused rows mostly break a single rule, so a
// failing row name points at the rule that no longer holds.
TEST (QVXSafeTextTest, AcceptsWholeDocumentsAndRefusesDamagedOnes)
{
    struct Case { const char* name; const char* text; bool accepted; };
    // Names are case-sensitive: x and X may share a tag, and &AMP; is refused although &amp; is
    // read. &#1; passes although XML 1.0 leaves that character out, since JUCE writes control
    // characters as such references and its own output has to read back. After the root, comments
    // and blanks are accepted but instructions are not.
    const Case cases[] {
        { "declaration, comment and instruction before the root", "<?xml version=\"1.0\"?><!-- saved --><?other x?><a>b</a>", true },
        { "blanks, comments and single quotes", " \r\n<a  x = 'y' >\t<b/><!-- c --></a >\n<!-- after -->\n", true },
        { "references of every kind", "<a x=\"&amp;&lt;&gt;&quot;&apos;&#233;&#x1F600;&#9;\">&#1;&#x41;&#128512;</a>", true },
        { "CDATA with markup inside", "<a><![CDATA[<b>&#x</b>]]></a>", true },
        { "nesting up to the limit", "<a><b><c/></b></a>", true },
        { "one attribute name on several elements, names differing in case", "<a x=\"1\" X=\"2\"><b x=\"3\"/></a>", true },
        { "attribute given twice", "<a x=\"1\" y=\"2\" x=\"\"></a>", false },
        { "attribute given twice in an empty-element tag", "<a><b y='1' y='1'/></a>", false },
        { "empty", "", false },
        { "text only", "just text", false },
        { "no root", "<?xml version=\"1.0\"?><!-- only -->", false },
        { "end tag of another element", "<a><b></a></b>", false },
        { "element left open", "<a><b></a>", false },
        { "stray end tag", "<a/></a>", false },
        { "second root", "<a/><b/>", false },
        { "text after the root", "<a/>tail", false },
        { "instruction inside the root, followed by text", "<a><?x?> b</a>", false },
        { "instruction after the root", "<a/><?x?>", false },
        { "document type declaration", "<!DOCTYPE a [<!ENTITY e \"<a>&e;</a>\">]><a>&e;</a>", false },
        { "declaration in the content", "<a><!ELEMENT b></a>", false },
        { "unknown entity", "<a>&nbsp;</a>", false },
        { "reference without its semicolon", "<a>&amp</a>", false },
        { "named reference in capitals", "<a>&AMP;</a>", false },
        { "reference of no digits", "<a>&#;&#x;</a>", false },
        { "hexadecimal reference of nine digits", "<a>&#x000000041;</a>", false },
        { "decimal reference of thirteen digits", "<a>&#0000000000065;</a>", false },
        { "decimal reference with a letter", "<a>&#6a;</a>", false },
        { "reference to character zero", "<a>&#0;</a>", false },
        { "reference to a surrogate", "<a>&#xD800;</a>", false },
        { "reference past Unicode", "<a>&#x110000;</a>", false },
        { "less-than sign in an attribute", "<a x=\"<\"/>", false },
        { "attributes without a blank between", "<a x=\"1\"y=\"2\"/>", false },
        { "attribute without a value", "<a x/>", false },
        { "unquoted attribute", "<a x=1/>", false },
        { "blank after the opening bracket", "< a/>", false },
        { "nested one deeper than the limit", "<a><b><c><d/></c></b></a>", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The limit counts the root as the first level: a, b, c makes three and passes, a further
        // d inside c makes four and fails. An empty-element tag counts like an open one.
        EXPECT_EQ (QVXSafeText::isWellFormedXml (juce::String (juce::CharPointer_UTF8 (c.text)), 3), c.accepted);
    }

    // The tags balance, so nothing but the depth can be the reason for refusing this text. The
    // call gives no limit, which shows that one applies by default. A reader that recursed once
    // per level without a limit could use up the stack here.
    const auto deep = juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000);
    EXPECT_EQ (QVXSafeText::parseXml (deep), nullptr);
}

TEST (QVXSafeTextTest, EverythingJuceWritesReadsBackAsWritten)
{
    // Every character a string can hold goes out escaped its own way: blanks and controls as decimal
    // references, markup as named ones, the rest of the world as numbers of up to seven digits.
    juce::String every;
    // Starts at 1 because a zero character would end the string. It stops at U+07FF, the last code
    // point that takes two bytes in UTF-8; the line after the loop adds one of three bytes and two
    // of four.
    for (juce::juce_wchar c = 1; c < 0x800; ++c)
        every += juce::String::charToString (c);
    // U+FFFD, U+1F600 and U+10FFFF. The last is 1114111 in decimal, the seven-digit case.
    every << juce::String (juce::CharPointer_UTF8 ("\xef\xbf\xbd\xf0\x9f\x98\x80\xf4\x8f\xbf\xbf"));

    juce::XmlElement root ("Tovren");
    root.setAttribute ("every", every);
    // Text keeps its line ends raw, and the reader folds a carriage return into a line feed.
    root.createNewChildElement ("Meta")->addTextElement (every.removeCharacters ("\r"));
    // A colon, a point, a hyphen and a digit inside an element name, and a leading underscore in
    // an attribute name, must all be accepted. The value holds both kinds of quote, so whichever
    // one encloses it, the other cannot spare the writer from escaping.
    root.createNewChildElement ("Ns:Dotted.Name-1")->setAttribute ("_x", "'\"");

    // The first format writes a header and line breaks, the second neither, so the reader meets
    // the same tree with and without blanks between the elements.
    for (const auto& format : { juce::XmlElement::TextFormat(), juce::XmlElement::TextFormat().singleLine().withoutHeader() })
    {
        const auto text = root.toString (format);
        // Asserted before parsing, so that a failure shows whether the check or the parser turned
        // the text down.
        ASSERT_TRUE (QVXSafeText::isWellFormedXml (text)) << text.substring (0, 200);
        const auto parsed = QVXSafeText::parseXml (text);
        ASSERT_NE (parsed, nullptr);
        // With false the order of the attributes counts as well, so a reader that stored them
        // differently would fail here.
        EXPECT_TRUE (parsed->isEquivalentTo (&root, false)) << parsed->toString (format).substring (0, 300);
    }
}

TEST (QVXSafeTextTest, EveryCutOfADocumentIsRefusedAndNeverReadPast)
{
    // A document with every construct the reader knows; each text below is one of its beginnings,
    // copied into a string of its own, so a read past the end of it is caught by AddressSanitizer.
    const juce::String document (juce::CharPointer_UTF8 (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?style x?><!-- a -->\n"
        "<Tovren a=\"&#x41;&#65;&amp;\" b='\xc3\xa9'>text &#x1F600;&#128512; &lt;<![CDATA[<x>]]><!-- b -->"
        "<Meta c=\"1\"/><App_State><Parameters d=\"&#x9;\">&#xA;</Parameters></App_State></Tovren>\n<!-- c -->\n"));
    // If the whole document were refused, the refusal of its beginnings would prove nothing.
    ASSERT_TRUE (QVXSafeText::isWellFormedXml (document));

    // Only the cuts between the constructs after the root are whole documents; one inside the
    // trailing comment is as damaged as any other.
    const auto rootEnd = document.indexOf ("</Tovren>") + 9;
    // Starts at the empty text and ends one character short of the whole, which was checked above.
    // The 9 in rootEnd is the length of "</Tovren>", so rootEnd is the length of the text up to
    // and including the root's end tag.
    for (int length = 0; length < document.length(); ++length)
    {
        const auto cut = document.substring (0, length);
        SCOPED_TRACE (cut);
        // Behind the root come a line feed, a comment of ten characters and a last line feed. The
        // accepted cuts are therefore rootEnd, rootEnd + 1 and rootEnd + 11, which is
        // document.length() - 1. Those from rootEnd + 2 to rootEnd + 10 end inside the comment.
        const bool wholeRoot = length == rootEnd || length == rootEnd + 1 || length == document.length() - 1;
        EXPECT_EQ (QVXSafeText::isWellFormedXml (cut), wholeRoot);
        // The parser must agree with the check at every length, so no beginning gives a partial
        // tree.
        EXPECT_EQ (QVXSafeText::parseXml (cut) != nullptr, wholeRoot);
    }
}

TEST (QVXSafeTextTest, ParsesFilesAndRefusesUnreadableOnes)
{
    QVXTemporarySupportFolder folder;
    const auto good = folder.getRoot().getChildFile ("good.xml");
    const auto broken = folder.getRoot().getChildFile ("broken.xml");
    ASSERT_TRUE (good.replaceWithText ("<Tovren><Meta VERSION=\"1.3.0\"/></Tovren>"));
    // Nine bytes: the eight of the tag and 0xF4, which opens a four-byte sequence that never
    // comes. The length is given because the data is written as bytes, without the terminator.
    ASSERT_TRUE (broken.replaceWithData ("<Tovren>\xf4", 9));

    const auto document = QVXSafeText::parseXmlFile (good);
    ASSERT_NE (document, nullptr);
    EXPECT_EQ (document->getTagName(), "Tovren");
    EXPECT_EQ (QVXSafeText::parseXmlFile (broken), nullptr);
    EXPECT_EQ (QVXSafeText::parseXmlFile (folder.getRoot().getChildFile ("missing.xml")), nullptr);
    // A folder is no readable file either and must give a null pointer like a missing one.
    EXPECT_EQ (QVXSafeText::parseXmlFile (folder.getRoot()), nullptr);
    // The damaged byte is already refused when the text is loaded, before any XML is looked at.
    EXPECT_FALSE (QVXSafeText::loadFile (broken).has_value());
}

TEST (QVXSafeTextTest, AFileReplacedWhileItIsReadIsReadAsOneWholeText)
{
    QVXTemporarySupportFolder folder;
    const auto file = folder.getRoot().getChildFile ("global.settings");

    // Each longer or shorter than the one before: a read sized by the path meanwhile cuts or mixes them.
    const std::array<juce::String, 4> texts { juce::String::repeatedString ("a", 40),
                                              juce::String::repeatedString ("b", 70000),
                                              juce::String::repeatedString ("c", 900),
                                              juce::String::repeatedString ("d", 20000) };
    // The file has to hold one of the four texts before the threads start, or an early read would
    // find no file and count as not whole.
    ASSERT_TRUE (QVXPlatform::replaceFileWithText (file, texts[0]).wasOk());

    QVXOverlap overlap ({ 1000, 5000 });   // writes, reads
    std::atomic<int> failedWrites { 0 };

    std::thread writer ([&]
    {
        // The step count modulo 4 picks the text. Failures are counted in an atomic and checked
        // after the join.
        while (overlap.next (0))
            if (QVXPlatform::replaceFileWithText (file, texts[(size_t) overlap.steps (0) % texts.size()]).failed())
                ++failedWrites;
    });

    // Plain variables are enough, since the writer thread does not touch them.
    int notWhole = 0;
    juce::String firstNotWhole;

    while (overlap.next (1))
    {
        const auto text = QVXSafeText::loadFile (file);

        // A whole text equals one of the four. Each has its own letter and length, so a read that
        // took 900 characters from the 20000 of "d" would match none of them.
        if (! text.has_value() || std::find (texts.begin(), texts.end(), *text) == texts.end())
        {
            // Keeps the first bad read alone; its length and first three letters tell which text
            // was cut.
            if (notWhole++ == 0)
                firstNotWhole = text.has_value() ? juce::String (text->length()) + " characters from \"" + text->substring (0, 3) + "\"" : "none";
        }
    }

    // Joined before the assertions: an ASSERT that returned with the thread still joinable would
    // end the process in its destructor, and the writer uses locals of this function.
    writer.join();
    ASSERT_TRUE (overlap.overlapped());
    EXPECT_EQ (failedWrites.load(), 0);
    EXPECT_EQ (notWhole, 0) << "of " << overlap.steps (1) << " reads; the first: " << firstNotWhole;
}
