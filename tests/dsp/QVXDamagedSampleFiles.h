#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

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
} // namespace QVXDamagedSampleFiles
