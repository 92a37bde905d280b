/*
 * Checks how a Tovren processor saves its state for the host and takes one back. Small helpers
 * build and unpack the framed text, and the fixture reads and writes one parameter, one node
 * property and one session property as a sample of the whole state. Most tests save a first state,
 * move the instance to a second, hand it an intact or altered copy of the first, and see which of
 * the two it ends in. Around that they cover preset and sub-preset files, the notices shown to the
 * user, and the state of a newer major version, kept until the instance changes. Nearly all access
 * to the processor goes through the test message thread, and a second instance often stands in for
 * the project being reopened.
 */
#include "tests/support/QVXProcessorFixture.h"

#include "framework/core/QVXActionableIssueManagerInterface.h"
#include "framework/core/QVXFolderManager.h"
#include "framework/core/QVXIssues.h"
#include "framework/graph/QVXAudioGraphManager.h"
#include "framework/graph/QVXCurrentPresetInfo.h"
#include "framework/graph/QVXPresetActions.h"
#include "framework/graph/QVXPresetFileWriter.h"
#include "framework/graph/QVXPresetManagerInterface.h"
#include "framework/graph/QVXProcessorNodeBase.h"
#include "framework/graph/QVXSubPresetActions.h"
#include "framework/parameters/QVXSessionInfo.h"
#include "framework/platform/QVXPlatform.h"
#include "framework/processor/QVXHostStateFrame.h"
#include "framework/ui/views/QVXTopBarSaveButton.h"

#include <cmath>
#include <functional>
#include <mutex>
#include <thread>

namespace
{
// Saved as an attribute of the same name: one of the damaged states below edits
// NumberOfNotches="7" in the text, so this name and that literal must stay alike.
const juce::Identifier notches { "NumberOfNotches" };
// The hand-written session elements below spell this name out too.
const juce::Identifier bpmScalar { "GLOBAL_BPM_SCALAR" };

/** The bytes in a host-state frame: magic, their length, the bytes and a zero byte. */
juce::MemoryBlock frame (const void* bytes, size_t size)
{
    // The stream writes integers in little-endian order, so 0x21324356 comes out as the bytes 56
    // 43 32 21, which read "VC2!". A three-byte text gives 4 + 4 + 3 + 1 = 12 bytes, and the
    // length field says 3: neither the header nor the closing zero is counted.
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) size);
    out.write (bytes, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}

// The length is taken in UTF-8 bytes, not characters, and leaves out the string's own terminator;
// the zero that the other overload writes is the only one in the frame. A character such as
// U+1F319 counts as four.
juce::MemoryBlock frame (const juce::String& text)
{
    return frame (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

/** The text of a saved state, without its frame. */
juce::String textOf (const juce::MemoryBlock& block)
{
    // Skips the 8 bytes of magic and length, and leaves out the closing zero as well, hence 9 in
    // all. The block must hold at least those 9 bytes, as a smaller one would make the count
    // negative.
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

/** The text as UTF-16 in either byte order, behind its byte-order mark; a character beyond U+FFFF
    becomes a surrogate pair. */
juce::MemoryBlock utf16 (const juce::String& text, bool bigEndian)
{
    juce::MemoryOutputStream out;
    // Takes one 16-bit unit and writes its high byte first or last. Callers must split larger
    // characters beforehand, since anything above the low 16 bits would be lost in the casts.
    const auto writeUnit = [&out, bigEndian] (juce::uint32 unit)
    {
        out.writeByte ((char) (bigEndian ? unit >> 8 : unit & 0xff));
        out.writeByte ((char) (bigEndian ? unit & 0xff : unit >> 8));
    };

    // The mark is an ordinary unit, so its own byte order follows the flag: FF FE in little-endian
    // text, FE FF in big-endian. That is what tells a reader which order follows.
    writeUnit (0xfeff);
    // Goes by whole code points, not by stored bytes, and stops before the terminator, so the
    // result has no zero unit at its end.
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = (juce::uint32) p.getAndAdvance();
        if (c < 0x10000)
        {
            writeUnit (c);
            continue;
        }
        // For U+1F319 the offset is 0xF319: its upper bits give 0x3C and the unit 0xD83C, its
        // lower ten bits give 0x319 and the unit 0xDF19. The high half has to come first.
        writeUnit (0xd800 + ((c - 0x10000) >> 10));
        writeUnit (0xdc00 + ((c - 0x10000) & 0x3ff));
    }

    return out.getMemoryBlock();
}
} // namespace

// Adds saving, restoring and a three-value probe to the processor fixture. The three values live
// in different places (a host parameter, a node's property tree and the session's tree), so a load
// that reached only some of them shows up as a mix.
class QVXHostStateTest : public QVXProcessorFixture
{
protected:
    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        // The block is filled through a reference and returned right afterwards, so this relies on
        // run() coming back only when the lambda has finished.
        QVXTestMessageThread::get().run ([&] { processor->getStateInformation (block); });
        return block;
    }

    // Takes a raw pointer and size, so that tests can also pass a null pointer, or a buffer
    // allocated to the exact length.
    void restore (const void* data, int size)
    {
        QVXTestMessageThread::get().run ([&] { processor->setStateInformation (data, size); });
    }

    void restore (const juce::MemoryBlock& block) { restore (block.getData(), (int) block.getSize()); }

    // Gives the live tree of node 3 in the fixture's own processor, not a copy; writes to it
    // belong on the message thread, as in setState. Tests that make a second instance have to look
    // up that instance's node themselves.
    juce::ValueTree& nodeTree() { return processor->getAudioGraphManagerInterface()->getNodeProcessor (3)->getPropertyTree(); }
    QVXCurrentPresetInfo& presetInfo() { return *processor->getPresetManagerInterface()->getCurrentPresetInfo(); }

    /** Puts the instance in a recognisable state on the message thread. */
    void setState (float dryWet, int numberOfNotches, double scalar)
    {
        QVXTestMessageThread::get().run ([&]
        {
            // Parameter 2 is the Dry/Wet control, and the value is the normalised one from 0 to 1
            // that a host would send.
            processor->getParameters()[2]->setValueNotifyingHost (dryWet);
            nodeTree().setProperty (notches, numberOfNotches, nullptr);
            processor->getSessionInfo()->tree.setProperty (bpmScalar, scalar, nullptr);
        });
    }

    void expectState (float dryWet, int numberOfNotches, double scalar)
    {
        // The parameter gets a small tolerance because a load may derive it again from its mapped
        // value. The tempo scalar is compared exactly, which works because the tests use 0.5, 2.0
        // and 4.0, all exact in binary and in decimal text.
        EXPECT_NEAR (processor->getParameters()[2]->getValue(), dryWet, 1.0e-6f);
        EXPECT_EQ ((int) nodeTree().getProperty (notches), numberOfNotches);
        EXPECT_EQ ((double) processor->getSessionInfo()->tree.getProperty (bpmScalar), scalar);
    }
};

