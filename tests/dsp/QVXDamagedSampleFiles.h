#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <optional>
#include <vector>

/** Damaged and crafted audio files, each built field by field so the test shows what is wrong with it. */
namespace QVXDamagedSampleFiles
{
/** Writes values most significant bit first, as MPEG headers and side information are laid out. */
struct BitWriter
{
    void put (juce::uint32 value, int count)
    {
        for (int bit = count - 1; bit >= 0; --bit)
        {
            if (used % 8 == 0)
                bytes.push_back (0);

            if (((value >> bit) & 1u) != 0)
                bytes.back() = static_cast<juce::uint8> (bytes.back() | (0x80 >> (used % 8)));

            ++used;
        }
    }

    std::vector<juce::uint8> bytes;
    int used = 0;
};

/** MPEG-1 layer III frames, 128 kbit/s at 44.1 kHz, joint stereo with intensity stereo on, whose right
    channel has non-zero values up to its last scale-factor band. Valid frames; the library decoder's
    intensity-stereo step then starts past the last band and writes past its 576-value array. */
inline juce::MemoryBlock makeIntensityStereoMp3 (int frameCount)
{
    constexpr int frameBytes = 417;   // 144 * 128000 / 44100, no padding
    juce::MemoryBlock file;

    for (int f = 0; f < frameCount; ++f)
    {
        BitWriter bits;
        bits.put (0xFFFB, 16);   // sync, MPEG-1, layer III, no CRC
        bits.put (0x9, 4);       // 128 kbit/s
        bits.put (0, 4);         // 44.1 kHz, no padding, private bit
        bits.put (1, 2);         // joint stereo
        bits.put (1, 2);         // mode extension: intensity stereo on, mid/side off
        bits.put (0, 4);         // copyright, original, emphasis
        bits.put (0, 9 + 3 + 8); // main data begins here; private bits; no scale factors shared

        for (int granule = 0; granule < 2; ++granule)
        {
            for (int channel = 0; channel < 2; ++channel)
            {
                const bool right = channel == 1;
                bits.put (right ? 144 * 8 : 0, 12);   // 144 quadruples of 4 value bits and 4 sign bits
                bits.put (0, 9);                      // no big values: all 576 values in the count1 region
                bits.put (210, 8);                    // global gain
                bits.put (0, 4);                      // no scale-factor bits
                bits.put (0, 1);                      // long blocks
                bits.put (0, 15 + 4 + 3);             // table selection and region counts, unused
                bits.put (0, 2);                      // no pre-emphasis, scale-factor scale 0
                bits.put (right ? 1 : 0, 1);          // count1 table B: code 0000 is the quadruple 1111
            }
        }

        // Main data all zero: in table B every quadruple of the right channel is four non-zero values.
        bits.bytes.resize (frameBytes, 0);
        file.append (bits.bytes.data(), bits.bytes.size());
    }

    return file;
}

//==================================================================================================
// RIFF and IFF chunks: a four-character id, a 32-bit size (the one given, else the body's), the body and
// a pad byte to an even size.
inline juce::MemoryBlock chunk (const char* id, const juce::MemoryBlock& body, bool bigEndian = false,
                                juce::int64 claimedSize = -1)
{
    juce::MemoryOutputStream out;
    out.write (id, 4);
    const auto size = static_cast<int> (static_cast<juce::uint32> (claimedSize >= 0 ? claimedSize
                                                                                  : static_cast<juce::int64> (body.getSize())));
    (void) (bigEndian ? out.writeIntBigEndian (size) : out.writeInt (size));
    out << body;

    if (body.getSize() % 2 != 0)
        out.writeByte (0);

    return out.getMemoryBlock();
}

/** A RIFF (little-endian) or FORM (big-endian) container of the given type holding the chunks. */
inline juce::MemoryBlock container (const char* id, const char* type, const std::vector<juce::MemoryBlock>& chunks)
{
    juce::MemoryOutputStream body;
    body.write (type, 4);

    for (const auto& c : chunks)
        body << c;

    return chunk (id, body.getMemoryBlock(), juce::String (id) == "FORM");
}

/** A WAVEFORMATEX or WAVE_FORMAT_EXTENSIBLE "fmt " body. With a channel mask, the extensible form with
    the PCM subformat. */
inline juce::MemoryBlock wavFormat (int formatTag, int channels, int rate, int bits, int blockAlign,
                                    std::optional<juce::uint32> channelMask = {})
{
    juce::MemoryOutputStream out;
    out.writeShort (static_cast<short> (channelMask ? 0xFFFE : formatTag));
    out.writeShort (static_cast<short> (channels));
    out.writeInt (rate);
    out.writeInt (rate * blockAlign);
    out.writeShort (static_cast<short> (blockAlign));
    out.writeShort (static_cast<short> (bits));

    if (channelMask)
    {
        static const juce::uint8 pcmSubformat[16] = { 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71 };
        out.writeShort (22);
        out.writeShort (static_cast<short> (bits));
        out.writeInt (static_cast<int> (*channelMask));
        out.write (pcmSubformat, sizeof (pcmSubformat));
    }

    return out.getMemoryBlock();
}

inline juce::MemoryBlock zeros (std::size_t count)
{
    return juce::MemoryBlock (count, true);
}

/** A WAVE_FORMAT_EXTENSIBLE file of 16-bit frames whose channel mask names fewer speakers than it has
    channels: the library reader then numbers the rest as discrete channels past the last channel type. */
inline juce::MemoryBlock makeMismatchedMaskWav (int channels, juce::uint32 mask, int frames)
{
    return container ("RIFF", "WAVE", { chunk ("fmt ", wavFormat (1, channels, 44100, 16, 2 * channels, mask)),
                                        chunk ("data", zeros (static_cast<std::size_t> (2 * channels * frames))) });
}

/** An IEEE 754 extended-precision number as AIFF stores sample rates. */
inline juce::MemoryBlock extended (double value)
{
    juce::MemoryOutputStream out;

    if (value == 0.0 || ! std::isfinite (value))
    {
        out.writeShortBigEndian (static_cast<short> (value == 0.0 ? 0 : 0x7FFF));
        out.writeInt64BigEndian (std::isnan (value) ? juce::int64 { 0x4000000000000000 } : 0);
        return out.getMemoryBlock();
    }

    int exponent = 0;
    const auto mantissa = std::frexp (value, &exponent);   // value = mantissa * 2^exponent, mantissa in [0.5, 1)
    out.writeShortBigEndian (static_cast<short> (exponent - 1 + 16383));
    out.writeInt64BigEndian (static_cast<juce::int64> (static_cast<juce::uint64> (std::ldexp (mantissa, 64))));
    return out.getMemoryBlock();
}

/** An AIFF "COMM" body. */
inline juce::MemoryBlock aiffCommon (int channels, juce::uint32 frames, int bits, double rate)
{
    juce::MemoryOutputStream out;
    out.writeShortBigEndian (static_cast<short> (channels));
    out.writeIntBigEndian (static_cast<int> (frames));
    out.writeShortBigEndian (static_cast<short> (bits));
    out << extended (rate);
    return out.getMemoryBlock();
}

/** An AIFF "SSND" body: offset, block size 0, then the sample bytes. */
inline juce::MemoryBlock aiffSound (juce::uint32 offset, std::size_t sampleBytes)
{
    juce::MemoryOutputStream out;
    out.writeIntBigEndian (static_cast<int> (offset));
    out.writeIntBigEndian (0);
    out << zeros (sampleBytes);
    return out.getMemoryBlock();
}

//==================================================================================================
// Streams whose length is known only by decoding them, far longer than their size suggests.

/** CRC-8 of FLAC frame headers (polynomial 0x07) or, with 16 bits, CRC-16 of whole frames (0x8005). */
inline juce::uint32 flacCrc (const std::vector<juce::uint8>& bytes, int bits)
{
    const juce::uint32 polynomial = bits == 8 ? 0x07u : 0x8005u, top = 1u << (bits - 1), mask = (1u << bits) - 1;
    juce::uint32 crc = 0;

    for (const auto byte : bytes)
    {
        crc ^= static_cast<juce::uint32> (byte) << (bits - 8);

        for (int i = 0; i < 8; ++i)
            crc = ((crc & top) != 0 ? (crc << 1) ^ polynomial : crc << 1) & mask;
    }

    return crc;
}

/** A FLAC stream of 16-bit frames at 44.1 kHz whose channels all hold value, in FLAC frames of blockSize
    frames (the last one shorter), each of constant subframes: a few dozen bytes whatever its length, so a
    few kilobytes hold millions of frames. STREAMINFO claims claimedTotal frames, 0 by default: unknown, as
    a streaming encoder leaves it. Written field by field as the format lays it out, checksums included. */
inline juce::MemoryBlock makeConstantFlac (int channels, juce::int64 frames, int blockSize = 65535,
                                           juce::uint64 claimedTotal = 0, int value = 1000)
{
    BitWriter file;
    file.put (0x664C6143, 32);   // "fLaC"
    file.put (1, 1);             // the last metadata block
    file.put (0, 7);             // STREAMINFO
    file.put (34, 24);
    file.put (static_cast<juce::uint32> (blockSize), 16);
    file.put (static_cast<juce::uint32> (blockSize), 16);
    file.put (0, 24);            // frame sizes unknown
    file.put (0, 24);
    file.put (44100, 20);
    file.put (static_cast<juce::uint32> (channels - 1), 3);
    file.put (15, 5);            // 16 bits
    file.put (static_cast<juce::uint32> (claimedTotal >> 32) & 0xF, 4);
    file.put (static_cast<juce::uint32> (claimedTotal), 32);

    for (int i = 0; i < 4; ++i)
        file.put (0, 32);        // no MD5 signature

    juce::MemoryBlock out (file.bytes.data(), file.bytes.size());

    for (juce::int64 start = 0, number = 0; start < frames; start += blockSize, ++number)
    {
        const auto length = static_cast<juce::uint32> (juce::jmin (juce::int64 { blockSize }, frames - start));
        BitWriter frame;
        frame.put (0xFFF8, 16);   // sync, fixed block size
        frame.put (7, 4);         // block size: 16 bits at the end of the header
        frame.put (9, 4);         // 44.1 kHz
        frame.put (static_cast<juce::uint32> (channels - 1), 4);   // independent channels
        frame.put (4, 3);         // 16 bits
        frame.put (0, 1);

        // The frame number, coded as UTF-8 codes characters (up to three bytes here: 2^16 frames).
        const auto n = static_cast<juce::uint32> (number);
        jassert (n < 0x10000);

        if (n < 0x80)
        {
            frame.put (n, 8);
        }
        else if (n < 0x800)
        {
            frame.put (0xC0 | (n >> 6), 8);
            frame.put (0x80 | (n & 0x3F), 8);
        }
        else
        {
            frame.put (0xE0 | (n >> 12), 8);
            frame.put (0x80 | ((n >> 6) & 0x3F), 8);
            frame.put (0x80 | (n & 0x3F), 8);
        }

        frame.put (length - 1, 16);
        frame.put (flacCrc (frame.bytes, 8), 8);

        for (int channel = 0; channel < channels; ++channel)
        {
            frame.put (0, 8);     // constant subframe, no wasted bits
            frame.put (static_cast<juce::uint32> (value) & 0xFFFF, 16);
        }

        frame.put (flacCrc (frame.bytes, 16), 16);
        out.append (frame.bytes.data(), frame.bytes.size());
    }

    return out;
}

/** An Ogg Vorbis stream at 44.1 kHz of the channels, whose three headers libvorbisenc writes and whose
    audio is packets of one byte each: a long block between long blocks whose floors are all unused, so
    every packet after the first decodes to 1024 frames of silence in every channel. A few kilobytes of
    255 channels decode to billions of samples. With frames at 0 or more, the end-of-stream packet's
    granule position cuts the stream to that many frames: libvorbis cuts no more than that packet's own
    1024, so packets must then be frames / 1024 + 2. */
inline juce::MemoryBlock makeVorbisOfOneBytePackets (int channels, int packets, juce::int64 frames = -1)
{
    vorbis_info info;
    vorbis_comment comment;
    vorbis_dsp_state dsp;
    ogg_stream_state stream;
    vorbis_info_init (&info);
    vorbis_comment_init (&comment);
    juce::MemoryOutputStream out;

    if (vorbis_encode_init_vbr (&info, channels, 44100, 0.0f) == 0 && vorbis_analysis_init (&dsp, &info) == 0)
    {
        ogg_packet identification, comments, setup;
        vorbis_analysis_headerout (&dsp, &comment, &identification, &comments, &setup);
        ogg_stream_init (&stream, 1);
        ogg_page page;

        const auto writePages = [&] (bool flush)
        {
            while ((flush ? ogg_stream_flush (&stream, &page) : ogg_stream_pageout (&stream, &page)) != 0)
            {
                out.write (page.header, static_cast<std::size_t> (page.header_len));
                out.write (page.body, static_cast<std::size_t> (page.body_len));
            }
        };

        // The identification header alone on the first page, the other two on the next.
        ogg_stream_packetin (&stream, &identification);
        writePages (true);
        ogg_stream_packetin (&stream, &comments);
        ogg_stream_packetin (&stream, &setup);
        writePages (true);

        // Read least significant bit first: audio (0), mode 1 (long blocks), long blocks before and after
        // (1, 1); the rest, and every bit past the byte, reads as "floor unused".
        unsigned char audio = 0x0E;

        for (int i = 0; i < packets; ++i)
        {
            ogg_packet packet {};
            packet.packet = &audio;
            packet.bytes = 1;
            packet.e_o_s = i == packets - 1 ? 1 : 0;
            packet.granulepos = i == packets - 1 && frames >= 0 ? frames : juce::int64 { 1024 } * i;
            packet.packetno = 3 + i;
            ogg_stream_packetin (&stream, &packet);
            writePages (false);
        }

        writePages (true);
        ogg_stream_clear (&stream);
        vorbis_dsp_clear (&dsp);
    }

    vorbis_comment_clear (&comment);
    vorbis_info_clear (&info);
    return out.getMemoryBlock();
}
} // namespace QVXDamagedSampleFiles
