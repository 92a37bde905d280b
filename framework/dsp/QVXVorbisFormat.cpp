#include "framework/dsp/QVXVorbisFormat.h"

#include "framework/dsp/QVXDecoderReader.h"

#include <ogg/ogg.h>
#include <vorbis/codec.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// libvorbisfile's reading over a JUCE stream (the data source), behaving like stdio's fread. With no seek
// function libvorbisfile reads the stream once from its start, link after link, through the same page
// finder as the check below and so meeting exactly the pages that check met; with one it bisects the file
// for its links and takes pages wherever it lands, which a walk from the start may never meet (inside a
// page a forward walk took whole, or past a page cut off by the end), and tells links apart by their
// serial numbers alone.
size_t streamRead (void* destination, size_t size, size_t count, void* dataSource)
{
    if (size == 0)
        return 0;

    const auto items = juce::jmin (count, static_cast<size_t> (1 << 30) / size);
    const auto got = static_cast<juce::InputStream*> (dataSource)->read (destination, static_cast<int> (items * size));
    return got > 0 ? static_cast<size_t> (got) / size : 0;
}

// No seek, no tell, no close: the reader owns the stream and deletes it.
const ov_callbacks streamCallbacks { streamRead, nullptr, nullptr, nullptr };

juce::String describe (int error)
{
    const char* what = "unknown error";

    switch (error)
    {
        case OV_EREAD:       what = "a read from the stream failed"; break;
        case OV_EFAULT:      what = "internal fault"; break;
        case OV_EIMPL:       what = "a feature it does not implement"; break;
        case OV_EINVAL:      what = "invalid argument"; break;
        case OV_ENOTVORBIS:  what = "no Vorbis data"; break;
        case OV_EBADHEADER:  what = "invalid Vorbis header"; break;
        case OV_EVERSION:    what = "unknown Vorbis version"; break;
        case OV_EBADLINK:    what = "invalid stream section"; break;
        case OV_ENOSEEK:     what = "the stream cannot seek"; break;
        default:             break;
    }

    return "libvorbisfile: " + juce::String (what) + " (" + juce::String (error) + ")";
}

//==================================================================================================
// libvorbis sizes what it makes of a setup header's codebooks by the entry counts the header claims, and
// an ordered codebook claims 2^22 entries in a dozen bytes: tables of that many on the heap, and one of
// eight bytes per entry on the stack when it readies a codebook to decode, which overflows the stack from
// a file of a few kilobytes. Encoders write codebooks of at most a few thousand entries and some 75,000
// values (entries times dimensions plus one) per stream; these bounds leave ten times that, and bound
// the work of reading every link's codebooks twice (here, and when decoding reaches the link) to some
// sixteen streams' worth.
constexpr long maxCodebookEntries = 1L << 16;
constexpr juce::int64 maxStreamCodebookValues = juce::int64 { 1 } << 20;
constexpr juce::int64 maxFileCodebookValues = juce::int64 { 1 } << 24;

// Vorbis streams whose headers may be under way at once (a link may group several streams).
constexpr std::size_t maxHeaderStreams = 16;

// Streams in a file, every link of a chained file one at least, each of whose serial numbers the check
// keeps and compares with every later one's.
constexpr std::size_t maxStreams = 1024;

const char* const noVorbisHeaders = "no complete Vorbis headers on valid Ogg pages at the start";

/** The number of bits of value, as the format counts them for a run of codeword lengths. */
int bitsOf (long value)
{
    int bits = 0;

    for (; value > 0; value >>= 1)
        ++bits;

    return bits;
}

/** The greatest r with r^dimensions <= entries, at least 1: the values per dimension of a lattice codebook.
    Counted with integers, as libvorbis verifies its own count. */
juce::int64 latticeValues (long entries, long dimensions)
{
    const auto fits = [entries, dimensions] (juce::int64 root)
    {
        juce::int64 power = 1;

        for (long d = 0; d < dimensions && power <= entries; ++d)
            power *= root;

        return power <= entries;
    };

    juce::int64 low = 1, high = juce::jmax (1L, entries);

    while (low < high)
    {
        const auto middle = low + (high - low + 1) / 2;

        if (fits (middle))
            low = middle;
        else
            high = middle - 1;
    }

    return low;
}

/** Moves the reader past one codebook of a setup header and adds its values (entries times dimensions plus
    one) to values: empty, or why the codebook is refused. A codebook this cannot follow to its end is
    refused: libvorbis refuses it too, or reads it otherwise than counted here. */