// Pins the saved layout itself: the frame's bytes, the declaration, the order of the elements and
// the first attribute of Meta. A change to the writer that still loads fine can fail here.
TEST_F (QVXHostStateTest, SavedStateIsFramedSingleLineXmlInTheDocumentedOrder)
{
    const auto block = save();
    // More than the 9 frame bytes must be there before the offsets below are used; with fewer, the
    // size minus 9 would wrap round to a huge unsigned number.
    ASSERT_GT (block.getSize(), 9u);
    const auto* bytes = static_cast<const char*> (block.getData());

    EXPECT_EQ (juce::String (bytes, 4), "VC2!");
    // The stored length is the text's alone: a block of 1009 bytes must say 1000.
    EXPECT_EQ ((size_t) juce::ByteOrder::littleEndianInt (bytes + 4), block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const auto text = juce::String::fromUTF8 (bytes + 8, (int) block.getSize() - 9);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Tovren>")) << text.substring (0, 80);
    EXPECT_FALSE (text.containsAnyOf ("\r\n"));

    const auto root = juce::parseXML (text);
    ASSERT_NE (root, nullptr);
    juce::StringArray children, sections;
    for (auto* child : root->getChildIterator())
        children.add (child->getTagName());
    for (auto* section : root->getChildByName ("App_State")->getChildIterator())
        sections.add (section->getTagName());

    // Both lists are compared in order, so a section that is added, dropped or moved fails the
    // test even though its contents may be sound.
    EXPECT_EQ (children, juce::StringArray ({ "Meta", "App_State", "SessionInfo", "session_preset_meta" }));
    EXPECT_EQ (sections, juce::StringArray ({ "Parameters", "Node_Properties", "Connections", "Processor_Group_States",
                                              "Processor_Group_Bank_States", "Global_Properties" }));

    const auto* meta = root->getChildByName ("Meta");
    EXPECT_EQ (meta->getStringAttribute ("PRODUCT_ID"), "tovren");
    EXPECT_EQ (meta->getStringAttribute ("VERSION"), "1.3.0");
    EXPECT_EQ (meta->getStringAttribute ("UUID"), "NA");
    // Attribute order counts as well: UUID has to be the first one written.
    EXPECT_EQ (meta->getAttributeName (0), "UUID");
}

// Goes round twice on purpose. The first pass compares values only, as the bytes may still change
// while the load normalises them; the second starts from a settled state and demands identical
// bytes.
TEST_F (QVXHostStateTest, RoundTripRestoresEverythingAndSettlesOnTheSameBytes)
{
    setState (0.25f, 7, 2.0);
    const auto saved = save();

    setState (0.75f, 3, 0.5);
    restore (saved);
    expectState (0.25f, 7, 2.0);

    // The first load normalises the values (mapped values re-derived, defaults filled in); from then
    // on load and save are exact inverses.
    const auto settled = save();
    // Moves all three values away again, so that the second restore has something to put back and
    // cannot pass by doing nothing.
    setState (0.75f, 3, 0.5);
    restore (settled);
    expectState (0.25f, 7, 2.0);
    EXPECT_EQ (save(), settled);
}

// The damaged blocks are made from a state holding 0.25, 7 and 2.0, while the instance stands at
// 0.75, 3 and 0.5. Any part of a damaged state that got through would therefore be visible, as
// would an edit that failed to match its text and left the state loadable.
TEST_F (QVXHostStateTest, DamagedStatesChangeNothing)
{
    setState (0.25f, 7, 2.0);
    const auto good = save();
    const auto goodText = juce::String::fromUTF8 (static_cast<const char*> (good.getData()) + 8, (int) good.getSize() - 9);
    setState (0.75f, 3, 0.5);

    // Each variant is a copy of the good block with only its own bytes changed, so a case fails
    // for one reason at a time. Byte 0 belongs to the magic, bytes 4 to 7 to the length.
    auto wrongMagic = good;
    static_cast<char*> (wrongMagic.getData())[0] = 'X';
    auto zeroLength = good;
    std::memset (static_cast<char*> (zeroLength.getData()) + 4, 0, 4);
    auto negativeLength = good;
    // Four 0xff bytes read as the signed integer -1, which must not be taken for a huge size.
    std::memset (static_cast<char*> (negativeLength.getData()) + 4, 0xff, 4);
    // The header still announces the full length here. As a length beyond the data is cut to the
    // data, it is the broken XML that gets this one refused, not the length.
    const juce::MemoryBlock truncated (good.getData(), good.getSize() / 2);
    // Just the magic and the length, without a single byte of text behind them.
    const juce::MemoryBlock tiny (good.getData(), 8);

    // The property given twice matches only because setState put 7 notches into the good state.
    // The last text carries a lone surrogate half, U+D800, which is not valid in UTF-8.
    const std::pair<const char*, juce::MemoryBlock> cases[] = {
        { "eight bytes", tiny },
        { "wrong magic", wrongMagic },
        { "zero length", zeroLength },
        { "negative length", negativeLength },
        { "truncated", truncated },
        { "not xml", frame ("this is not xml") },
        { "wrong root", frame (goodText.replace ("<Tovren>", "<Other>").replace ("</Tovren>", "</Other>")) },
        { "newer major version", frame (goodText.replace ("VERSION=\"1.3.0\"", "VERSION=\"2.0.0\"")) },
        { "no App_State", frame (goodText.replace ("App_State", "Other_State")) },
        { "a node property given twice", frame (goodText.replace ("NumberOfNotches=\"7\"", "NumberOfNotches=\"7\" NumberOfNotches=\"\"")) },
        { "invalid utf-8", frame (juce::String ("<?xml version=\"1.0\"?> <Tovren") + juce::String::charToString (0xd800)) },
    };

    // Nothing is reset between the cases, since none of them should change anything. If one does
    // get through, the cases after it fail too, so the first failure is the one to look at.
    for (const auto& [name, block] : cases)
    {
        SCOPED_TRACE (name);
        restore (block);
        expectState (0.75f, 3, 0.5);
    }

    restore (nullptr, 0);
    expectState (0.75f, 3, 0.5);
}

// Unlike a zero or negative length, one that is too large is tolerated: the reader takes what is
// there, and the state loads in full.
TEST_F (QVXHostStateTest, LengthBeyondTheDataIsCutToTheData)
{
    setState (0.25f, 7, 2.0);
    auto block = save();
    setState (0.75f, 3, 0.5);

    // 1 << 30 is 1073741824, far beyond the block yet still positive as a signed 32-bit integer,
    // so this does not turn into the negative-length case. The copy overwrites bytes 4 to 7.
    const juce::uint32 tooLong = 1u << 30;
    block.copyFrom (&tooLong, 4, 4);
    restore (block);

    expectState (0.25f, 7, 2.0);
}

TEST_F (QVXHostStateTest, PresetRecordDefaultsAndFileNameFallback)
{
    // Builds a minimal state that is still accepted: App_State has to be present but may be empty.
    // Only the preset record differs from call to call.
    const auto text = [] (const juce::String& presetMeta)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <Tovren><Meta UUID=\"x\" PRODUCT_ID=\"tovren\" VERSION=\"1.3.0\"/>"
               "<App_State/><sessioninfo GLOBAL_BPM_SCALAR=\"4.0\"/>" + presetMeta + "</Tovren>";
    };

    // A record without attributes gives the four defaults: no file, "Default", "User" and "NA".
    restore (frame (text ("<session_preset_meta/>")));
    EXPECT_EQ (presetInfo().file, juce::File());
    EXPECT_EQ (presetInfo().name, "Default");
    EXPECT_EQ (presetInfo().pack, "User");
    EXPECT_EQ (presetInfo().uid, "NA");
    // The session element's name differs in case only: accepted.
    EXPECT_EQ ((double) processor->getSessionInfo()->tree.getProperty (bpmScalar), 4.0);

    // With an empty preset_file_name the name comes from the path, so Lush.xml gives "Lush". The
    // element is in capitals here, which shows that its case does not matter either.
    const auto lush = supportFolder->getRoot().getChildFile ("Lush.xml");
    ASSERT_TRUE (lush.replaceWithText ("<Tovren/>"));
    restore (frame (text ("<SESSION_PRESET_META preset_file_path=\"" + lush.getFullPathName()
                          + "\" preset_file_name=\"\" preset_file_pack=\"Factory\" preset_file_uid=\"u-1\"/>")));
    EXPECT_EQ (presetInfo().file, lush);
    EXPECT_EQ (presetInfo().name, "Lush");
    EXPECT_EQ (presetInfo().pack, "Factory");
    EXPECT_EQ (presetInfo().uid, "u-1");

    // Attribute names must match exactly.
    restore (frame (text ("<session_preset_meta PRESET_FILE_NAME=\"Loud\"/>")));
    // The misspelt attribute is ignored, and the name falls back to "Default" instead of staying
    // "Lush": each restore sets the record anew and keeps nothing of the one before.
    EXPECT_EQ (presetInfo().name, "Default");
}

