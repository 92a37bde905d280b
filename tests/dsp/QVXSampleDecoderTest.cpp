/*
 * Holds the readers behind the format manager to outside references: damaged or hostile files must
 * be refused with a telling reason or load at a stated size, and intact files must decode sample
 * for sample as the library's readers do, MP3 within a rounding tolerance. Test files are built in
 * memory, by the library's writers, by sox, or field by field where no writer would produce them,
 * then optionally cut, patched or joined. They go to a loader through a temporary folder, or
 * straight to a reader as a memory stream. The last tests cover streams whose length only decoding
 * tells, on both sides of the cap on sample values. The sox tests need that program installed and
 * fail without it.
 */
#include "framework/dsp/QVXInMemorySample.h"
#include "framework/dsp/QVXSafeAudioFormat.h"
#include "framework/processor/QVXGlobalFormatManager.h"

#include "tests/dsp/QVXDamagedSampleFiles.h"
#include "tests/dsp/QVXSampleTestFiles.h"
#include "tests/support/QVXTestSignals.h"

#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <cmath>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

using namespace QVXDamagedSampleFiles;
using namespace QVXSampleTestFiles;

namespace
{
/** Channel c holds a sine of 200 (c + 1) Hz at amplitude 0.5, plus a little noise so every bit of the
    lower-resolution formats is exercised. */
juce::AudioBuffer<float> makeTone (int channels, int frames, double rate)
{
    // The generator's seed is fixed, so every call with the same arguments gives the same audio.
    // The noise stays within 0.005 either way, so peaks reach about 0.505 and no integer format
    // clips.
    juce::AudioBuffer<float> audio (channels, frames);
    juce::Random random (7);

    // Each channel has its own frequency, so a reader that swapped or repeated channels would give
    // other samples.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < frames; ++i)
            audio.setSample (c, i, 0.5f * static_cast<float> (std::sin (2.0 * M_PI * 200.0 * (c + 1) * i / rate))
                                       + 0.01f * (random.nextFloat() - 0.5f));
    return audio;
}

/** A file written by the library's own writer of the format. */
juce::MemoryBlock writeWith (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate, int bits,
                             int quality = 0)
{
    juce::MemoryBlock block;
    // The writer takes ownership of the stream only when it is created, so the stream is a bare
    // pointer until then and has to be deleted by hand on the failure path below.
    auto* stream = new juce::MemoryOutputStream (block, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        stream, rate, static_cast<unsigned int> (audio.getNumChannels()), bits, {}, quality));

    if (writer == nullptr)
    {
        delete stream;
        ADD_FAILURE() << format.getFormatName() << " has no writer for " << bits << " bits";
        return {};
    }

    writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    // Destroying the writer completes the headers and flushes the stream into block. Left to the
    // end of the scope, that would happen only after the return value had been formed.
    writer.reset();
    return block;
}

/** Every sample of a reader as float, read as the product reads a sample. */
juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    // The buffer is sized by what the reader claims, so this suits only readers whose length fits
    // an int and a reasonable amount of memory.
    juce::AudioBuffer<float> audio (static_cast<int> (reader.numChannels), static_cast<int> (reader.lengthInSamples));
    reader.read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}

std::unique_ptr<juce::AudioFormatReader> openWith (juce::AudioFormat& format, const juce::MemoryBlock& bytes)
{
    // The stream keeps its own copy of the bytes, so the reader may outlive the block passed in,
    // as it does for the local block in openReference. The last argument has the stream deleted
    // when no reader can be made, in which case the result is null.
    return std::unique_ptr<juce::AudioFormatReader> (
        format.createReaderFor (new juce::MemoryInputStream (bytes, true), true));
}

// The pointer returned still belongs to the manager, so it must not be deleted or used after the
// manager is gone. It is null when no registered format has that exact name.
juce::AudioFormat* formatNamed (juce::AudioFormatManager& manager, const juce::String& name)
{
    for (int i = 0; i < manager.getNumKnownFormats(); ++i)
        if (manager.getKnownFormat (i)->getFormatName() == name)
            return manager.getKnownFormat (i);

    return nullptr;
}

/** Runs a command to completion: true when it exits 0, else false with a failure naming it and its output. */
bool run (const juce::StringArray& command)
{
    juce::ChildProcess process;

    // Both output streams are captured, since the error text that explains a failed command may
    // arrive on either.
    if (! process.start (command, juce::ChildProcess::wantStdErr | juce::ChildProcess::wantStdOut))
    {
        ADD_FAILURE() << "cannot start " << command[0] << " (scripts/install-deps.sh installs it)";
        return false;
    }

    // Reading comes before waiting: it drains the pipe until the process closes it. A command with
    // more output than the pipe holds would otherwise block on writing while the test waited for
    // it to finish. The 60 seconds below therefore start only once the output has ended.
    const auto output = process.readAllProcessOutput();

    if (! process.waitForProcessToFinish (60000) || process.getExitCode() != 0)
    {
        ADD_FAILURE() << command.joinIntoString (" ") << " failed: " << output;
        return false;
    }

    return true;
}

/** The library reader's samples for a file of the format. The library's FLAC reader shifts negative
    samples left, which the sanitizer build stops at; FLAC being lossless, its reference is the library's
    WAV reader on the same samples, decoded by sox at the same bit depth. */
std::unique_ptr<juce::AudioFormatReader> openReference (juce::AudioFormat& library, const juce::MemoryBlock& bytes,
                                                        const TemporaryFolder& folder)
{
    if (dynamic_cast<juce::FlacAudioFormat*> (&library) == nullptr)
        return openWith (library, bytes);

    // sox works on files, so the bytes have to go through the folder. The names are the same on
    // every call, which is fine because the decoded WAV is held in memory before this function
    // returns.
    const auto flac = folder.write ("reference.flac", bytes);
    const auto wav = folder.folder.getChildFile ("reference.wav");
    juce::MemoryBlock decoded;

    // The -D option turns dither off; with it on, sox could add noise and the WAV would no longer
    // hold exactly the FLAC's samples. When sox fails, run has already recorded why, and the null
    // result makes the caller's assertion fail.
    if (! run ({ "sox", "-D", flac.getFullPathName(), wav.getFullPathName() }) || ! wav.loadFileAsData (decoded))
        return {};

    // The format object lives only to the end of this statement, while the reader returned goes on
    // without it and with its own copy of the bytes.
    return openWith (*std::make_unique<juce::WavAudioFormat>(), decoded);
}