juce::String skipCodebook (oggpack_buffer& bits, juce::int64& values)
{
    const char* const unreadable = "a codebook that cannot be read to its end";

    if (oggpack_read (&bits, 24) != 0x564342)
        return unreadable;

    const auto dimensions = oggpack_read (&bits, 16);
    const auto entries = oggpack_read (&bits, 24);

    if (dimensions < 0 || entries < 0)
        return unreadable;

    if (entries > maxCodebookEntries)
        return "a codebook of " + juce::String (entries) + " entries, more than " + juce::String (maxCodebookEntries);

    values += juce::int64 { entries } * (dimensions + 1);

    // The codeword lengths: one per entry, each flagged as used or not when the book is sparse, or in runs
    // of rising length.
    const auto ordered = oggpack_read (&bits, 1);

    if (ordered == 0)
    {
        const auto sparse = oggpack_read (&bits, 1);

        if (sparse < 0)
            return unreadable;

        for (long i = 0; i < entries; ++i)
        {
            const auto used = sparse == 0 ? 1 : oggpack_read (&bits, 1);

            if (used < 0 || (used == 1 && oggpack_read (&bits, 5) < 0))
                return unreadable;
        }
    }
    else if (ordered == 1)
    {
        for (long i = 0, length = oggpack_read (&bits, 5) + 1; i < entries; ++length)
        {
            const auto run = oggpack_read (&bits, bitsOf (entries - i));

            if (length < 1 || length > 32 || run < 0 || run > entries - i)
                return unreadable;

            i += run;
        }
    }
    else
        return unreadable;

    // The values: none, a lattice of latticeValues per dimension, or one per entry and dimension.
    const auto mapping = oggpack_read (&bits, 4);

    if (mapping == 0)
        return {};

    if (mapping != 1 && mapping != 2)
        return unreadable;

    oggpack_adv (&bits, 32 + 32);   // the least value and the step
    const auto valueBits = oggpack_read (&bits, 4) + 1;
    const auto sequenced = oggpack_read (&bits, 1);

    if (valueBits < 1 || sequenced < 0 || dimensions < 1)
        return unreadable;

    const auto count = entries < 1 ? 0 : mapping == 1 ? latticeValues (entries, dimensions)
                                                       : juce::int64 { entries } * dimensions;
    auto skip = count * valueBits;

    if (skip > juce::int64 { bits.storage } * 8 - oggpack_bits (&bits))
        return unreadable;

    for (constexpr juce::int64 step = 1 << 20; skip > 0; skip -= step)
        oggpack_adv (&bits, static_cast<int> (juce::jmin (skip, step)));

    return {};
}

bool isSetupHeader (const ogg_packet& packet)
{
    return packet.bytes >= 7 && packet.packet[0] == 5 && std::memcmp (packet.packet + 1, "vorbis", 6) == 0;
}

//==================================================================================================
/** Walks an Ogg stream page by page to see whether libvorbisfile may read it: see check(). */
class VorbisStreamCheck
{
public:
    VorbisStreamCheck()
    {
        ogg_sync_init (&sync);
        streams.reserve (maxHeaderStreams);
    }

    ~VorbisStreamCheck()
    {
        while (! streams.empty())
            _end (streams.back());

        ogg_sync_clear (&sync);
    }

    /** Empty when the stream may go to libvorbisfile, else why not. It must start with a Vorbis stream's
        three header packets on valid pages of one logical stream with nothing before them, the first page
        holding the identification header alone: libvorbisfile skips whatever precedes the first valid
        page it finds, so without this a file of any kind holding an Ogg Vorbis stream somewhere would be
        read as one. Every Vorbis stream that begins later, as each link of a chained file does, must have
        its three headers too, at the first stream's rate and channel count and under a serial number of
        its own: libvorbisfile reads each link's headers when decoding reaches it, and stops there, in
        silence, when they are damaged or missing; it goes on through a link of another serial number
        only. libvorbis must accept every header, and the codebooks of every setup header must stay within
        the bounds above. The stream is read to its end, and left at an unspecified position. */
    juce::String check (juce::InputStream& input)
    {
        for (;;)
        {
            ogg_page page;
            const auto found = ogg_sync_pageseek (&sync, &page);

            if (found == 0)
            {
                constexpr int chunk = 4096;
                auto* buffer = ogg_sync_buffer (&sync, chunk);

                if (buffer == nullptr)
                    return "no memory to read pages into";

                const auto got = input.read (buffer, chunk);

                if (got <= 0)
                    break;

                if (ogg_sync_wrote (&sync, got) != 0)
                    return "no memory to read pages into";

                continue;
            }

            // Skipped bytes: something before the first page, or a page that fails its checksum. Past the
            // first stream's headers, a damaged page is the decoder's to step over, unless it held a
            // header, which the end of the walk finds missing.
            if (found < 0)
            {
                if (! firstHeadersDone)
                    return noVorbisHeaders;

                continue;
            }

            const auto reason = _takePage (page);

            if (reason.isNotEmpty())
                return reason;
        }

        if (! firstHeadersDone)
            return noVorbisHeaders;

        if (linkBeginning && ! linkHasVorbis)
            return noVorbisLink;

        return streams.empty() ? juce::String() : juce::String (incompleteHeaders);
    }

private:
    static constexpr const char* incompleteHeaders = "a later Vorbis stream's headers are damaged or incomplete";
    static constexpr const char* noVorbisLink = "a later link of the chain holds no Vorbis stream";