TEST_F (QVXHostStateTest, RestoredOversamplingTakesEffectBeforeTheNextBlock)
{
    // The processor has to be prepared and playing first, as the test is about a load that changes
    // the rate of a running graph.
    processor->prepareToPlay (48000.0, 256);
    auto block = makeNoise (256);
    hostBlock (*processor, block);

    // The setting is a power of two and not the factor: 0 means 1x and 2 means 4x. At 48000 Hz the
    // saved state therefore asks for a graph rate of 192000 Hz.
    setSetting (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, 2);
    const auto saved = save();
    setSetting (QVXProcessorSettings::OVERSAMPLE_FACTOR_PROPERTY, 0);
    ASSERT_EQ (processor->getOversamplingFactor(), 1);

    restore (saved);
    // Checked before any block is processed, so the load itself must have switched the factor; it
    // may not wait for the audio thread to do it.
    EXPECT_EQ (processor->getOversamplingFactor(), 4);
    EXPECT_EQ (processor->getGraphSampleRate(), 192000.0);

    processor->fadeIn();
    hostBlock (*processor, block);
    // After one block the change must no longer be marked as pending.
    EXPECT_FALSE (processor->getProcessorSettings()->oversamplingChanged.load());

    // The graph, re-prepared while the load held its rebuilds back, is built when the load ends:
    // the effect sounds again once the fade-in and the latency have passed.
    const auto output = render (*processor, makeNoise (48000), { 256 });
    // One second is rendered and only its second half measured, samples 24000 to 47999. That
    // leaves half a second for the fade-in and the latency, so a graph that was never rebuilt
    // shows up as silence.
    EXPECT_GT (output.getRMSLevel (0, 24000, 24000), 0.05f);
}

