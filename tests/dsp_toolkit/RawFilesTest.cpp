/*
 * Checks saving, loading and measuring files of bare 32-bit floats without a header, then the
 * aligned allocators and a power-of-two helper. Sizes, offsets and return values count samples of
 * four bytes, and -1 reports a failure. The file tests share a fixture that gives each test its
 * own temporary folder and removes it afterwards. Buffers are filled with marker values
 * beforehand, so that a load that writes too far shows up.
 */
#include "dsp_toolkit/blkdsp/BlkDsp.h"
#include "support/ReferenceData.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

using icstdsp::BlkDsp;
namespace fs = std::filesystem;

class DspToolkitRawFiles : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "tovren-rawfiles-XXXXXX").string();
        // mkdtemp replaces the X characters in the string itself, so it needs the writable buffer,
        // and the folder can only be taken from pattern afterwards. If it fails, the test body is
        // skipped.
        ASSERT_NE (mkdtemp (pattern.data()), nullptr);
        folder = pattern;
    }

    void TearDown() override
    {
        std::error_code ignored;
        // The overload with an error code does not throw, so a failed removal cannot turn into a
        // test failure.
        fs::remove_all (folder, ignored);
    }

    std::string path (const char* name) const { return (folder / name).string(); }

    // The stream closes on return, so the bytes are in the file before a test opens it again.
    void writeBytes (const std::string& file, const std::vector<unsigned char>& bytes) const
    {
        std::ofstream out (file, std::ios::binary);
        out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    }

    fs::path folder;
};

TEST_F (DspToolkitRawFiles, RoundTripAndAppendBuildOneSequence)
{
    const auto file = path ("round.raw");
    float first[3] = { 1.0f, -2.5f, 3.0f }, second[2] = { 1e-30f, -7.0f };
    EXPECT_EQ (BlkDsp::save (first, 3, file.c_str(), false), 3);
    EXPECT_EQ (BlkDsp::save (second, 2, file.c_str(), true), 2);
    EXPECT_EQ (fs::file_size (file), 20u);
    EXPECT_EQ (BlkDsp::getsize (file.c_str()), 5);

    std::vector<float> back (6, 99.0f);
    EXPECT_EQ (BlkDsp::load (back.data(), 6, file.c_str(), 0), 5);
    // Six samples were asked for and five exist, so the last element keeps its 99.
    EXPECT_EQ (back, (std::vector<float> { 1.0f, -2.5f, 3.0f, 1e-30f, -7.0f, 99.0f }));

    // Appending creates a missing file; writing without append truncates.
    const auto fresh = path ("fresh.raw");
    EXPECT_EQ (BlkDsp::save (second, 2, fresh.c_str(), true), 2);
    // Saving zero samples without append still opens the file and empties it: the 8 bytes from the
    // line before are gone.
    EXPECT_EQ (BlkDsp::save (first, 0, fresh.c_str(), false), 0);
    EXPECT_EQ (fs::file_size (fresh), 0u);
    EXPECT_EQ (BlkDsp::getsize (fresh.c_str()), 0);
}