    struct HeaderStream
    {
        ogg_stream_state state;
        vorbis_info info;
        vorbis_comment comment;
        int headers = 0;      // header packets taken so far
        bool first = false;   // the file's first stream
    };

    juce::String _takePage (ogg_page& page)
    {
        const auto serial = ogg_page_serialno (&page);
        const bool beginning = ogg_page_bos (&page) != 0;
        const bool firstPage = ! started;

        // The first stream's headers come first and alone.
        if ((firstPage && ! beginning) || (! firstPage && ! firstHeadersDone && serial != firstSerial))
            return noVorbisHeaders;

        // A link begins with the first pages of all its streams; libvorbisfile decodes its first Vorbis
        // stream, and stops where a link has none.
        if (! beginning && linkBeginning && ! linkHasVorbis)
            return noVorbisLink;

        linkHasVorbis = linkHasVorbis && ! (beginning && ! linkBeginning);
        linkBeginning = beginning;

        if (beginning)
        {
            const auto reason = _beginStream (page, firstPage);

            if (reason.isNotEmpty())
                return reason;
        }

        auto* headerStream = _find (serial);

        if (headerStream == nullptr)
            return {};

        const auto refusal = headerStream->first ? noVorbisHeaders : incompleteHeaders;

        if (! beginning && ogg_stream_pagein (&headerStream->state, &page) != 0)
            return refusal;

        ogg_packet packet;
        int result = 0;

        while (headerStream->headers < 3 && (result = ogg_stream_packetout (&headerStream->state, &packet)) != 0)
        {
            // A gap in the headers: libvorbisfile takes no such link.
            if (result < 0)
                return refusal;

            const auto reason = _takeHeader (*headerStream, packet);

            if (reason.isNotEmpty())
                return reason;
        }

        if (firstPage && (headerStream->headers != 1 || ogg_stream_packetpeek (&headerStream->state, nullptr) != 0))
            return noVorbisHeaders;

        if (headerStream->headers == 3)
        {
            firstHeadersDone = firstHeadersDone || headerStream->first;
            _end (*headerStream);
        }

        return {};
    }

    /** Starts a stream of headers at its first page, which holds its first packet, when that is a Vorbis
        identification header: the only streams libvorbisfile reads headers of. */
    juce::String _beginStream (ogg_page& page, bool firstPage)
    {
        const auto serial = ogg_page_serialno (&page);

        // Every stream begins once, under a serial number of its own: libvorbisfile sees a new link only
        // where the number changes, and decodes a stream joined to itself (as `cat a.ogg a.ogg` joins
        // it) on through the second copy's headers as if they were audio.
        if (std::find (begunSerials.begin(), begunSerials.end(), serial) != begunSerials.end())
            return "chained links share the serial number " + juce::String::toHexString (serial)
                   + ", which libvorbisfile cannot tell apart";

        if (begunSerials.size() >= maxStreams)
            return "more than " + juce::String (maxStreams) + " streams";

        begunSerials.push_back (serial);

        HeaderStream headerStream;

        if (ogg_stream_init (&headerStream.state, serial) != 0)
            return "no memory for a stream's headers";

        ogg_packet packet;
        const bool vorbis = ogg_stream_pagein (&headerStream.state, &page) == 0
                            && ogg_stream_packetpeek (&headerStream.state, &packet) == 1
                            && vorbis_synthesis_idheader (&packet) == 1;

        if (! vorbis || streams.size() >= maxHeaderStreams)
        {
            ogg_stream_clear (&headerStream.state);

            if (firstPage)
                return noVorbisHeaders;

            return vorbis ? "more than " + juce::String (maxHeaderStreams) + " Vorbis streams begin before their headers end"
                          : juce::String();
        }

        if (firstPage)
        {
            started = true;
            firstSerial = serial;
        }

        linkHasVorbis = true;
        headerStream.first = firstPage;
        vorbis_info_init (&headerStream.info);
        vorbis_comment_init (&headerStream.comment);
        streams.push_back (headerStream);
        return {};
    }