// The text is well formed, with 100000 elements inside one another, so its syntax gives no ground
// for refusal. A parser that calls itself for every level could run out of stack here; the test
// has to come back at all, and then find the state untouched.
TEST_F (QVXHostStateTest, DeeplyNestedStateIsRefusedBeforeParsing)
{
    setState (0.75f, 3, 0.5);
    juce::String nested ("<?xml version=\"1.0\"?> <Tovren>");
    nested << juce::String::repeatedString ("<a>", 100000) << juce::String::repeatedString ("</a>", 100000) << "</Tovren>";
    restore (frame (nested));
    expectState (0.75f, 3, 0.5);
}

TEST_F (QVXHostStateTest, TextsCutOffInsideAnyConstructAreRefusedAsPresetsAndAsStates)
{
    setState (0.25f, 7, 2.0);
    const auto good = save();
    const auto goodText = juce::String::fromUTF8 (static_cast<const char*> (good.getData()) + 8, (int) good.getSize() - 9);
    setState (0.75f, 3, 0.5);
    // Compares whole saves and not just the three probe values, so a change anywhere in the saved
    // state is noticed.
    const auto before = save();

    // A real state up to inside its Global_Properties section, then the construct, cut off by the end.
    // Every text ends exactly there: a reader that steps past the end runs off the buffer.
    const auto inside = goodText.upToFirstOccurrenceOf ("<Global_Properties", true, false) + ">";
    // The trailing white space goes first, so that dropping one character really removes the
    // closing bracket of the root's end tag.
    const auto whole = goodText.trimEnd();
    const std::pair<const char*, juce::String> cases[] = {
        { "hexadecimal reference in text", inside + "&#x1" },
        { "hexadecimal reference in text, one digit short of its end", inside + "&#x4" },
        { "hexadecimal reference in text, no digit", inside + "&#x" },
        { "decimal reference in text", inside + "&#12" },
        { "named reference in text", inside + "&am" },
        { "character data", inside + "some text" },
        { "hexadecimal reference in an attribute value", inside + "<X a=\"&#x4" },
        { "decimal reference in an attribute value", inside + "<X a=\"&#6" },
        { "named reference in an attribute value", inside + "<X a=\"&quo" },
        { "attribute value", inside + "<X a=\"abc" },
        { "attribute after its equals sign", inside + "<X a=" },
        { "attribute name", inside + "<X ab" },
        { "element name", inside + "<Xy" },
        { "start tag after an attribute", inside + "<X a=\"1\" " },
        { "empty-element tag", inside + "<X a=\"1\"/" },
        { "end tag", inside + "<X></" },
        { "end tag name", inside + "<X></X" },
        { "comment", inside + "<!-- a note -" },
        { "CDATA section", inside + "<![CDATA[abc]]" },
        { "root element's end tag", whole.dropLastCharacters (1) },
        { "comment after the root", whole + "<!-- trailing -" },
        { "declaration", "<?xml version=\"1.0\" encoding=\"UTF-8\"?" },
        { "instruction before the root", "<?xml version=\"1.0\"?><?style x" },
        { "comment before the root", "<?xml version=\"1.0\"?><!-- saved" },
        { "document type declaration", "<?xml version=\"1.0\"?><!DOCTYPE Tovren [<!ENTITY a \"&#x4" },
    };

    auto* presets = processor->getPresetManagerInterface();
    auto* issues = processor->getActionableIssueManager();
    ASSERT_NE (presets, nullptr);
    const auto presetFile = supportFolder->getRoot().getChildFile ("cut.xml");

    for (const auto& [name, text] : cases)
    {
        SCOPED_TRACE (name);

        // As a host state: ignored without a notice.
        const auto block = frame (text);
        // Holds exactly as many bytes as the frame, so a read past the end leaves the allocation,
        // where a memory checker can catch it.
        juce::HeapBlock<char> exact (block.getSize());
        std::memcpy (exact.get(), block.getData(), block.getSize());
        restore (exact.get(), (int) block.getSize());
        EXPECT_EQ (save(), before);

        // As a preset file: refused with the damaged-file notice, nothing loaded.
        ASSERT_TRUE (presetFile.replaceWithText (text, false, false, nullptr));
        // The file was written without a byte-order mark and with its line ends left alone, so it
        // ends at the very character where the text was cut.
        QVXTestMessageThread::get().run ([&] { presets->getPresetActions()->loadDiskBasedPresetFile (presetFile, "User"); });
        ASSERT_TRUE (QVXTestMessageThread::get().flush());
        EXPECT_EQ (save(), before);

        QVXTestMessageThread::get().run ([&]
        {
            const auto notices = issues->getAllIssues();
            // One notice in all also shows that the host state tried just before raised none,
            // since that would still be in the list. The assertion leaves only this lambda, but it
            // does keep front() from being called on an empty list.
            ASSERT_EQ (notices.size(), 1u);
            EXPECT_EQ (notices.front()->getMessageToUser() + " | " + notices.front()->getSubMessageToUser(),
                       "Error loading preset | \"cut.xml\" is either corrupted or unknown file format.");
            // Removed so that the next case starts with an empty list; otherwise its count would
            // be two.
            issues->popActionableIssue (notices.front());
        });
    }
}

