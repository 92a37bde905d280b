/*
 * Tests CircBuffer, a float ring buffer with consuming reads, passive reads at an offset from the
 * read position, and a fixed capacity. Writes and reads are all or nothing: a request that does
 * not fit returns false and leaves the contents alone. Fixed scenarios cover the full buffer,
 * wrap-around, passive windows, reset and buffers without storage. A random run then compares
 * every result with a simple deque model.
 */
#include "dsp_toolkit/blkdsp/CircBuffer.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <type_traits>
#include <vector>

namespace
{

using icstdsp::CircBuffer;

// It owns its storage: a copy would free it twice.
static_assert (! std::is_copy_constructible_v<CircBuffer> && ! std::is_copy_assignable_v<CircBuffer>);
// Moves are ruled out too, so an owner has to construct the buffer in place or hold it through a
// pointer.
static_assert (! std::is_move_constructible_v<CircBuffer> && ! std::is_move_assignable_v<CircBuffer>);

// Returns n consecutive values starting at from, so ramp (4, 1) is 1, 2, 3, 4. Distinct values
// make a misplaced sample visible.
std::vector<float> ramp (int n, float from)
{
    std::vector<float> values (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        values[i] = from + float (i);
    return values;
}

TEST (DspToolkitCircBuffer, FillsToCapacityAndWrapsAround)
{
    CircBuffer buffer (4);
    EXPECT_EQ (buffer.GetWriteSize(), 4);
    EXPECT_EQ (buffer.GetReadSize(), 0);
    const auto four = ramp (4, 1.0f);
    EXPECT_TRUE (buffer.Write (four.data(), 4));
    EXPECT_EQ (buffer.GetReadSize(), 4);   // full is not mistaken for empty
    EXPECT_EQ (buffer.GetWriteSize(), 0);
    float extra = 5.0f;
    EXPECT_FALSE (buffer.Write (&extra, 1));
    std::vector<float> out (4, 0.0f);
    EXPECT_TRUE (buffer.Read (out.data(), 4));
    EXPECT_EQ (out, four);
    EXPECT_EQ (buffer.GetReadSize(), 0);

    // 3 in, 3 out, then 4 across the end of the storage.
    CircBuffer wrap (4);
    // Moving both positions forward by three first leaves too little room before the end of the
    // storage, so the next four samples have to be split between its end and its start.
    const auto three = ramp (3, 10.0f);
    ASSERT_TRUE (wrap.Write (three.data(), 3));
    ASSERT_TRUE (wrap.Read (out.data(), 3));
    const auto next = ramp (4, 20.0f);
    EXPECT_TRUE (wrap.Write (next.data(), 4));
    std::vector<float> none (5, -1.0f);
    // Five samples are asked for while four are pending. The failed call must not consume any of
    // them, which the successful read of four confirms.
    EXPECT_FALSE (wrap.Read (none.data(), 5));
    EXPECT_EQ (none, std::vector<float> (5, -1.0f));   // a failed read copies nothing
    EXPECT_TRUE (wrap.Read (out.data(), 4));
    EXPECT_EQ (out, next);
}

TEST (DspToolkitCircBuffer, PassiveReadsLookBackAndAheadWithoutConsuming)
{
    CircBuffer buffer (6);
    const auto values = ramp (6, 1.0f);
    ASSERT_TRUE (buffer.Write (values.data(), 6));
    std::vector<float> out (3);
    ASSERT_TRUE (buffer.Read (out.data(), 3));   // 1 2 3 read; 4 5 6 pending

    std::vector<float> window (4);
    // The offset counts from the next unread sample, which is 4. Offset -2 therefore starts at the
    // consumed sample 2, and offset 1 skips ahead to 5.
    EXPECT_TRUE (buffer.ReadPassive (window.data(), 4, -2));
    EXPECT_EQ (window, (std::vector<float> { 2, 3, 4, 5 }));
    EXPECT_TRUE (buffer.ReadPassive (window.data(), 2, 1));
    EXPECT_EQ (window[0], 5.0f);
    EXPECT_EQ (window[1], 6.0f);
    // The window may not cover the write position.
    std::fill (window.begin(), window.end(), -1.0f);
    // Only three samples are pending, so a window of four from offset 0 would run into the write
    // position. The next one starts four back; the write position is three ahead, and in a ring of
    // seven slots both are the same place.
    EXPECT_FALSE (buffer.ReadPassive (window.data(), 4, 0));
    EXPECT_FALSE (buffer.ReadPassive (window.data(), 3, -1 - 3));   // from the oldest slot round to w
    EXPECT_EQ (window, std::vector<float> (4, -1.0f));
    EXPECT_FALSE (buffer.ReadPassive (window.data(), 1, 99));        // beyond the storage: refused

    // An ordinary read still returns 4, 5, 6, which shows that the passive reads did not move the
    // read position.
    ASSERT_TRUE (buffer.Read (out.data(), 3));
    EXPECT_EQ (out, (std::vector<float> { 4, 5, 6 }));
}

TEST (DspToolkitCircBuffer, ResetAndBuffersWithoutStorage)
{
    CircBuffer buffer (5);
    const auto values = ramp (4, 1.0f);
    ASSERT_TRUE (buffer.Write (values.data(), 4));
    buffer.Reset();
    EXPECT_EQ (buffer.GetReadSize(), 0);
    EXPECT_EQ (buffer.GetWriteSize(), 5);
    std::vector<float> slots (6, -1.0f);
    // The ring has one slot more than its capacity, six here. With the buffer empty, offset 1 is
    // the slot after the write position, and five samples from there go once round. They read as
    // zero, so Reset also clears old samples.
    EXPECT_TRUE (buffer.ReadPassive (slots.data(), 5, 1));   // every slot but the write position's
    EXPECT_EQ (std::vector<float> (slots.begin(), slots.begin() + 5), std::vector<float> (5, 0.0f));

    // A capacity of zero or less gives a buffer that refuses everything. The write size of -1 fits
    // that: it is below any count, so even a write of 0 samples fails. Reset must still be
    // callable.
    for (const int capacity : { 0, -3 })
    {
        CircBuffer empty (capacity);
        EXPECT_EQ (empty.GetReadSize(), 0);
        EXPECT_EQ (empty.GetWriteSize(), -1);
        float sample = 1.0f;
        EXPECT_FALSE (empty.Write (&sample, 1));
        EXPECT_FALSE (empty.Write (&sample, 0));
        EXPECT_FALSE (empty.Read (&sample, 1));
        EXPECT_FALSE (empty.ReadPassive (&sample, 1, -1));
        empty.Reset();
    }
}

TEST (DspToolkitCircBuffer, RandomOperationsMatchADequeModel)
{
    std::mt19937 random (2809);
    for (const int capacity : { 1, 7, 64 })
    {
        SCOPED_TRACE (capacity);
        CircBuffer buffer (capacity);
        std::deque<float> model;
        std::vector<float> history;   // everything written, to check passive reads into the past
        // Index into history of the next unread sample; passive offsets are added to it.
        std::size_t consumed = 0;
        float counter = 0.0f;
        // Lengths go up to two above the capacity, so requests that cannot fit occur regularly. Of
        // the ten choices four write, four read and two read passively.
        std::uniform_int_distribution<int> length (0, capacity + 2), choice (0, 9);
        for (int step = 0; step < 3000; ++step)
        {
            const int n = length (random);
            std::vector<float> block (static_cast<std::size_t> (n));
            const int what = choice (random);
            if (what < 4)
            {
                // Every stored sample gets its own number, and a refused write takes its numbers
                // back. At most 3000 * 66 values are drawn, far below 2^24, so float counts them
                // exactly.
                for (auto& v : block)
                    v = ++counter;
                const bool fits = n <= capacity - int (model.size());
                ASSERT_EQ (buffer.Write (block.data(), n), fits);
                if (fits)
                {
                    model.insert (model.end(), block.begin(), block.end());
                    history.insert (history.end(), block.begin(), block.end());
                }
                else
                    counter -= float (n);
            }
            else if (what < 8)
            {
                const bool fits = n <= int (model.size());
                ASSERT_EQ (buffer.Read (block.data(), n), fits);
                if (fits)
                    for (int i = 0; i < n; ++i)
                    {
                        ASSERT_EQ (block[i], model.front());
                        model.pop_front();
                        ++consumed;
                    }
            }
            else
            {
                // Back into consumed samples still in their slots (at most capacity - pending of
                // them survive), or ahead into the pending ones.
                const int pending = int (model.size());
                // With capacity 7, 3 pending and 10 consumed, 4 old samples are still readable and
                // offsets run from -4 to 3. At -4 up to 7 samples fit; at 3 the window starts at
                // the write position and only a length of 0 does.
                const int back = std::min<int> (int (consumed), capacity - pending);
                std::uniform_int_distribution<int> offsetPick (-back, pending);
                const int offset = offsetPick (random);
                const bool fits = n <= pending - offset;
                ASSERT_EQ (buffer.ReadPassive (block.data(), n, offset), fits) << "offset " << offset << " n " << n;
                if (fits)
                    for (int i = 0; i < n; ++i)
                        ASSERT_EQ (block[i], history[consumed + offset + i]);
            }
            ASSERT_EQ (buffer.GetReadSize(), int (model.size()));
            ASSERT_EQ (buffer.GetWriteSize(), capacity - int (model.size()));
        }
    }
}

} // namespace