    juce::String _takeHeader (HeaderStream& headerStream, ogg_packet& packet)
    {
        ++headerStream.headers;

        // The codebooks are counted before libvorbis sees them.
        if (isSetupHeader (packet))
        {
            const auto reason = _checkCodebooks (packet);

            if (reason.isNotEmpty())
                return reason;
        }

        if (vorbis_synthesis_headerin (&headerStream.info, &headerStream.comment, &packet) != 0)
            return headerStream.first ? noVorbisHeaders : incompleteHeaders;

        // Every stream plays as part of one sound: at the first one's rate, in its channels.
        if (headerStream.headers == 1)
        {
            const auto& info = headerStream.info;

            if (headerStream.first)
            {
                channels = info.channels;
                rate = info.rate;
            }
            else if (info.channels != channels || info.rate != rate)
            {
                return "chained links of differing rates or channel counts: a later one has " + juce::String (info.channels)
                       + " channels at " + juce::String (info.rate) + " Hz, the first " + juce::String (channels) + " at "
                       + juce::String (rate) + " Hz";
            }
        }

        return {};
    }

    juce::String _checkCodebooks (const ogg_packet& packet)
    {
        if (packet.bytes > std::numeric_limits<int>::max())
            return "a Vorbis setup header of more than 2 GB";

        oggpack_buffer bits;
        oggpack_readinit (&bits, packet.packet, static_cast<int> (packet.bytes));
        oggpack_adv (&bits, 7 * 8);   // the packet type and "vorbis"
        const auto books = oggpack_read (&bits, 8) + 1;
        juce::int64 values = 0;

        for (long book = 0; book < books; ++book)
        {
            const auto reason = skipCodebook (bits, values);

            if (reason.isNotEmpty())
                return "Vorbis setup header: " + reason;
        }

        fileValues += values;

        if (values > maxStreamCodebookValues)
            return "Vorbis setup header: codebooks of " + juce::String (values) + " values, more than "
                   + juce::String (maxStreamCodebookValues);

        if (fileValues > maxFileCodebookValues)
            return "Vorbis setup headers: codebooks of " + juce::String (fileValues) + " values in all links, more than "
                   + juce::String (maxFileCodebookValues);

        return {};
    }

    HeaderStream* _find (int serial)
    {
        for (auto& headerStream : streams)
            if (headerStream.state.serialno == serial)
                return &headerStream;

        return nullptr;
    }

    /** Forgets a stream whose headers are through. */
    void _end (HeaderStream& headerStream)
    {
        ogg_stream_clear (&headerStream.state);
        vorbis_comment_clear (&headerStream.comment);
        vorbis_info_clear (&headerStream.info);
        std::swap (headerStream, streams.back());
        streams.pop_back();
    }

    ogg_sync_state sync;
    std::vector<HeaderStream> streams;   // Vorbis streams whose headers are still to come
    std::vector<int> begunSerials;       // every stream's, in the order they began
    bool started = false, firstHeadersDone = false;
    bool linkBeginning = false, linkHasVorbis = false;   // the last page began a stream; so did a Vorbis one of its link
    int firstSerial = 0, channels = 0;
    long rate = 0;
    juce::int64 fileValues = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorbisStreamCheck)
};

//==================================================================================================
struct FileDeleter
{
    void operator() (OggVorbis_File* file) const noexcept
    {
        ov_clear (file);
        delete file;
    }
};

// The decoder keeps pointers into its own state, so it stays where it was opened.
using VorbisFile = std::unique_ptr<OggVorbis_File, FileDeleter>;

/** A decoder at the stream's first frame, or null with the reason. */
VorbisFile openFile (juce::InputStream& stream, juce::String& whyRefused)
{
    if (! stream.setPosition (0))
    {
        whyRefused = "the stream cannot go back to its start";
        return {};
    }

    auto opening = std::make_unique<OggVorbis_File>();
    const auto opened = ov_open_callbacks (&stream, opening.get(), nullptr, 0, streamCallbacks);

    // A failed opening has cleared the decoder already.
    if (opened != 0)
    {
        whyRefused = describe (opened);
        return {};
    }

    return VorbisFile (opening.release());
}

/** Decodes up to frames frames and drops them: the number decoded, fewer where the stream ends. A gap in the
    data (a page lost or damaged) is stepped over, as the reader steps over it. */