TEST_F (QVXHostStateTest, Utf16StatesAndPresetsKeepCharactersBeyondU_FFFFAndTheStateSavedAfterThemRestores)
{
    // A name the node keeps, with a character that UTF-16 writes as a surrogate pair.
    const auto moon = juce::String::charToString (0x1f319);
    const auto name = "Night " + moon + " Sweep";
    setState (0.25f, 7, 2.0);
    QVXTestMessageThread::get().run ([&] { nodeTree().setProperty ("SubPresetName", name, nullptr); });
    const auto block = save();

    // The product writes the character as a reference; another writer may write it as it is.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9)
                          .replace ("&#127769;", moon);
    // Makes sure that the reference was found and replaced: 127769 is 0x1f319 in decimal. If the
    // writer put it differently, the text would hold no such character and the surrogate pairs
    // would go untested.
    ASSERT_TRUE (text.contains (name));

    auto* presets = processor->getPresetManagerInterface();
    ASSERT_NE (presets, nullptr);
    const auto presetFile = supportFolder->getRoot().getChildFile ("Night.xml");

    struct Case { const char* name; bool bigEndian; bool asPreset; };
    for (const auto& c : { Case { "little-endian host state", false, false }, Case { "big-endian host state", true, false },
                           Case { "little-endian preset file", false, true }, Case { "big-endian preset file", true, true } })
    {
        SCOPED_TRACE (c.name);
        // Moves the values and the name away before each case, so that a load left over from the
        // previous one cannot make this one pass.
        setState (0.75f, 3, 0.5);
        QVXTestMessageThread::get().run ([&] { nodeTree().setProperty ("SubPresetName", "Other", nullptr); });

        // The text still declares UTF-8 in its first line while its bytes are UTF-16, so the
        // reader has to go by the byte-order mark and not by the declaration.
        const auto bytes = utf16 (text, c.bigEndian);
        // A preset file holds the bare bytes; a host state needs the frame around them, with the
        // length counted in UTF-16 bytes.
        if (c.asPreset)
        {
            ASSERT_TRUE (presetFile.replaceWithData (bytes.getData(), bytes.getSize()));
            QVXTestMessageThread::get().run ([&] { presets->getPresetActions()->loadDiskBasedPresetFile (presetFile, "User"); });
            ASSERT_TRUE (QVXTestMessageThread::get().flush());
        }
        else
        {
            restore (frame (bytes.getData(), bytes.getSize()));
        }

        expectState (0.25f, 7, c.asPreset ? 0.5 : 2.0);   // a preset leaves the session's tempo scaling alone
        EXPECT_EQ (nodeTree()["SubPresetName"].toString(), name);

        // What the host saves next restores in a new instance, which then saves the same bytes.
        const auto savedAfter = save();
        auto reopened = makeProcessor();
        QVXTestMessageThread::get().run ([&] { reopened->setStateInformation (savedAfter.getData(), (int) savedAfter.getSize()); });
        juce::MemoryBlock savedByReopened;
        QVXTestMessageThread::get().run ([&]
        {
            EXPECT_EQ (reopened->getAudioGraphManagerInterface()->getNodeProcessor (3)->getPropertyTree()["SubPresetName"].toString(), name);
            reopened->getStateInformation (savedByReopened);
        });
        // Equal bytes can be expected after a single restore because this state was saved after a
        // load, and so is normalised already.
        EXPECT_EQ (savedByReopened, savedAfter);
        destroyOnMessageThread (reopened);
    }
}