/** The product's formats beside the library's own, which are the reference they are held to. */
struct LibraryComparison
{
    /** The product's format of the library format's name reads the bytes as the library's reader does:
        the same layout and every sample. */
    void expectReadsAsLibrary (juce::AudioFormat& libraryFormat, const juce::MemoryBlock& bytes)
    {
        // The two formats are paired by name alone, so the product's format has to report the same
        // name as the library's.
        auto* product = formatNamed (manager, libraryFormat.getFormatName());
        ASSERT_NE (product, nullptr);

        const auto expected = openReference (libraryFormat, bytes, folder);
        const auto actual = openWith (*product, bytes);
        // Both readers are checked before anything is read through them. A failed assertion leaves
        // only this method, so a caller that loops over cases goes on to the next one.
        ASSERT_NE (expected, nullptr);
        ASSERT_NE (actual, nullptr);
        EXPECT_EQ (actual->sampleRate, expected->sampleRate);
        EXPECT_EQ (actual->numChannels, expected->numChannels);
        EXPECT_EQ (actual->lengthInSamples, expected->lengthInSamples);
        EXPECT_EQ (actual->bitsPerSample, expected->bitsPerSample);
        // Compared with the format's name and not with the reference reader's, because for FLAC
        // the reference is a WAV reader and reports a different name.
        EXPECT_EQ (actual->getFormatName(), libraryFormat.getFormatName());
        // Equality also holds for lossy Ogg Vorbis, since both readers decode the same bytes;
        // nothing here is compared with the audio that went into the encoder.
        EXPECT_TRUE (qvxSameSamples (readAll (*actual), readAll (*expected)));
    }

    TemporaryFolder folder;
    QVXGlobalFormatManager manager;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
};

//==================================================================================================
/** The first Ogg page of a file, with its checksum set again after a change to its body. */
struct OggFirstPage
{
    // The page points straight into the block's memory, so edits through it change the file
    // itself. The block must stay alive and must not be resized while this object is in use.
    explicit OggFirstPage (juce::MemoryBlock& file)
    {
        auto* bytes = static_cast<unsigned char*> (file.getData());
        page.header = bytes;
        // An Ogg page header is 27 fixed bytes followed by a table of segment lengths, whose size
        // is byte 26. The 30-byte Vorbis identification packet needs one segment, so the header is
        // 28 bytes and the whole first page 58, a figure that the cuts and patches below rely on.
        page.header_len = 27 + bytes[26];
        page.body = bytes + page.header_len;
        page.body_len = 0;

        // The body has no length field of its own; its size is the sum of the segment lengths,
        // which start at byte 27.
        for (int i = 0; i < bytes[26]; ++i)
            page.body_len += bytes[27 + i];
    }

    // libogg computes the checksum over header and body and stores it in the header in place. It
    // must be called after the last edit, or a reader drops the page for its checksum before it
    // ever looks at the edited content.
    void resetChecksum() { ogg_page_checksum_set (&page); }

    ogg_page page {};
};

/** One Ogg page holding the whole packets given, its checksum set. */
juce::MemoryBlock oggPage (int flags, int serial, int sequence, const std::vector<std::vector<unsigned char>>& packets,
                           juce::int64 granule = 0)
{
    juce::MemoryOutputStream header, body;
    std::vector<unsigned char> lacing;

    for (const auto& packet : packets)
    {
        // A packet is described by a run of 255s and a final value below 255 that ends it: 600
        // bytes give 255, 255, 90. A size that divides evenly still needs its closing 0, so 255
        // bytes give 255, 0; without it the packet would seem to continue on the next page.
        lacing.insert (lacing.end(), packet.size() / 255, 255);
        lacing.push_back (static_cast<unsigned char> (packet.size() % 255));
        body.write (packet.data(), packet.size());
    }

    header.write ("OggS", 4);
    header.writeByte (0);
    header.writeByte (static_cast<char> (flags));
    // These writers store integers least significant byte first, which is the order Ogg uses.
    header.writeInt64 (granule);
    header.writeInt (serial);
    header.writeInt (sequence);
    header.writeInt (0);     // checksum, set below
    // The table's size is held in one byte, so the packets of one page may need at most 255 lacing
    // values together. This byte completes the 27 fixed ones.
    header.writeByte (static_cast<char> (lacing.size()));
    header.write (lacing.data(), lacing.size());

    // Working copies are taken because libogg needs writable memory for the checksum, with header
    // and body as two separate ranges.
    auto headerBytes = header.getMemoryBlock();
    auto bodyBytes = body.getMemoryBlock();
    ogg_page page { static_cast<unsigned char*> (headerBytes.getData()), static_cast<long> (headerBytes.getSize()),
                    static_cast<unsigned char*> (bodyBytes.getData()), static_cast<long> (bodyBytes.getSize()) };
    // Done before the body is appended: the append may move the header's memory, which would leave
    // page.header pointing at the old place.
    ogg_page_checksum_set (&page);
    headerBytes.append (bodyBytes.getData(), bodyBytes.getSize());
    return headerBytes;
}

/** The Vorbis header packets of an Ogg Vorbis file: identification, comment, setup. */
std::vector<std::vector<unsigned char>> vorbisHeaders (const juce::MemoryBlock& file)
{
    ogg_sync_state sync;
    ogg_stream_state stream;
    ogg_sync_init (&sync);
    // libogg parses out of a buffer of its own, so the whole file is copied in and then announced
    // with ogg_sync_wrote. No more data follows, so a failed pageout below simply means that the
    // search is over.
    auto* buffer = ogg_sync_buffer (&sync, static_cast<long> (file.getSize()));
    std::memcpy (buffer, file.getData(), file.getSize());
    ogg_sync_wrote (&sync, static_cast<long> (file.getSize()));

    ogg_page page;
    ogg_packet packet;
    std::vector<std::vector<unsigned char>> headers;
    bool started = false;

    // Stops at the third packet or at the first page that cannot be read, so a damaged file gives
    // fewer than three headers. Callers that index the result must pass an intact file.
    while (headers.size() < 3 && ogg_sync_pageout (&sync, &page) == 1)
    {
        // A stream state has to be set up with the serial number of its pages, which is known only
        // once the first page is out.
        if (! started)
            ogg_stream_init (&stream, ogg_page_serialno (&page));

        started = true;
        ogg_stream_pagein (&stream, &page);

        // One page may complete several packets, and one packet may span pages, so packets are
        // drained after each page. The bytes are copied because the packet's memory belongs to
        // libogg and is reused by later calls.
        while (headers.size() < 3 && ogg_stream_packetout (&stream, &packet) == 1)
            headers.emplace_back (packet.packet, packet.packet + packet.bytes);
    }

    // Without any page the stream state was never initialised, and clearing it would free
    // indeterminate pointers.
    if (started)
        ogg_stream_clear (&stream);

    ogg_sync_clear (&sync);
    return headers;
}

/** Vorbis header fields, packed least significant bit first by libogg's packer. */
struct VorbisBits
{
    // The packer allocates memory here that the destructor releases. put and header return
    // references, so a chain of calls fills this one buffer and makes no copy that would release
    // it again.
    VorbisBits() { oggpack_writeinit (&buffer); }
    ~VorbisBits() { oggpack_writeclear (&buffer); }

    VorbisBits& put (unsigned long value, int bits)
    {
        // Fields need not start on a byte boundary. The value's lowest bits go first, so 0x564342
        // in 24 bits becomes the bytes 42 43 56, the letters BCV that open each codebook.
        oggpack_write (&buffer, value, bits);
        return *this;
    }

