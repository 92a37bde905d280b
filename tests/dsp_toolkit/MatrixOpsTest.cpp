/*
 * Tests dense matrix routines on row-major float arrays, using small matrices worked out by hand
 * and reference data from `vectorCoreReference`. Element-wise operations, transposition and
 * products come first, followed by the LU decomposition, on whose factors and pivot record the
 * determinant checks build, and finally the solver for several right-hand sides. Several routines
 * overwrite an argument, so the tests also fix which arrays may change and which must keep their
 * contents. Empty sizes, singular matrices and an underflowing determinant cover the limits.
 */
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "support/VectorCoreSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

using icstdsp::BlkDsp;
using tovren_test::vectorCoreReference;
using tovren_test::floats;

TEST (BlkDspMatrix, ElementWiseTraceIdentityAndTransposition)
{
    std::vector<float> m (9, 5.0f);
    BlkDsp::mident (m.data(), 3);
    EXPECT_EQ (m, floats ({ 1, 0, 0, 0, 1, 0, 0, 0, 1 }));
    EXPECT_EQ (BlkDsp::mtrace (m.data(), 3), 3.0f);
    // A size of 0 must not touch the pointer, so null is accepted here and in the call below.
    EXPECT_EQ (BlkDsp::mtrace (nullptr, 0), 0.0f);
    BlkDsp::mident (nullptr, 0);

    auto a = floats ({ 1, 2, 3, 4, 5, 6 });
    auto b = floats ({ 6, 5, 4, 3, 2, 1 });
    BlkDsp::madd (a.data(), b.data(), 2, 3);
    EXPECT_EQ (a, floats ({ 7, 7, 7, 7, 7, 7 }));
    // Subtracting b from the sevens leaves 1 to 6, which the next call doubles.
    BlkDsp::msub (a.data(), b.data(), 2, 3);
    BlkDsp::mmul (a.data(), 2.0f, 2, 3);
    EXPECT_EQ (a, floats ({ 2, 4, 6, 8, 10, 12 }));

    auto wide = floats ({ 1, 2, 3, 4, 5, 6 });  // 2 x 3
    BlkDsp::mxpose (wide.data(), 2, 3);
    // The rows 1 2 3 and 4 5 6 become the three rows 1 4, 2 5 and 3 6 in the same storage, so the
    // caller must swap its row and column counts afterwards.
    EXPECT_EQ (wide, floats ({ 1, 4, 2, 5, 3, 6 }));
    auto square = floats ({ 1, 2, 3, 4 });
    BlkDsp::mxpose (square.data(), 2, 2);
    EXPECT_EQ (square, floats ({ 1, 3, 2, 4 }));
}

TEST (BlkDspMatrix, ProductsMatchNumpy)
{
    const auto& ref = vectorCoreReference();
    auto a = ref.getFloat ("mat_a");  // 5 x 7
    auto b = ref.getFloat ("mat_b");  // 7 x 3
    const auto ab = ref.get ("mat_ab");
    std::vector<float> c (15);
    BlkDsp::mmulm (c.data(), a.data(), b.data(), 5, 7, 3);
    for (std::size_t i = 0; i < c.size(); ++i)
        EXPECT_NEAR (c[i], ab[i], 1.0e-5) << i;

    // A x and A^T y, row sums in single precision in increasing order, for every row-group length.
    for (const int rows : { 1, 2, 3, 4, 5 })
    {
        SCOPED_TRACE (rows);
        std::vector<float> x (7), y (static_cast<std::size_t> (rows));
        // Takes the first column of b as the vector, hence the stride of 3.
        for (int j = 0; j < 7; ++j)
            x[static_cast<std::size_t> (j)] = b[static_cast<std::size_t> (j * 3)];
        BlkDsp::mmulv (y.data(), a.data(), x.data(), rows, 7);
        for (int i = 0; i < rows; ++i)
        {
            // The sum stays in float and runs in the same order as the routine's. Float addition
            // is not associative, so the exact comparison below would fail with another order or a
            // double.
            float expected = 0.0f;
            for (int j = 0; j < 7; ++j)
                expected += a[static_cast<std::size_t> (i * 7 + j)] * x[static_cast<std::size_t> (j)];
            EXPECT_EQ (y[static_cast<std::size_t> (i)], expected) << i;
        }
        std::vector<float> back (7);
        BlkDsp::mtmulv (back.data(), a.data(), y.data(), rows, 7);
        for (int j = 0; j < 7; ++j)
        {
            float expected = 0.0f;
            for (int i = 0; i < rows; ++i)
                expected += a[static_cast<std::size_t> (i * 7 + j)] * y[static_cast<std::size_t> (i)];
            EXPECT_EQ (back[static_cast<std::size_t> (j)], expected) << j;
        }
    }
    // Empty sums are 0, and the nines show that the outputs are really written when the inner
    // dimension is 0.
    std::vector<float> zeros (3, 9.0f);
    BlkDsp::mmulv (zeros.data(), a.data(), b.data(), 3, 0);
    EXPECT_EQ (zeros, floats ({ 0, 0, 0 }));
    BlkDsp::mtmulv (zeros.data(), a.data(), b.data(), 0, 3);
    EXPECT_EQ (zeros, floats ({ 0, 0, 0 }));
}