TEST_F (QVXHostStateTest, SubPresetSayingBypassedLeavesANewInstancePlayingThroughASaveAndRestore)
{
    // The product's writer leaves "Bypassed" out; a file edited by hand, or from elsewhere, may carry it.
    auto* subPresets = processor->getPresetManagerInterface()->getSubPresetActions();
    ASSERT_NE (subPresets, nullptr);
    const auto file = QVXFolderManager::getUserSubPresetsFolder ("Tovren").getChildFile ("Hand Edited.xml");
    QVXTestMessageThread::get().run ([&]
    {
        auto text = QVXPresetFileWriter::makeSubPresetText (subPresets->getStandardSubPreset (3, "Hand Edited"));
        // The attribute must not be there yet: added a second time it would make the element
        // invalid, and the file would be refused instead of loaded with its bypass flag.
        ASSERT_FALSE (text.contains ("Bypassed"));
        text = text.replace ("<Node_Properties ", "<Node_Properties Bypassed=\"1\" ");
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (file.replaceWithText (text));
    });

    // Looks at the node's own flag and at the graph's answer, since a bypass could show in one and
    // not in the other.
    const auto expectPlaying = [] (TovrenAudioProcessor& instance)
    {
        QVXTestMessageThread::get().run ([&]
        {
            auto* graph = instance.getAudioGraphManagerInterface();
            EXPECT_FALSE (graph->getNodeProcessor (3)->bypassed.load());
            EXPECT_FALSE (graph->getNodeBypassed (3));
        });
    };

    QVXTestMessageThread::get().run ([&]
    {
        subPresets->loadSubPreset (file, subPresets->getStandardSubPresetLoadFunction (3), "Hand Edited", true);
        // Shows that the file was really loaded. Without this a refused file would pass too, as a
        // new instance is not bypassed anyway.
        EXPECT_EQ (nodeTree()["SubPresetName"].toString(), "Hand Edited");
    });
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    expectPlaying (*processor);

    // The second half makes sure that the flag did not slip into the project's state, where it
    // would only take effect on reopening.
    const auto saved = save();
    auto reopened = makeProcessor();
    QVXTestMessageThread::get().run ([&] { reopened->setStateInformation (saved.getData(), (int) saved.getSize()); });
    expectPlaying (*reopened);
    destroyOnMessageThread (reopened);
}

TEST_F (QVXHostStateTest, ARefusedOrFailedSubPresetSaveLeavesTheProjectNamingThePresetLoadedBefore)
{
    const auto user = QVXFolderManager::getUserSubPresetsFolder ("Tovren");
    ASSERT_TRUE (user.createDirectory().wasOk());

    // Declared outside the lambdas because it serves every name in the loop. It is made, used and
    // destroyed on the message thread.
    std::unique_ptr<QVXTopBarSaveButton> button;
    QVXTestMessageThread::get().run ([&]
    {
        nodeTree().setProperty ("SubPresetName", "Before", nullptr);
        button = std::make_unique<QVXTopBarSaveButton> (processor.get());
        button->setSubPresetMode (true);
        button->setNodeId (3);
        button->setSubPresetGroupName ("Tovren");
    });

    // Bad characters, a blank name, a trailing dot and two names that are too long: 252 letters
    // reach 256 bytes once ".xml" is added, one more than the usual limit of 255, and 70 moons
    // take 280 bytes although they are only 70 characters. The last name is fine, and there the
    // writing fails.
    const juce::String refused[] { "My:Preset?.xml", " .xml", "Pad.", juce::String::repeatedString ("n", 252),
                                   juce::String::repeatedString (juce::String::charToString (0x1f319), 70) + ".xml",
                                   "Disk Full.xml" };

    for (const auto& name : refused)
    {
        SCOPED_TRACE (name.substring (0, 20));
        QVXTestMessageThread::get().run ([&]
        {
            // Cleared for every name, as the button is shared and a failing writer would otherwise
            // stay in place for the names that follow.
            button->writeFileForTesting = nullptr;
            if (name.startsWith ("Disk Full"))
                button->writeFileForTesting = [] (const juce::File&, const juce::String&) { return false; };
            button->saveToChosenFile (juce::File (user.getFullPathName() + "/" + name));
            EXPECT_EQ (nodeTree()["SubPresetName"].toString(), "Before");
        });

        // Counts files and folders alike, so a partly written or temporary file left behind fails
        // as well. It relies on the folder being empty when the test starts.
        EXPECT_EQ (user.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);

        // The name in memory was checked above; this follows it through a save and into a new
        // instance, as a reopened project would.
        const auto saved = save();
        auto reopened = makeProcessor();
        QVXTestMessageThread::get().run ([&]
        {
            reopened->setStateInformation (saved.getData(), (int) saved.getSize());
            EXPECT_EQ (reopened->getAudioGraphManagerInterface()->getNodeProcessor (3)->getPropertyTree()["SubPresetName"].toString(), "Before");
        });
        destroyOnMessageThread (reopened);
    }

    // Has to happen before the fixture lets go of the processor, to which the button was given a
    // plain pointer.
    QVXTestMessageThread::get().run ([&] { button.reset(); });
}