    /** A header packet's type and the codec's name. */
    VorbisBits& header (int type)
    {
        put (static_cast<unsigned long> (type), 8);

        for (const char c : { 'v', 'o', 'r', 'b', 'i', 's' })
            put (static_cast<unsigned long> (c), 8);

        return *this;
    }

    std::vector<unsigned char> bytes()
    {
        const auto* data = oggpack_get_buffer (&buffer);
        // The length is rounded up to whole bytes: the identification header's 233 bits give 30
        // bytes, the unused bits of the last one being 0.
        return { data, data + oggpack_bytes (&buffer) };
    }

    oggpack_buffer buffer;
};

/** A mono Ogg Vorbis stream of 1280 frames of silence at 44.1 kHz, built field by field: short blocks only
    (256 frames), one floor, residue, mapping and mode, and one codebook of two entries they use; then
    extraBooks more of 2^entryBits entries each, which nothing uses, each a complete code of one
    dimension (every codeword entryBits long) written as one run of lengths, a dozen bytes whatever its
    size. Ten audio packets each add 128 frames, their floor marked unused. */
juce::MemoryBlock makeVorbisWithCodebooks (int extraBooks, int entryBits, int serial = 1)
{
    VorbisBits id, comment, setup;
    // After the packet type come version 0, one channel, 44100 Hz and three bitrates left unset.
    // The two block sizes are exponents, 2^8 = 256 for both, and the closing 1 is the framing bit
    // that a decoder insists on.
    id.header (1).put (0, 32).put (1, 8).put (44100, 32).put (0, 32).put (0, 32).put (0, 32).put (8, 4).put (8, 4).put (1, 1);
    // An empty vendor string and a count of no comments, then the framing bit.
    comment.header (3).put (0, 32).put (0, 32).put (1, 1);

    // The count is stored less one, so extraBooks itself goes in and the basic book below makes up
    // the difference: 7 here means 8 books. The field's 8 bits limit extraBooks to 255.
    setup.header (5).put (static_cast<unsigned long> (extraBooks), 8);
    // The basic book has dimension 1 and 2 entries, is neither ordered nor sparse, and has no
    // lookup table. Codeword lengths are stored less one, so the two zeros mean two codewords of
    // one bit each, a complete code.
    setup.put (0x564342, 24).put (1, 16).put (2, 24).put (0, 1).put (0, 1).put (0, 5).put (0, 5).put (0, 4);

    for (int book = 0; book < extraBooks; ++book)
    {
        // In the ordered form, a run says how many of the remaining entries share a length, in a
        // field just wide enough for the number remaining. For entryBits 16 that is 65536 entries,
        // whose count needs 17 bits, hence entryBits + 1. The single run covers every entry and
        // ends the list.
        const auto entries = 1ul << entryBits;
        setup.put (0x564342, 24).put (1, 16).put (entries, 24).put (1, 1).put (static_cast<unsigned long> (entryBits - 1), 5)
             .put (entries, entryBits + 1).put (0, 4);
    }

    // The leading count in each of the sections from here on is stored less one as well, so a 0 in
    // 6 bits announces one item.
    setup.put (0, 6).put (0, 16);                                                  // time domain
    setup.put (0, 6).put (1, 16).put (0, 5).put (0, 2).put (8, 4);                 // floor 1: no partitions
    setup.put (0, 6).put (0, 16).put (0, 24).put (0, 24).put (0, 24).put (0, 6).put (0, 8).put (0, 3).put (0, 1);   // residue 0, empty
    setup.put (0, 6).put (0, 16).put (0, 1).put (0, 1).put (0, 2).put (0, 8).put (0, 8).put (0, 8);                // mapping 0
    setup.put (0, 6).put (0, 1).put (0, 16).put (0, 16).put (0, 8);                 // mode: short blocks, mapping 0
    // The setup header closes with a framing bit too.
    setup.put (1, 1);

    // Flag 2 marks the beginning of the stream and flag 4 its end. The identification header
    // stands alone on the first page, as Vorbis requires, and the comment and setup headers share
    // the second.
    auto file = oggPage (2, serial, 0, { id.bytes() });
    const juce::MemoryBlock pages[] = { oggPage (0, serial, 1, { comment.bytes(), setup.bytes() }),
                                        oggPage (4, serial, 2, std::vector<std::vector<unsigned char>> (11, { 0 }), 1280) };

    for (const auto& page : pages)
        file.append (page.getData(), page.getSize());

    return file;
}

// Separate calls give streams with separate serial numbers, which the chained cases depend on;
// joining one result to itself repeats its number.
juce::MemoryBlock makeOggVorbis (int channels, int frames, double rate = 44100.0)
{
    juce::OggVorbisAudioFormat ogg;
    return writeWith (ogg, makeTone (channels, frames, rate), rate, 16, 5);
}

/** Files one after the other, as `cat` joins them: of Ogg streams, a chained Ogg file. */
juce::MemoryBlock joined (juce::MemoryBlock first, const juce::MemoryBlock& second)
{
    // The first block is a copy by value, so the caller's file stays as it was and can serve
    // several cases. The helpers below work the same way.
    first.append (second.getData(), second.getSize());
    return first;
}

juce::MemoryBlock makeFlac (int channels, int frames, int bits)
{
    juce::FlacAudioFormat flac;
    return writeWith (flac, makeTone (channels, frames, 44100.0), 44100.0, bits, 5);
}

/** Sets the total sample count of a FLAC file's STREAMINFO block (36 bits from bit 108 of its body). */
juce::MemoryBlock withFlacTotalSamples (juce::MemoryBlock flac, juce::uint64 total)
{
    // Skips the 4-byte signature and the 4-byte block header. The count's top four bits are the
    // low half of byte 13, whose high half belongs to the bit depth and has to be kept.
    auto* info = static_cast<juce::uint8*> (flac.getData()) + 8;
    info[13] = static_cast<juce::uint8> ((info[13] & 0xF0) | ((total >> 32) & 0x0F));

    // The other 32 bits follow, most significant byte first: 100000 is 0x186A0 and becomes 00 01
    // 86 A0, while 2^35 leaves these bytes 0 and puts 8 in the half byte above.
    for (int i = 0; i < 4; ++i)
        info[14 + i] = static_cast<juce::uint8> (total >> (24 - 8 * i));

    return flac;
}

juce::MemoryBlock cut (juce::MemoryBlock block, std::size_t size)
{
    // The smaller of the two sizes is taken, so a size past the end leaves the block whole and
    // never pads it.
    block.setSize (juce::jmin (size, block.getSize()));
    return block;
}

// Overwrites bytes in place and does not extend the block, so offset plus the number of bytes must
// stay within it. No checksum is renewed, which is what turns a patch into damage for formats that
// carry one.
juce::MemoryBlock patched (juce::MemoryBlock block, std::size_t offset, std::initializer_list<juce::uint8> bytes)
{
    for (auto byte : bytes)
        static_cast<juce::uint8*> (block.getData())[offset++] = byte;

    return block;
}