TEST_F (DspToolkitRawFiles, ReadsWhatNumpyWrites)
{
    const tovren_test::ReferenceFile reference ("raw_file.txt");
    std::vector<unsigned char> bytes;
    // The reference file lists the bytes as numbers, so each is narrowed back to one byte.
    for (const double b : reference.get ("tofile_bytes"))
        bytes.push_back (static_cast<unsigned char> (b));
    const auto file = path ("numpy.raw");
    writeBytes (file, bytes);
    const auto expected = reference.getFloat ("values");
    ASSERT_EQ (BlkDsp::getsize (file.c_str()), static_cast<int> (expected.size()));
    std::vector<float> back (expected.size());
    EXPECT_EQ (BlkDsp::load (back.data(), static_cast<int> (back.size()), file.c_str(), 0), static_cast<int> (expected.size()));
    EXPECT_EQ (back, expected);

    // And writes the same bytes.
    const auto ours = path ("ours.raw");
    ASSERT_EQ (BlkDsp::save (back.data(), static_cast<int> (back.size()), ours.c_str(), false), static_cast<int> (back.size()));
    std::ifstream in (ours, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    const std::vector<unsigned char> written ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    EXPECT_EQ (written, bytes);
}

TEST_F (DspToolkitRawFiles, ShortFilesTrailingBytesAndOffsets)
{
    // 10 bytes: two whole samples and two stray bytes.
    const auto shortFile = path ("short.raw");
    // In little-endian order 0, 0, 128, 63 is 0x3F800000, or 1.0, and 0, 0, 0, 64 is 0x40000000,
    // or 2.0. The stray 1 and 2 are not counted, loaded or reported as an error.
    writeBytes (shortFile, { 0, 0, 128, 63, 0, 0, 0, 64, 1, 2 });
    EXPECT_EQ (BlkDsp::getsize (shortFile.c_str()), 2);
    std::vector<float> back (5, -1.0f);
    EXPECT_EQ (BlkDsp::load (back.data(), 5, shortFile.c_str(), 0), 2);
    EXPECT_EQ (back, (std::vector<float> { 1.0f, 2.0f, -1.0f, -1.0f, -1.0f }));

    const auto file = path ("five.raw");
    float five[5] = { 0, 1, 2, 3, 4 };
    ASSERT_EQ (BlkDsp::save (five, 5, file.c_str(), false), 5);
    std::vector<float> part (4, -1.0f);
    // Offset 3 of 5 leaves two samples. An offset past the end is no error and loads 0, while a
    // negative one is refused with -1; neither changes the buffer.
    EXPECT_EQ (BlkDsp::load (part.data(), 4, file.c_str(), 3), 2);
    EXPECT_EQ (part, (std::vector<float> { 3.0f, 4.0f, -1.0f, -1.0f }));
    EXPECT_EQ (BlkDsp::load (part.data(), 4, file.c_str(), 9), 0);
    EXPECT_EQ (BlkDsp::load (part.data(), 4, file.c_str(), -1), -1);
    EXPECT_EQ (part, (std::vector<float> { 3.0f, 4.0f, -1.0f, -1.0f }));
}

TEST_F (DspToolkitRawFiles, FailuresReportMinusOneAndTouchNothing)
{
    // The empty path is refused before any file function sees it: nothing appears in the working
    // folder, which is ours for the call.
    const auto previous = fs::current_path();
    // The working folder belongs to the whole process. The checks up to its restoration use
    // EXPECT, which carries on after a failure, so the folder is put back before TearDown deletes
    // this one.
    fs::current_path (folder);
    float data[2] = { 5.0f, 6.0f };
    EXPECT_EQ (BlkDsp::save (data, 2, "", false), -1);
    EXPECT_EQ (BlkDsp::save (data, 2, "", true), -1);
    EXPECT_EQ (BlkDsp::load (data, 2, "", 0), -1);
    EXPECT_EQ (BlkDsp::getsize (""), -1);
    EXPECT_TRUE (fs::is_empty (folder));
    fs::current_path (previous);
    EXPECT_EQ (data[0], 5.0f);

    const auto missing = path ("missing.raw");
    EXPECT_EQ (BlkDsp::load (data, 2, missing.c_str(), 0), -1);
    EXPECT_EQ (BlkDsp::getsize (missing.c_str()), -1);
    // Missing parent folders are not created, so the save fails.
    EXPECT_EQ (BlkDsp::save (data, 2, path ("no/such/folder.raw").c_str(), false), -1);
    EXPECT_FALSE (fs::exists (missing));
}

TEST_F (DspToolkitRawFiles, SparseFilesBeyondTwoGibibytesKeepTheirTrueCount)
{
    // Sparse: the sizes cost no disk space.
    const auto big = path ("big.raw");
    const std::uintmax_t threeGiB = std::uintmax_t (3) << 30;
    {
        std::ofstream create (big, std::ios::binary);
    }
    // 3 GiB + 6 bytes hold 805,306,369 whole samples and two stray bytes. The byte count no longer
    // fits an int, but the sample count does.
    fs::resize_file (big, threeGiB + 6);
    EXPECT_EQ (BlkDsp::getsize (big.c_str()), static_cast<int> (threeGiB / 4 + 1));

    // A sample past 2 GiB is reachable by its offset.
    {
        // Opening for reading as well as writing keeps the contents; a plain output stream would
        // truncate the file.
        std::fstream out (big, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp (static_cast<std::streamoff> (threeGiB - 4));
        const float marker = 42.5f;
        out.write (reinterpret_cast<const char*> (&marker), sizeof (marker));
    }
    float read[2] = { 0.0f, -1.0f };
    // The offset is sample 805,306,367, the last one below 3 GiB, where the marker was written.
    // The second sample read comes from the 6-byte tail, which was never written and reads as
    // zero.
    EXPECT_EQ (BlkDsp::load (read, 2, big.c_str(), static_cast<int> (threeGiB / 4 - 1)), 2);
    EXPECT_EQ (read[0], 42.5f);
    EXPECT_EQ (read[1], 0.0f);

    // INT_MAX samples still fit; one more does not.
    fs::resize_file (big, std::uintmax_t (INT_MAX) * 4 + 3);
    EXPECT_EQ (BlkDsp::getsize (big.c_str()), INT_MAX);
    fs::resize_file (big, (std::uintmax_t (INT_MAX) + 1) * 4);
    EXPECT_EQ (BlkDsp::getsize (big.c_str()), -1);
}

TEST (DspToolkitAlignedStorage, IsSixteenByteAlignedAndNullForImpossibleSizes)
{
    for (const int n : { 0, 1, 3, 17, 1000, 65537 })
    {
        float* f = BlkDsp::sseallocf (n);
        double* d = BlkDsp::sseallocd (n);
        int* i = BlkDsp::ssealloci (n);
        // For size 0 a null result is accepted as well: its address is 0, which passes the
        // alignment checks, and it can be released.
        if (n > 0)
        {
            ASSERT_NE (f, nullptr);
            ASSERT_NE (d, nullptr);
            ASSERT_NE (i, nullptr);
            f[n - 1] = 1.0f;   // the whole size is usable (the sanitizer checks the bounds)
            d[n - 1] = 1.0;
            i[n - 1] = 1;
        }
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (f) % 16, 0u) << n;
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (d) % 16, 0u) << n;
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (i) % 16, 0u) << n;
        BlkDsp::ssefree (f);
        BlkDsp::ssefree (d);
        BlkDsp::ssefree (i);
    }
    for (const int n : { -1, INT_MIN })
    {
        EXPECT_EQ (BlkDsp::sseallocf (n), nullptr);
        EXPECT_EQ (BlkDsp::sseallocd (n), nullptr);
        EXPECT_EQ (BlkDsp::ssealloci (n), nullptr);
    }
    BlkDsp::ssefree (nullptr);
}

TEST (DspToolkitAlignedStorage, TwoPowNToNRecoversEveryExponent)
{
    // Stops at 30 because 1 << 30 is the largest power of two in a positive int. INT_MIN has only
    // the top bit set, so it stands for exponent 31.
    for (int k = 0; k < 31; ++k)
        EXPECT_EQ (BlkDsp::twopownton (1 << k), k);
    EXPECT_EQ (BlkDsp::twopownton (INT_MIN), 31);
    EXPECT_EQ (BlkDsp::twopownton (1024), 10);
}

} // namespace