TEST_F (QVXHostStateTest, AStateOfANewerMajorVersionIsRefusedAndHandedBackUntilTheInstanceChanges)
{
    // The project of a newer version: Dry/Wet at 0.23. This instance is elsewhere.
    setState (0.23f, 7, 2.0);
    const auto newerText = textOf (save()).replace ("VERSION=\"1.3.0\"", "VERSION=\"2.0.0\"");
    // Without the replaced version the state would simply load, and the failures further down
    // would point at the wrong cause.
    ASSERT_TRUE (newerText.contains ("VERSION=\"2.0.0\""));
    const auto newer = frame (newerText);
    setState (0.75f, 3, 0.5);

    // Checks the full wording and takes the notice away, so each refusal can be counted from an
    // empty list.
    const auto expectRefusedAsNewer = [] (TovrenAudioProcessor& instance)
    {
        QVXTestMessageThread::get().run ([&]
        {
            auto* issues = instance.getActionableIssueManager();
            const auto notices = issues->getAllIssues();
            ASSERT_EQ (notices.size(), 1u);
            // The project's saved state, not a preset, and kept.
            EXPECT_EQ (notices.front()->getMessageToUser() + " | " + notices.front()->getSubMessageToUser() + " | "
                           + notices.front()->getPromptToUser(),
                       "Update required | The state this project saved for Tovren requires Tovren v2 or later to load."
                       " The project keeps it until you change something here. | Please update and try again.");
            issues->popActionableIssue (notices.front());
        });
    };

    restore (newer);
    expectState (0.75f, 3, 0.5);
    expectRefusedAsNewer (*processor);

    // Neither blocks nor a host telling every parameter its own value (as VST3 hosts do after a
    // restore) change the instance.
    processor->prepareToPlay (48000.0, 256);
    auto block = makeNoise (256);
    // Eight blocks of 256 samples, 2048 in all, so that the audio path runs several times while
    // the newer state is being kept.
    for (int i = 0; i < 8; ++i)
        hostBlock (*processor, block);
    for (auto* parameter : processor->getParameters())
        parameter->setValueNotifyingHost (parameter->getValue());
    // Nor the analytics session that playing opens (at its next poll, whenever that comes), which
    // marks the project's session as no longer new, nor the editor's controls asking the session
    // whether their property or parameter is locked (for nodes with and without locks).
    QVXTestMessageThread::get().run ([&]
    {
        // Called directly, so the test does not depend on when the poll would come round.
        auto* session = processor->getSessionInfo();
        session->clearNewSessionFlag();
        for (const auto node : { 3, 0, -1 })
            EXPECT_FALSE (session->isPropertyLocked (node, "PhaserMode"));
        EXPECT_FALSE (session->isParameterLocked ("QVXTovrenNode_Main_DryWet"));
    });

    // The host saves the project: what the newer version wrote, byte for byte, however often.
    const auto saved = save();
    EXPECT_EQ (saved, newer);
    // A second save must give the same bytes: handing the kept state back does not use it up.
    EXPECT_EQ (save(), newer);

    // Reopened in a new instance: refused the same way, and still the newer version's project.
    auto reopened = makeProcessor();
    const auto restoreInto = [] (TovrenAudioProcessor& instance, const juce::MemoryBlock& bytes)
    {
        QVXTestMessageThread::get().run ([&] { instance.setStateInformation (bytes.getData(), (int) bytes.getSize()); });
    };
    const auto saveFrom = [] (TovrenAudioProcessor& instance)
    {
        juce::MemoryBlock bytes;
        QVXTestMessageThread::get().run ([&] { instance.getStateInformation (bytes); });
        return bytes;
    };
    auto* dryWet = reopened->getParameters()[2];
    const auto defaultDryWet = dryWet->getValue();
    // The new instance must start clearly away from 0.23; otherwise the check that the refused
    // state left Dry/Wet alone would prove nothing.
    ASSERT_GT (std::abs (defaultDryWet - 0.23f), 0.01f);
    restoreInto (*reopened, saved);
    EXPECT_EQ (dryWet->getValue(), defaultDryWet);
    expectRefusedAsNewer (*reopened);
    const auto savedAgain = saveFrom (*reopened);
    EXPECT_EQ (savedAgain, newer);

    // What it carries is the project's: read as this version's, it holds Dry/Wet 0.23.
    restoreInto (*reopened, frame (textOf (savedAgain).replace ("VERSION=\"2.0.0\"", "VERSION=\"1.3.0\"")));
    // With the version put back the same bytes load, which shows that the kept state was carried
    // whole and refused for its version alone.
    EXPECT_NEAR (dryWet->getValue(), 0.23f, 1.0e-6f);
    restoreInto (*reopened, savedAgain);
    expectRefusedAsNewer (*reopened);

    // Host automation on the host's own thread changes the instance: from then on its own state.
    std::thread ([dryWet] { dryWet->setValueNotifyingHost (0.5f); }).join();
    const auto own = textOf (saveFrom (*reopened));
    EXPECT_TRUE (own.contains ("VERSION=\"1.3.0\"")) << own.substring (0, 200);
    EXPECT_NE (saveFrom (*reopened), newer);
    destroyOnMessageThread (reopened);
}