//==================================================================================================
struct DamagedCase
{
    const char* what;
    juce::String fileName;
    juce::MemoryBlock bytes;
    // Refused: a part of the reason the log gets. Read: the frames and channels that load.
    juce::String refusal;
    int frames = 0;
    int channels = 0;
};

DamagedCase refused (const char* what, const juce::String& fileName, juce::MemoryBlock bytes, const juce::String& reason)
{
    return { what, fileName, std::move (bytes), reason, 0, 0 };
}

DamagedCase reads (const char* what, const juce::String& fileName, juce::MemoryBlock bytes, int frames, int channels)
{
    return { what, fileName, std::move (bytes), {}, frames, channels };
}

std::vector<DamagedCase> damagedFiles()
{
    std::vector<DamagedCase> cases;
    // Two 16-bit channels make 4 bytes per frame, so the 100 bytes of data used throughout are 25
    // frames.
    const auto pcm = wavFormat (1, 2, 44100, 16, 4);
    const auto data100 = chunk ("data", zeros (100));

    // WAV
    cases.push_back (reads ("extensible WAV whose channel mask names 1 of 130 channels", "mask.wav",
                            makeMismatchedMaskWav (130, 0x1, 10), 10, 130));
    // The length has to come from the bytes present, 100 / 4 = 25 frames, and not from the size
    // the chunk claims.
    cases.push_back (reads ("WAV whose data chunk claims 2 GB and holds 100 bytes", "claim.wav",
                            container ("RIFF", "WAVE", { chunk ("fmt ", pcm), chunk ("data", zeros (100), false, 0x7FFFFFF0) }),
                            25, 2));
    // Where the expected text is just a library's name, the test checks that the reason mentions
    // it and leaves the rest of the wording open.
    cases.push_back (refused ("WAV of 0 channels", "none.wav",
                              container ("RIFF", "WAVE", { chunk ("fmt ", wavFormat (1, 0, 44100, 16, 0)), data100 }), "libsndfile"));
    cases.push_back (refused ("WAV of 0-bit samples", "bits.wav",
                              container ("RIFF", "WAVE", { chunk ("fmt ", wavFormat (1, 2, 44100, 0, 0)), data100 }), "libsndfile"));
    cases.push_back (refused ("WAV of 0 Hz", "rate.wav",
                              container ("RIFF", "WAVE", { chunk ("fmt ", wavFormat (1, 2, 0, 16, 4)), data100 }), "libsndfile"));
    cases.push_back (refused ("WAV without a data chunk", "nodata.wav", container ("RIFF", "WAVE", { chunk ("fmt ", pcm) }),
                              "libsndfile"));
    cases.push_back (refused ("WAV whose format chunk claims 4 GB", "fmtsize.wav",
                              container ("RIFF", "WAVE", { chunk ("fmt ", pcm, false, 0xFFFFFFF0), data100 }), "libsndfile"));
    cases.push_back (refused ("64-bit float WAV, which the library reader refused too", "double.wav",
                              container ("RIFF", "WAVE", { chunk ("fmt ", wavFormat (3, 2, 44100, 64, 16)), data100 }),
                              "unsupported encoding: 64-bit float"));
    cases.push_back (refused ("mu-law WAV", "ulaw.wav",
                              container ("RIFF", "WAVE", { chunk ("fmt ", wavFormat (7, 2, 44100, 8, 2)), data100 }),
                              "unsupported encoding: mu-law"));
    // The RIFF header takes 12 bytes and the chunk header 8, so byte 30 falls ten bytes into the
    // format chunk's body.
    cases.push_back (refused ("WAV cut inside its header", "header.wav",
                              cut (container ("RIFF", "WAVE", { chunk ("fmt ", pcm), data100 }), 30), "libsndfile"));
    // The file's name picks the WAV decoder, which has to notice by itself that the content is
    // something else.
    cases.push_back (refused ("AIFF under a WAV name", "aiff.wav",
                              container ("FORM", "AIFF", { chunk ("COMM", aiffCommon (2, 25, 16, 44100.0), true) }),
                              "no RIFF or RF64 header"));

    // AIFF
    const auto sound = chunk ("SSND", aiffSound (0, 100), true);
    cases.push_back (reads ("AIFF claiming 2^31 frames and holding 25", "claim.aiff",
                            container ("FORM", "AIFF", { chunk ("COMM", aiffCommon (2, 0x7FFFFFF0, 16, 44100.0), true), sound }),
                            25, 2));
    cases.push_back (refused ("AIFF of 0 channels", "none.aiff",
                              container ("FORM", "AIFF", { chunk ("COMM", aiffCommon (0, 25, 16, 44100.0), true), sound }),
                              "libsndfile"));
    // NaN needs its own case because every ordered comparison with it is false, so a test such as
    // rate <= 0 would let it through.
    for (const double rate : { 0.0, std::numeric_limits<double>::infinity(), std::nan ("") })
        cases.push_back (refused ("AIFF at a rate of 0, infinity or NaN", "rate.aiff",
                                  container ("FORM", "AIFF", { chunk ("COMM", aiffCommon (2, 25, 16, rate), true), sound }),
                                  "unplayable sample rate"));
    // A file without any reachable audio still counts as loaded, with a length of 0 frames.
    cases.push_back (reads ("AIFF whose sound data starts past the end", "offset.aiff",
                            container ("FORM", "AIFF", { chunk ("COMM", aiffCommon (2, 25, 16, 44100.0), true),
                                                         chunk ("SSND", aiffSound (0x7FFFFFF0, 100), true) }),
                            0, 2));

    // FLAC
    const auto flac = makeFlac (2, 4000, 16);
    // The cap is 2^27 values over all channels. This claim is 2^36 values in two channels and the
    // next one 2^28, so both must be turned down on the header's word alone.
    cases.push_back (refused ("FLAC claiming 2^35 frames", "huge.flac", withFlacTotalSamples (flac, juce::uint64 { 1 } << 35),
                              "too long"));
    cases.push_back (refused ("FLAC claiming more samples than a sample may hold", "cap.flac",
                              withFlacTotalSamples (flac, juce::uint64 { 1 } << 27), "too long"));
    // Unlike the WAV above, a FLAC within the cap keeps the length its STREAMINFO claims, even
    // where the frames run out early. That is also why the cut and the damaged file below still
    // report 4000.
    cases.push_back (reads ("FLAC claiming 100000 frames and holding 4000", "claim.flac",
                            withFlacTotalSamples (flac, 100000), 100000, 2));
    cases.push_back (reads ("FLAC cut after its first frames", "cut.flac", cut (flac, flac.getSize() / 2), 4000, 2));
    cases.push_back (reads ("FLAC with a damaged frame", "frame.flac", patched (flac, flac.getSize() / 2, { 0xFF, 0x00, 0xFF }),
                            4000, 2));
    cases.push_back (refused ("FLAC cut inside its STREAMINFO", "info.flac", cut (flac, 20), "libsndfile"));
    // With a total of 0 there is no claim to go by, so the length has to be counted by decoding
    // and comes out as the 4000 frames really held.
    cases.push_back (reads ("FLAC whose STREAMINFO leaves its length unknown (0)", "unknown.flac",
                            withFlacTotalSamples (flac, 0), 4000, 2));

    // Ogg Vorbis
    const auto ogg = makeOggVorbis (2, 20000);
    auto opus = ogg;
    {
        OggFirstPage first (opus);
        std::memcpy (first.page.body, "OpusHead", 8);
        // Setting the checksum again makes the page valid, so the refusal is due to the changed
        // content and not to a page dropped as corrupt.
        first.resetChecksum();
    }
    auto silentChannels = ogg;
    {
        OggFirstPage first (silentChannels);
        // Index 11 follows the packet type (1 byte), the codec's name (6) and the version (4).
        first.page.body[11] = 0;   // audio_channels of the identification header
        first.resetChecksum();
    }
    cases.push_back (refused ("Ogg whose stream is no Vorbis stream", "opus.ogg", opus, "no complete Vorbis headers"));
    // Byte 40 is byte 12 of the first page's body, the low byte of the sample rate. It changes
    // from 0x44 to 0x55 without a new checksum, so the whole page is rejected.
    cases.push_back (refused ("Ogg whose first page fails its checksum", "crc.ogg", patched (ogg, 40, { 0x55 }),
                              "no complete Vorbis headers"));
    cases.push_back (refused ("Vorbis of 0 channels", "none.ogg", silentChannels, "no complete Vorbis headers"));
    // The first page ends at byte 58, so 100 bytes leave only a fragment of the page with the
    // other headers.
    cases.push_back (refused ("Ogg Vorbis cut after its first page", "cut.ogg", cut (ogg, 100), "no complete Vorbis headers"));
    const auto headers = vorbisHeaders (ogg);
    // Both pages are intact and all three headers are present; the one thing wrong is that the
    // comment header shares the first page.
    auto crowded = oggPage (2, 1234, 0, { headers[0], headers[1] });   // flag 2: begins the stream
    const auto setup = oggPage (0, 1234, 1, { headers[2] });
    crowded.append (setup.getData(), setup.getSize());
    cases.push_back (refused ("Ogg Vorbis whose first page holds more than the identification header", "first.ogg",
                              crowded, "no complete Vorbis headers"));
    // The link is kept for reuse as one half of the chains below, each time joined to a stream
    // with another serial number except where the shared number is the point.
    const auto second = makeOggVorbis (2, 44100);
    cases.push_back (reads ("chained Ogg Vorbis of two 1 s streams", "chained.ogg", joined (makeOggVorbis (2, 44100), second),
                            88200, 2));
    cases.push_back (refused ("chained Ogg Vorbis whose links differ in rate", "rates.ogg",
                              joined (second, makeOggVorbis (2, 48000, 48000.0)),
                              "chained links of differing rates or channel counts"));
    cases.push_back (refused ("chained Ogg Vorbis whose links differ in channel count", "channels.ogg",
                              joined (second, makeOggVorbis (1, 44100)), "chained links of differing rates or channel counts"));
    cases.push_back (refused ("chained Ogg Vorbis of one stream twice, as `cat a.ogg a.ogg` joins it", "twice.ogg",
                              joined (second, second), "chained links share the serial number"));
    juce::MemoryBlock tooManyLinks;
    for (int link = 0; link < 1025; ++link)
    {
        // Each link gets its own serial number, since a repeated one would be refused for that and
        // the limit on links would go untested. The count of 1025 is one past the limit.
        const auto stream = makeVorbisWithCodebooks (0, 1, 1000 + link);
        tooManyLinks.append (stream.getData(), stream.getSize());
    }
    cases.push_back (refused ("chained Ogg Vorbis of 1025 links", "1025.ogg", tooManyLinks, "more than 1024 streams"));
    // The second page starts at byte 58 of the link, so byte 70 lies in that page's header, which
    // its checksum covers. The first page stays intact and the link is still recognised as Vorbis.
    cases.push_back (refused ("chained Ogg Vorbis whose second link's comment and setup page fails its checksum",
                              "link2crc.ogg", joined (second, patched (ogg, 70, { 0x55 })), "headers are damaged or incomplete"));
    // 58 bytes are exactly the first page, so the cut falls on a page boundary and no partial page
    // is left to show that something is missing.
    cases.push_back (refused ("chained Ogg Vorbis whose second link ends after its first page", "link2cut.ogg",
                              joined (second, cut (ogg, 58)), "headers are damaged or incomplete"));
    cases.push_back (refused ("chained Ogg whose second link is no Vorbis stream", "link2opus.ogg", joined (second, opus),
                              "a later link of the chain holds no Vorbis stream"));
    cases.push_back (refused ("chained Ogg whose second link is no Vorbis stream and ends after its first page",
                              "link2opuscut.ogg", joined (second, cut (opus, 58)), "a later link of the chain holds no Vorbis stream"));
    cases.push_back (refused ("chained Ogg Vorbis whose second link is Vorbis of 0 channels", "link2none.ogg",
                              joined (second, silentChannels), "headers are damaged or incomplete"));
    cases.push_back (reads ("Ogg Vorbis with seven unused codebooks of 2^16 entries", "books.ogg", makeVorbisWithCodebooks (7, 16),
                            1280, 1));
    cases.push_back (refused ("Ogg Vorbis with a codebook of 2^22 entries, which libvorbis readied on the stack", "stack.ogg",
                              makeVorbisWithCodebooks (1, 22), "codebook"));
    // The first link is sound and small, so the refusal can only come from looking at the later
    // link's codebooks. Serials 7 and 8 keep the links distinct.
    cases.push_back (refused ("chained Ogg Vorbis whose second link has a codebook of 2^22 entries", "stack2.ogg",
                              joined (makeVorbisWithCodebooks (0, 1, 7), makeVorbisWithCodebooks (1, 22, 8)), "codebook"));
    cases.push_back (refused ("Ogg Vorbis with a codebook of 2^17 entries", "book.ogg", makeVorbisWithCodebooks (1, 17),
                              "a codebook of 131072 entries"));
    // The number in the reason is two values per entry over all books of the stream, the basic one
    // included: 2 x (9 x 65536 + 2) = 1179652. Seven such books come to 917508 and are accepted
    // above.
    cases.push_back (refused ("Ogg Vorbis with nine codebooks of 2^16 entries", "books9.ogg", makeVorbisWithCodebooks (9, 16),
                              "codebooks of 1179652 values"));
    // Every link is a stream that is accepted alone, at 917508 values; the 19 together hold
    // 17432652, so only a total over the whole chain can refuse the file.
    auto manyLinks = makeVorbisWithCodebooks (7, 16, 100);
    for (int link = 1; link < 19; ++link)
        manyLinks = joined (manyLinks, makeVorbisWithCodebooks (7, 16, 100 + link));
    cases.push_back (refused ("chained Ogg Vorbis of 19 links of seven codebooks of 2^16 entries", "links.ogg", manyLinks,
                              "values in all links"));

    // MP3
    cases.push_back (reads ("MP3 with intensity stereo up to its last band", "istereo.mp3", makeIntensityStereoMp3 (8),
                            8 * 1152, 2));
    cases.push_back (refused ("MP3 of garbage", "garbage.mp3", zeros (5000), "libmpg123"));

    // The scrambled kinds reach the same decoders.
    cases.push_back (reads ("scrambled MP3 with intensity stereo up to its last band", "istereo.qv_mp3",
                            scramble (makeIntensityStereoMp3 (8)), 8 * 1152, 2));
    cases.push_back (reads ("scrambled extensible WAV whose channel mask names 1 of 130 channels", "mask.qv_wav",
                            scramble (makeMismatchedMaskWav (130, 0x1, 10)), 10, 130));
    // The name leads to the decoder for WAV content, so an intact FLAC inside is refused for its
    // missing header.
    cases.push_back (refused ("scrambled FLAC under a table name", "flac.qv_table", scramble (flac), "no RIFF or RF64 header"));

    return cases;
}
} // namespace