TEST (BlkDspMatrix, DeterminantsOfTheDocumentedMatrices)
{
    auto twoByTwo = floats ({ 1, 2, 3, 4 });
    EXPECT_NEAR (BlkDsp::mdet (twoByTwo.data(), 2), -2.0f, 1.0e-6f);
    EXPECT_EQ (twoByTwo, floats ({ 1, 2, 3, 4 }));  // mdet leaves A alone

    // The pivot record of the documented example: row 1 first (0.36 beats 0.2), then row 1 stays.
    std::vector<int> piv (2, -1);
    // The pivot choice compares each row's squared leading entry with its sum of squares: 9 / 25 =
    // 0.36 against 1 / 5 = 0.2. The single interchange flips the sign, so the determinant is -(3 *
    // 2 / 3) = -2.
    EXPECT_NEAR (BlkDsp::lu (twoByTwo.data(), 2, piv.data()), -2.0f, 1.0e-6f);
    EXPECT_EQ (piv, std::vector<int> ({ 1, 1 }));
    EXPECT_EQ (twoByTwo[0], 3.0f);
    EXPECT_EQ (twoByTwo[1], 4.0f);
    // The multiplier 1 / 3 is stored below the diagonal, and the remaining pivot is 2 - 4 / 3 = 2
    // / 3.
    EXPECT_FLOAT_EQ (twoByTwo[2], 1.0f / 3.0f);
    EXPECT_NEAR (twoByTwo[3], 2.0f / 3.0f, 1.0e-6f);

    auto identity = floats ({ 1, 0, 0, 1 });
    EXPECT_EQ (BlkDsp::mdet (identity.data(), 2), 1.0f);
    auto singular = floats ({ 1, 2, 2, 4 });
    EXPECT_EQ (BlkDsp::mdet (singular.data(), 2), 0.0f);
    // The product of ten entries of 1e-4 is 1e-40, below the smallest normal float of about
    // 1.18e-38.
    std::vector<float> tinyDiagonal (100, 0.0f);
    for (int i = 0; i < 10; ++i)
        tinyDiagonal[static_cast<std::size_t> (i * 11)] = 1.0e-4f;
    EXPECT_EQ (BlkDsp::mdet (tinyDiagonal.data(), 10), 0.0f);  // the running determinant underflows
    // The determinant of an empty matrix is the empty product, 1.
    EXPECT_EQ (BlkDsp::lu (nullptr, 0, nullptr), 1.0f);

    auto square = vectorCoreReference().getFloat ("mat_square");
    const double det = vectorCoreReference().get ("mat_det")[0];
    EXPECT_NEAR (BlkDsp::mdet (square.data(), 6), det, std::fabs (det) * 1.0e-5);
}

// P A = L U, where P applies the recorded interchanges in order.
TEST (BlkDspMatrix, DecompositionReproducesThePermutedInput)
{
    const auto input = vectorCoreReference().getFloat ("mat_square");
    constexpr int n = 6;
    auto factors = input;
    std::vector<int> piv (n);
    ASSERT_NE (BlkDsp::lu (factors.data(), n, piv.data()), 0.0f);

    // The interchanges have to be replayed from the first row down, since each one acts on the
    // result of those before it. A row that stays gets a count of 0, so it is not swapped with
    // itself.
    auto permuted = input;
    for (int i = 0; i < n; ++i)
        BlkDsp::swap (&permuted[static_cast<std::size_t> (i * n)], &permuted[static_cast<std::size_t> (piv[static_cast<std::size_t> (i)] * n)],
                      piv[static_cast<std::size_t> (i)] == i ? 0 : n);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            double product = 0.0;
            for (int k = 0; k <= std::min (i, j); ++k)
            {
                // The unit diagonal of L is implied: that place in the array holds U's diagonal.
                const double l = k == i ? 1.0 : factors[static_cast<std::size_t> (i * n + k)];
                product += l * factors[static_cast<std::size_t> (k * n + j)];
            }
            EXPECT_NEAR (product, permuted[static_cast<std::size_t> (i * n + j)], 1.0e-5) << i << ", " << j;
        }
}

TEST (BlkDspMatrix, SolvesSeveralRightHandSides)
{
    auto a = floats ({ 2, 0, 0, 4 });
    auto b = floats ({ 2, 4, 8, 12 });
    // The return value is the determinant, 2 * 4 = 8. The rows of b are divided by 2 and 4 and
    // replaced by the solution, while a is kept.
    EXPECT_EQ (BlkDsp::minvmulm (b.data(), a.data(), 2, 2), 8.0f);
    EXPECT_EQ (b, floats ({ 1, 2, 2, 3 }));
    EXPECT_EQ (a, floats ({ 2, 0, 0, 4 }));

    auto square = vectorCoreReference().getFloat ("mat_square");
    auto rhs = vectorCoreReference().getFloat ("mat_rhs");
    const auto solution = vectorCoreReference().get ("mat_solution");
    EXPECT_NE (BlkDsp::minvmulm (rhs.data(), square.data(), 6, 4), 0.0f);
    for (std::size_t i = 0; i < rhs.size(); ++i)
        EXPECT_NEAR (rhs[i], solution[i], 1.0e-5 * std::max (1.0, std::fabs (solution[i]))) << i;
}

TEST (BlkDspMatrix, SingularSolveLeavesTheRightHandSidesUnchanged)
{
    // Three ways to be singular: proportional rows, a zero matrix and a zero column. The return
    // value 0 is the caller's sign that b still holds the right-hand sides and not a solution.
    for (const auto& singular : { floats ({ 1, 2, 2, 4 }), floats ({ 0, 0, 0, 0 }), floats ({ 0, 1, 0, 1 }) })
    {
        auto a = singular;
        auto b = floats ({ 1, -2, 3, 5 });
        EXPECT_EQ (BlkDsp::minvmulm (b.data(), a.data(), 2, 2), 0.0f);
        EXPECT_EQ (b, floats ({ 1, -2, 3, 5 }));
        EXPECT_EQ (a, singular);
    }
}

} // namespace