juce::int64 skipFrames (OggVorbis_File& file, juce::int64 frames)
{
    juce::int64 done = 0;

    while (done < frames)
    {
        float** planes = nullptr;
        int link = 0;
        const auto got = ov_read_float (&file, &planes, static_cast<int> (juce::jmin (frames - done, juce::int64 { 1 } << 14)),
                                        &link);

        if (got == OV_HOLE)
            continue;

        if (got <= 0)
            break;

        done += got;
    }

    return done;
}

//==================================================================================================
class VorbisReader final : public QVXDecoderReader
{
public:
    VorbisReader (juce::InputStream* stream, const juce::String& name, VorbisFile openedFile, int channels, long rate,
                  juce::int64 frames)
        : QVXDecoderReader (stream, name, channels),
          file (std::move (openedFile))
    {
        sampleRate = static_cast<double> (rate);
        lengthInSamples = frames;
        bitsPerSample = 16;   // as the library reader reports it
        usesFloatingPointData = true;
    }

protected:
    /** The decoder reads forwards only: it starts again from the stream's start and drops the frames
        before the one asked for. */
    juce::int64 seekDecoder (juce::int64 frame) override
    {
        juce::String whyRefused;
        file.reset();
        file = openFile (*input, whyRefused);
        return file != nullptr && skipFrames (*file, frame) == frame ? frame : -1;
    }

    int decodeFrames (float* destination, int maxFrames) override
    {
        while (file != nullptr)
        {
            float** planes = nullptr;
            int link = 0;
            const auto got = ov_read_float (file.get(), &planes, maxFrames, &link);

            // A gap in the data, or the seam between two links: decoding goes on with the next whole packet.
            if (got == OV_HOLE)
                continue;

            // Every link has the first one's channel count (checked on opening); the check keeps a
            // decoder that strays into another from reading past its planes.
            const auto* info = ov_info (file.get(), -1);

            if (got <= 0 || got > maxFrames || info == nullptr || info->channels != static_cast<int> (numChannels))
                return 0;

            const auto frames = static_cast<int> (got);

            for (unsigned int channel = 0; channel < numChannels; ++channel)
                for (int i = 0; i < frames; ++i)
                    destination[static_cast<std::size_t> (i) * numChannels + channel] = planes[channel][i];

            return frames;
        }

        return 0;
    }

private:
    VorbisFile file;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VorbisReader)
};

/** A reader of the stream, which it then owns, or null with the reason. */
juce::AudioFormatReader* openReader (juce::InputStream& stream, const juce::String& formatName, juce::String& whyRefused)
{
    // A stream that fails its first read is not moved again: a file stream that failed is closed.
    whyRefused = VorbisStreamCheck().check (stream);

    if (whyRefused.isNotEmpty())
        return nullptr;

    // The length is what the stream decodes to, counted by decoding it once: a stream read from its start
    // knows no more, and granule positions may claim anything. The count stops one frame past what a
    // sample may hold: a few kilobytes of one-byte packets in 255 channels decode to billions of samples.
    auto counting = openFile (stream, whyRefused);

    if (counting == nullptr)
        return nullptr;

    const auto countedChannels = ov_info (counting.get(), -1)->channels;
    const auto tooLong = QVXSafeAudioFormat::framesPastTheCap (countedChannels);
    const auto frames = skipFrames (*counting, tooLong);
    counting.reset();

    if (frames >= tooLong)
    {
        whyRefused = QVXSafeAudioFormat::describeTooLong (countedChannels, frames, true);
        return nullptr;
    }

    auto file = openFile (stream, whyRefused);

    if (file == nullptr)
        return nullptr;

    const auto* first = ov_info (file.get(), -1);
    const auto channels = first->channels;
    const auto rate = first->rate;
    return new VorbisReader (&stream, formatName, std::move (file), channels, rate, frames);
}
} // namespace

//==================================================================================================
QVXVorbisFormat::QVXVorbisFormat()
    : QVXLibraryWriterFormat (std::make_unique<juce::OggVorbisAudioFormat>())
{
}

QVXVorbisFormat::~QVXVorbisFormat() = default;

juce::AudioFormatReader* QVXVorbisFormat::createCheckedReader (juce::InputStream* sourceStream,
                                                               bool deleteStreamIfOpeningFails,
                                                               juce::String& whyRefused)
{
    return openChecked (sourceStream, deleteStreamIfOpeningFails, whyRefused,
                        [&] (juce::InputStream& stream) { return openReader (stream, getFormatName(), whyRefused); });
}