//==================================================================================================
TEST (QVXSampleDecoderTest, DamagedFilesAreRefusedWithAReasonOrReadCleanly)
{
    TemporaryFolder folder;
    QVXGlobalFormatManager manager;

    for (const auto& c : damagedFiles())
    {
        SCOPED_TRACE (testing::Message() << c.what << " (" << c.fileName << ")");
        // A new sample for each case, so no state or error text can carry over from the one
        // before.
        QVXInMemorySample sample (&manager);
        const auto code = sample.loadFile (folder.write (c.fileName, c.bytes));

        if (c.refusal.isNotEmpty())
        {
            EXPECT_EQ (code, QVXSampleBase::noReader);
            // A refusal must leave nothing loaded, besides returning its code and a reason.
            EXPECT_FALSE (sample.isLoaded());
            EXPECT_TRUE (sample.getLoadError().contains (c.refusal)) << sample.getLoadError();
        }
        else
        {
            // An assertion here ends the whole test, so the cases after a file that should have
            // loaded and did not are not run. Mismatches in the checks below are recorded and the
            // loop goes on.
            ASSERT_EQ (code, QVXSampleBase::loadedOk) << sample.getLoadError();
            EXPECT_EQ (sample.getLength(), c.frames);
            EXPECT_EQ (sample.getNumChannels(), c.channels);
            EXPECT_TRUE (sample.getLoadError().isEmpty());
        }
    }
}