// Runs one sequence for each kind of change: prepare, restore the newer state, confirm that it is
// being kept, make the change, and check that the next save is this version's own.
TEST_F (QVXHostStateTest, AKeptNewerStateGivesWayToEveryChangeOfTheInstanceAndToAnotherState)
{
    setState (0.23f, 7, 2.0);
    const auto newer = frame (textOf (save()).replace ("VERSION=\"1.3.0\"", "VERSION=\"2.0.0\""));
    setState (0.75f, 3, 0.5);
    const auto own = save();

    // A preset and a sub-preset loaded already, loaded again: the saved state stays as it was, yet
    // the user chose them, and they are what the project must keep.
    const auto presetFile = supportFolder->getRoot().getChildFile ("Same.xml");
    ASSERT_TRUE (presetFile.replaceWithText (textOf (own)));
    auto* presets = processor->getPresetManagerInterface();
    auto* subPresets = presets->getSubPresetActions();
    const auto subPresetFile = QVXFolderManager::getUserSubPresetsFolder ("Tovren").getChildFile ("Same.xml");
    QVXTestMessageThread::get().run ([&]
    {
        ASSERT_TRUE (subPresetFile.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (subPresetFile.replaceWithText (QVXPresetFileWriter::makeSubPresetText (subPresets->getStandardSubPreset (3, "Same"))));
    });

    // Used both as preparation and as the change itself. The second load therefore alters no saved
    // value, and a check that only compared states before and after would miss it.
    const auto loadPreset = [&] { QVXTestMessageThread::get().run ([&] { presets->getPresetActions()->loadDiskBasedPresetFile (presetFile, "User"); }); };
    const auto loadSubPreset = [&]
    {
        QVXTestMessageThread::get().run ([&]
        {
            subPresets->loadSubPreset (subPresetFile, subPresets->getStandardSubPresetLoadFunction (3), "Same", true);
        });
    };

    // Another state the host gives, refused too (it has no App_State): the instance then saves its
    // own state, as it was before the kept one came.
    const auto withoutAppState = frame (textOf (own).replace ("App_State", "Other_State"));

    // The flag marks the one case in which the result must equal the state saved just before the
    // newer one came; the others only have to stop giving the newer state back.
    struct Change { const char* name; std::function<void()> before, make; bool savesOwnState = false; };
    const auto nothing = [] {};
    const Change changes[] = {
        { "host automation on the host's thread", nothing,
          [&] { std::thread ([&] { processor->getParameters()[2]->setValueNotifyingHost (0.5f); }).join(); } },
        { "a node setting", nothing, [&] { QVXTestMessageThread::get().run ([&] { nodeTree().setProperty (notches, 9, nullptr); }); } },
        { "the session's tempo scaling", nothing,
          [&] { QVXTestMessageThread::get().run ([&] { processor->getSessionInfo()->tree.setProperty (bpmScalar, 4.0, nullptr); }); } },
        { "a preset load", loadPreset, loadPreset },
        { "a sub-preset load", loadSubPreset, loadSubPreset },
        { "another state from the host", nothing, [&] { restore (own); } },
        { "another state from the host, refused too", nothing, [&] { restore (withoutAppState); }, true },
    };

    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.name);
        change.before();
        ASSERT_TRUE (QVXTestMessageThread::get().flush());
        // Taken anew in each round, because the loads in earlier rounds may have normalised values
        // or changed the preset record since the first save.
        const auto ownBefore = save();
        restore (newer);
        ASSERT_TRUE (QVXTestMessageThread::get().flush());
        // Confirms the starting point: if the newer state were not being kept here, the checks
        // after the change would pass without testing anything.
        ASSERT_EQ (save(), newer);

        change.make();
        ASSERT_TRUE (QVXTestMessageThread::get().flush());
        const auto saved = save();
        EXPECT_NE (saved, newer);
        EXPECT_TRUE (textOf (saved).contains ("VERSION=\"1.3.0\""));
        if (change.savesOwnState)
        {
            EXPECT_EQ (textOf (saved), textOf (ownBefore));
        }

        QVXTestMessageThread::get().run ([&]
        {
            auto* issues = processor->getActionableIssueManager();
            for (const auto& notice : issues->getAllIssues())
                issues->popActionableIssue (notice);
        });
        // Back to 0.75, 3 and 0.5, so that the 0.5, 9 and 4.0 set by the direct changes differ
        // from what is there.
        setState (0.75f, 3, 0.5);
    }
}

TEST_F (QVXHostStateTest, AStateWithoutAppStateIsRefusedWithANoticeAboutTheProjectThatOpensNothing)
{
    juce::StringArray opened;
    std::mutex openedLock;
    // Records every command in place of running it and reports success. The lambda refers to the
    // list and the lock of this test, so it must be taken out again before they go. The lock
    // allows for a call from another thread.
    QVXPlatform::setExternalOpener ([&] (const juce::StringArray& command)
    {
        const std::lock_guard<std::mutex> lock (openedLock);
        opened.add (command.joinIntoString (" "));
        return true;
    });

    setState (0.25f, 7, 2.0);
    const auto damaged = frame (textOf (save()).replace ("App_State", "Other_State"));
    setState (0.75f, 3, 0.5);
    const auto own = save();

    restore (damaged);
    expectState (0.75f, 3, 0.5);
    EXPECT_EQ (save(), own);   // unreadable by any version: not kept

    QVXTestMessageThread::get().run ([&]
    {
        auto* issues = processor->getActionableIssueManager();
        const auto notices = issues->getAllIssues();
        ASSERT_EQ (notices.size(), 1u);
        const auto& notice = *notices.front();
        const auto words = notice.getMessageToUser() + " " + notice.getSubMessageToUser() + " " + notice.getPromptToUser();
        // The words "preset" and "file" would mislead here, as the user opened a project; all
        // three parts of the notice are searched together.
        EXPECT_FALSE (words.containsIgnoreCase ("preset")) << words;
        EXPECT_FALSE (words.containsIgnoreCase ("file")) << words;
        EXPECT_TRUE (words.containsIgnoreCase ("project")) << words;
        for (const auto& button : notice.getButtonDescriptions())
        {
            EXPECT_FALSE (button.label.containsIgnoreCase ("yes") || button.label.containsIgnoreCase ("reveal")) << button.label;
            // Every button is actually pressed, so the check at the end covers what the buttons do
            // and not only what they are called.
            button.action();
        }
        issues->popActionableIssue (notices.front());
    });
    // Lets work that the buttons may have queued run while the recorder is still in place; after
    // the next line it would no longer be caught.
    ASSERT_TRUE (QVXTestMessageThread::get().flush());
    QVXPlatform::setExternalOpener ({});

    const std::lock_guard<std::mutex> lock (openedLock);
    EXPECT_TRUE (opened.isEmpty()) << opened.joinIntoString (" | ");
}