//==================================================================================================
TEST (QVXSampleDecoderTest, FilesTheLibraryWritersWriteReadAsTheLibraryReadersReadThem)
{
    LibraryComparison library;

    struct Case { juce::AudioFormat* library; int bits, channels; double rate; };
    // The pointers refer to the formats inside library, which therefore has to outlive the table.
    // Between them the rows vary format, bit depth, channel count and rate.
    const Case cases[] = {
        { &library.wav, 8, 1, 22050.0 }, { &library.wav, 16, 2, 44100.0 }, { &library.wav, 24, 2, 48000.0 },
        { &library.wav, 32, 2, 96000.0 }, { &library.wav, 16, 6, 48000.0 },
        { &library.aiff, 8, 2, 44100.0 }, { &library.aiff, 16, 1, 44100.0 }, { &library.aiff, 24, 2, 48000.0 },
        { &library.flac, 16, 2, 44100.0 }, { &library.flac, 24, 1, 96000.0 },
        { &library.ogg, 16, 2, 44100.0 }, { &library.ogg, 16, 1, 48000.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.library->getFormatName() << ", " << c.bits << " bits, " << c.channels
                                         << " channels at " << c.rate << " Hz");
        // The quality index 5 matters to the compressing formats; for the others the bit depth
        // alone decides what is written.
        const auto bytes = writeWith (*c.library, makeTone (c.channels, 30000, c.rate), c.rate, c.bits, 5);
        library.expectReadsAsLibrary (*c.library, bytes);
    }
}

TEST (QVXSampleDecoderTest, FilesSoxWritesReadAsTheLibraryReadersReadThem)
{
    LibraryComparison library;

    // Encodings the library writers do not write: 32-bit integers, extensible WAV, AIFF-C floats.
    struct Case { juce::AudioFormat* library; const char* name; juce::StringArray options; };
    const Case cases[] = {
        { &library.wav, "int32.wav", { "-b", "32", "-e", "signed-integer" } },
        { &library.wav, "float.wav", { "-b", "32", "-e", "floating-point" } },
        { &library.wav, "wide.wav", { "-b", "24", "-c", "4" } },
        { &library.wav, "u8.wav", { "-b", "8", "-e", "unsigned-integer" } },
        { &library.aiff, "int32.aiff", { "-b", "32", "-e", "signed-integer" } },
        { &library.aiff, "float.aifc", { "-b", "32", "-e", "floating-point" } },
        { &library.flac, "sox.flac", { "-b", "24" } },
        { &library.ogg, "sox.ogg", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = library.folder.folder.getChildFile (c.name);
        // The -n gives sox no input file, the audio being made by synth. The case's options come
        // after the defaults, so a repeated one replaces them: wide.wav asks for -c 4 and gets
        // four channels instead of two.
        juce::StringArray command { "sox", "-D", "-n", "-r", "48000", "-c", "2" };
        command.addArray (c.options);
        command.addArray ({ file.getFullPathName(), "synth", "0.5", "sine", "300", "sine", "500", "gain", "-3" });
        // run has already recorded the command and its output when this fails; the assertion keeps
        // the test from loading a file that is not there.
        ASSERT_TRUE (run (command));

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        library.expectReadsAsLibrary (*c.library, bytes);
    }
}

TEST (QVXSampleDecoderTest, Mp3DecodesAsTheLibraryDecoderDidWithinRounding)
{
    TemporaryFolder folder;
    QVXGlobalFormatManager manager;
    juce::MP3AudioFormat libraryMp3;

    // MPEG-2 frames hold 576 frames of audio where the library decoder counted 1152, so it claimed twice
    // the length and read silence for the second half; the product's length is the true one.
    struct Case { const char* name; int channels; int rate; const char* compression; int framesPerMpegFrame; };
    // For sox's MP3 writer, a positive compression value is a constant bitrate in kbit/s and a
    // negative one selects variable bitrate.
    const Case cases[] = {
        { "cbr.mp3", 2, 44100, "128", 1152 },
        { "vbr.mp3", 2, 48000, "-4.2", 1152 },
        { "mono.mp3", 1, 44100, "96", 1152 },
        { "lsf.mp3", 2, 22050, "64", 576 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.folder.getChildFile (c.name);
        ASSERT_TRUE (run ({ "sox", "-D", "-n", "-r", juce::String (c.rate), "-c", juce::String (c.channels), "-C", c.compression,
                            file.getFullPathName(), "synth", "1.3", "sine", "300", "sine", "500", "gain", "-6" }));

        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes));
        const auto expected = openWith (libraryMp3, bytes);
        const auto actual = openWith (*formatNamed (manager, "MP3 file"), bytes);
        ASSERT_NE (expected, nullptr);
        ASSERT_NE (actual, nullptr);
        EXPECT_EQ (actual->sampleRate, expected->sampleRate);
        EXPECT_EQ (actual->numChannels, expected->numChannels);
        // Turns the library decoder's count into the true one: multiplied by 1152 / 1152 it is
        // unchanged, by 576 / 1152 it is halved.
        EXPECT_EQ (actual->lengthInSamples, expected->lengthInSamples * c.framesPerMpegFrame / 1152);

        const auto expectedAudio = readAll (*expected);
        const auto actualAudio = readAll (*actual);
        const auto frames = actualAudio.getNumSamples();
        // An assertion and not an expectation, because the loops below read the reference buffer
        // at every index up to frames.
        ASSERT_LE (frames, expectedAudio.getNumSamples());
        // Shows that what the library decoder reports beyond the true length is pure silence. With
        // MPEG-1 files the range is empty and its magnitude 0, so the same check holds for every
        // case.
        EXPECT_EQ (expectedAudio.getMagnitude (frames, expectedAudio.getNumSamples() - frames), 0.0f);

        // The two decoders round differently; the last MPEG frame, whose data may end with the file,
        // differs a little more.
        const auto lastFrameStart = frames - c.framesPerMpegFrame;
        float largest = 0.0f, largestInLastFrame = 0.0f;

        for (int channel = 0; channel < actualAudio.getNumChannels(); ++channel)
        {
            for (int i = 0; i < frames; ++i)
            {
                const auto difference = std::abs (actualAudio.getSample (channel, i) - expectedAudio.getSample (channel, i));
                // Picks by reference which maximum to update, so the last MPEG frame has a bound
                // of its own and cannot loosen the one for the rest.
                auto& worst = i < lastFrameStart ? largest : largestInLastFrame;
                worst = juce::jmax (worst, difference);
            }
        }

        std::cout << c.name << ": " << frames << " frames; largest difference " << largest << ", in the last MPEG frame "
                  << largestInLastFrame << std::endl;
        // The two bounds differ by a factor of 1000: everything before the last MPEG frame has to
        // agree to within 1e-5 of full scale.
        EXPECT_LT (largest, 1.0e-5f);
        EXPECT_LT (largestInLastFrame, 1.0e-2f);
    }
}

TEST (QVXSampleDecoderTest, OggCutShortDamagedAtItsEndOrChainedReadsAsTheLibraryReaderReadsIt)
{
    TemporaryFolder folder;
    QVXGlobalFormatManager manager;
    juce::OggVorbisAudioFormat libraryOgg;
    const auto ogg = makeOggVorbis (2, 100000);

    // Two 1 s tones from sox, each its own Ogg stream; the second is another tone, so a reader that
    // repeated or skipped a link would read other samples.
    juce::MemoryBlock links[2];

    // The first pass writes 300 and 500 Hz, the second 700 and 900 Hz.
    for (int i = 0; i < 2; ++i)
    {
        const auto file = folder.folder.getChildFile ("link" + juce::String (i) + ".ogg");
        ASSERT_TRUE (run ({ "sox", "-D", "-n", "-r", "44100", "-c", "2", file.getFullPathName(), "synth", "1", "sine",
                            juce::String (300 + 400 * i), "sine", juce::String (500 + 400 * i), "gain", "-3" }));
        ASSERT_TRUE (file.loadFileAsData (links[i]));
    }

    // Streams that end early, and a chained file: the library reader reads up to the last whole page, and
    // every link in turn.
    struct Case { const char* what; juce::MemoryBlock bytes; };
    // The cut at 60 % usually leaves a partial page at the end. The patch 40 bytes before the end
    // spoils the last page's checksum, so that page is dropped although its bytes are there.
    const Case cases[] = {
        { "cut at 60 %", cut (ogg, ogg.getSize() * 6 / 10) },
        { "last page damaged", patched (ogg, ogg.getSize() - 40, { 0x00, 0x11, 0x22 }) },
        { "two sox streams chained", joined (links[0], links[1]) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto expected = openWith (libraryOgg, c.bytes);
        const auto actual = openWith (*formatNamed (manager, "Ogg-Vorbis file"), c.bytes);
        ASSERT_NE (expected, nullptr);
        ASSERT_NE (actual, nullptr);
        // Two readers that both found nothing would agree with each other, so the length is first
        // required to be more than 0.
        EXPECT_GT (actual->lengthInSamples, 0);
        EXPECT_EQ (actual->lengthInSamples, expected->lengthInSamples);
        EXPECT_TRUE (qvxSameSamples (readAll (*actual), readAll (*expected)));

        // Reads out of order, from three quarters in, then from the start and a quarter in: the decoder goes
        // back to the frame asked for wherever it stands.
        for (const auto start : { expected->lengthInSamples * 3 / 4, juce::int64 { 0 }, expected->lengthInSamples / 4 })
        {
            SCOPED_TRACE (testing::Message() << "from frame " << start);
            juce::AudioBuffer<float> actualBlock (static_cast<int> (actual->numChannels), 1000);
            juce::AudioBuffer<float> expectedBlock (static_cast<int> (expected->numChannels), 1000);
            actual->read (&actualBlock, 0, 1000, start, true, true);
            expected->read (&expectedBlock, 0, 1000, start, true, true);
            EXPECT_TRUE (qvxSameSamples (actualBlock, expectedBlock));
        }
    }
}

//==================================================================================================
namespace
{
constexpr auto cap = QVXSampleBase::maxSampleValues;

/** The frames a "too long" refusal of a stream of that many channels names ("... channels of [at least]
    N frames, ..."), or -1 when it names none. */
juce::int64 framesNamedByRefusal (const juce::String& reason, int channels)
{
    const auto prefix = "too long: " + juce::String (channels) + " channels of ";

    // Checked up front because extracting from a text without the prefix would give an empty
    // string, which converts to 0 and could pass for a count.
    if (! reason.contains (prefix))
        return -1;

    auto count = reason.fromFirstOccurrenceOf (prefix, false, false);

    // The text is present when decoding stopped before the end and the true length is unknown. It
    // is 9 characters long with its space; after it, "16777217 frames, ..." yields 16777217.
    if (count.startsWith ("at least "))
        count = count.substring (9);

    return count.upToFirstOccurrenceOf (" ", false, false).getLargeIntValue();
}
} // namespace

TEST (QVXSampleDecoderTest, AStreamCountedByDecodingIsRefusedAsSoonAsTheCountPassesTheCap)
{
    TemporaryFolder folder;
    QVXGlobalFormatManager manager;

    // Streams whose length only decoding tells, each of a few kilobytes and several times longer than a
    // sample may hold: 255 channels of one-byte Vorbis packets, 1024 frames each (the cap is 526,344
    // frames, some 515 packets), and FLAC frames of 8 constant channels (the cap is 2^24 frames) under a
    // STREAMINFO that leaves the length unknown.
    struct Case { const char* what; juce::String fileName; juce::MemoryBlock bytes; int channels; };
    // Both run to about four times the cap: 2100 packets of 1024 frames are some 2.15 million
    // against 526,344, and the FLAC holds 2^26 frames against 2^24.
    const Case cases[] = {
        { "Ogg Vorbis of 255 channels in one-byte packets", "packets.ogg", makeVorbisOfOneBytePackets (255, 2100), 255 },
        { "FLAC of 8 constant channels whose length is unknown", "unknown.flac", makeConstantFlac (8, 4 * (cap / 8)), 8 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.what << ", " << c.bytes.getSize() << " bytes");
        QVXInMemorySample sample (&manager);
        EXPECT_EQ (sample.loadFile (folder.write (c.fileName, c.bytes)), QVXSampleBase::noReader);
        EXPECT_FALSE (sample.isLoaded());

        // Refused as the loader refuses a length it is told, and the frames named are those decoded:
        // the decoder was asked for one frame past the cap and no more.
        const auto& reason = sample.getLoadError();
        EXPECT_TRUE (reason.contains ("too long: " + juce::String (c.channels) + " channels of at least ")) << reason;
        EXPECT_TRUE (reason.endsWith ("frames, more than 134217728 samples")) << reason;
        // Integer division gives the most whole frames that fit, so one more is the first count
        // over the cap: 526345 for 255 channels and 16777217 for 8. A larger number would mean
        // that decoding had gone on after the answer was known.
        EXPECT_EQ (framesNamedByRefusal (reason, c.channels), cap / c.channels + 1) << reason;
    }
}

TEST (QVXSampleDecoderTest, AStreamCountedByDecodingLoadsWholeUpToTheCap)
{
    TemporaryFolder folder;
    QVXGlobalFormatManager manager;
    const juce::int64 flacFits = cap / 8;       // 2^24 frames of 8 channels: the cap exactly
    const juce::int64 vorbisFits = cap / 255;   // 526,344 frames of 255 channels, 8 samples short of it

    {
        SCOPED_TRACE ("FLAC of 8 channels, 2^24 frames, length unknown");
        QVXInMemorySample sample (&manager);
        ASSERT_EQ (sample.loadFile (folder.write ("cap.flac", makeConstantFlac (8, flacFits))), QVXSampleBase::loadedOk)
            << sample.getLoadError();
        EXPECT_EQ (sample.getLength(), flacFits);
        EXPECT_EQ (sample.getNumChannels(), 8);

        // Read whole: the last frame of the last channel holds the stream's value too.
        ASSERT_EQ (sample.getBuffer()->getNumSamples(), flacFits);
        // The exact comparison is sound because 1000 / 32768 divides by a power of two and a float
        // holds it without rounding.
        EXPECT_EQ (sample.getBuffer()->getSample (7, static_cast<int> (flacFits - 1)), 1000.0f / 32768.0f);
    }

    {
        SCOPED_TRACE ("FLAC of 8 channels, 2^24 + 1 frames, length unknown");
        QVXInMemorySample sample (&manager);
        // One frame more than the file above, so the two together pin the limit to the exact
        // frame.
        EXPECT_EQ (sample.loadFile (folder.write ("past.flac", makeConstantFlac (8, flacFits + 1))), QVXSampleBase::noReader);
        EXPECT_EQ (framesNamedByRefusal (sample.getLoadError(), 8), flacFits + 1) << sample.getLoadError();
    }

    // Vorbis read whole would decode the cap's worth twice more: its reader's length shows the count.
    auto& vorbis = *dynamic_cast<QVXSafeAudioFormat*> (formatNamed (manager, "Ogg-Vorbis file"));

    for (const auto frames : { vorbisFits, vorbisFits + 1 })
    {
        SCOPED_TRACE (testing::Message() << "Ogg Vorbis of 255 channels in one-byte packets, cut to " << frames << " frames");
        juce::String whyRefused;
        // One packet is added for the division's remainder and one because the first Vorbis packet
        // yields no audio: 526344 / 1024 is 514, so 516 packets give up to 515 x 1024 = 527360
        // frames, enough for either length to be cut out of them.
        const auto bytes = makeVorbisOfOneBytePackets (255, static_cast<int> (frames / 1024) + 2, frames);
        // This stream reads the bytes in place without copying, so bytes is declared before the
        // reader and outlives it.
        std::unique_ptr<juce::AudioFormatReader> reader (
            vorbis.createCheckedReader (new juce::MemoryInputStream (bytes, false), true, whyRefused));

        if (frames == vorbisFits)
        {
            ASSERT_NE (reader, nullptr) << whyRefused;
            EXPECT_EQ (reader->lengthInSamples, frames);
            EXPECT_EQ (reader->numChannels, 255u);
        }
        else
        {
            EXPECT_EQ (reader, nullptr);
            EXPECT_EQ (framesNamedByRefusal (whyRefused, 255), frames) << whyRefused;
        }
    }
}

TEST (QVXSampleDecoderTest, RefusedEncodingsAreNamedInWords)
{
    TemporaryFolder folder;
    QVXGlobalFormatManager manager;

    // Files sox writes in encodings the library readers never read (sox writes AIFF-C in neither law).
    struct Case { const char* name; juce::StringArray options; const char* encoding; };
    // The GSM row overrides rate and channel count because its options come after the defaults in
    // the command below. The AIFF row sets its type explicitly, since the name's extension alone
    // would choose plain AIFF.
    const Case cases[] = {
        { "alaw.wav", { "-e", "a-law" }, "A-law" },
        { "ulaw.wav", { "-e", "u-law" }, "mu-law" },
        { "double.wav", { "-b", "64", "-e", "floating-point" }, "64-bit float" },
        { "ima.wav", { "-e", "ima-adpcm" }, "IMA ADPCM" },
        { "ms.wav", { "-e", "ms-adpcm" }, "Microsoft ADPCM" },
        { "gsm.wav", { "-e", "gsm-full-rate", "-r", "8000", "-c", "1" }, "GSM 6.10" },
        { "double.aiff", { "-b", "64", "-e", "floating-point", "-t", "aifc" }, "64-bit float" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = folder.folder.getChildFile (c.name);
        juce::StringArray command { "sox", "-D", "-n", "-r", "44100", "-c", "2" };
        command.addArray (c.options);
        command.addArray ({ file.getFullPathName(), "synth", "0.1", "sine", "300", "gain", "-3" });
        ASSERT_TRUE (run (command));

        QVXInMemorySample sample (&manager);
        EXPECT_EQ (sample.loadFile (file), QVXSampleBase::noReader);
        const auto& reason = sample.getLoadError();
        EXPECT_TRUE (reason.contains ("unsupported encoding: " + juce::String (c.encoding))) << reason;
        // The encoding has to be given in words, so a raw format code in hexadecimal must not
        // appear in the reason either.
        EXPECT_FALSE (reason.containsIgnoreCase ("0x")) << reason;
    }
}
