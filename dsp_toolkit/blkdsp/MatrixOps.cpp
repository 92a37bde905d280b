// Small dense matrices in row-major order: element-wise arithmetic, products, transposition, and
// the LU decomposition with scaled partial pivoting behind determinants and linear solves.
#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include "dsp_toolkit/blkdsp/VectorCore.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace icstdsp
{

namespace
{

// Sum of a[k] * b[k * bStride] for k = 0 ... count - 1, in single precision in increasing k.
inline float sequentialDot (const float* a, const float* b, int count, int bStride) noexcept
{
    float total = 0.0f;
    for (int k = 0; k < count; ++k)
        total += a[k] * b[k * bStride];
    return total;
}

} // namespace

void BlkDsp::mident (float* m, int n)
{
    if (n <= 0)
        return;
    set (m, 0.0f, n * n);
    for (int i = 0; i < n; ++i)
        m[i * n + i] = 1.0f;
}

float BlkDsp::mtrace (float* m, int n)
{
    float total = 0.0f;
    for (int i = 0; i < n; ++i)
        total += m[i * n + i];
    return total;
}

void BlkDsp::mmul (float* m, float c, int r, int cols)
{
    if (r > 0 && cols > 0)
        mul (m, c, r * cols);
}

void BlkDsp::madd (float* a, float* b, int r, int cols)
{
    if (r > 0 && cols > 0)
        add (a, b, r * cols);
}

void BlkDsp::msub (float* a, float* b, int r, int cols)
{
    if (r > 0 && cols > 0)
        sub (a, b, r * cols);
}

void BlkDsp::mxpose (float* m, int r, int cols)
{
    if (r <= 0 || cols <= 0)
        return;
    if (r == cols)
    {
        for (int i = 0; i < r; ++i)
            for (int j = i + 1; j < cols; ++j)
            {
                const float t = m[i * cols + j];
                m[i * cols + j] = m[j * cols + i];
                m[j * cols + i] = t;
            }
        return;
    }
    std::vector<float> transposed (static_cast<std::size_t> (r) * static_cast<std::size_t> (cols));
    for (int i = 0; i < r; ++i)
        for (int j = 0; j < cols; ++j)
            transposed[vectorcore::flatIndex (j, r, i)] = m[i * cols + j];
    std::memcpy (m, transposed.data(), transposed.size() * sizeof (float));
}

void BlkDsp::mmulv (float* y, float* A, float* x, int r, int cols)
{
    if (r <= 0)
        return;
    if (cols <= 0)
    {
        set (y, 0.0f, r);
        return;
    }
    // Four rows at a time: four independent sums keep the adder busy; each row's own sum is the
    // same sequential one as for a single row.
    int i = 0;
    for (; i + 4 <= r; i += 4)
    {
        const float* row0 = A + vectorcore::flatIndex (i, cols, 0);
        const float* row1 = row0 + cols;
        const float* row2 = row1 + cols;
        const float* row3 = row2 + cols;
        float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f;
        for (int k = 0; k < cols; ++k)
        {
            const float xk = x[k];
            s0 += row0[k] * xk;
            s1 += row1[k] * xk;
            s2 += row2[k] * xk;
            s3 += row3[k] * xk;
        }
        y[i] = s0;
        y[i + 1] = s1;
        y[i + 2] = s2;
        y[i + 3] = s3;
    }
    for (; i < r; ++i)
        y[i] = sequentialDot (A + vectorcore::flatIndex (i, cols, 0), x, cols, 1);
}

void BlkDsp::mtmulv (float* y, float* A, float* x, int r, int cols)
{
    if (cols <= 0)
        return;
    set (y, 0.0f, cols);
    // Row by row, every column's sum grows in increasing i, the order of the column-wise sum.
    float* __restrict out = y;
    for (int i = 0; i < r; ++i)
    {
        const float* __restrict row = A + vectorcore::flatIndex (i, cols, 0);
        const float xi = x[i];
        for (int j = 0; j < cols; ++j)
            out[j] += row[j] * xi;
    }
}

void BlkDsp::mmulm (float* C, float* A, float* B, int rA, int cA, int cB)
{
    if (rA <= 0 || cA <= 0 || cB <= 0)
        return;
    // Each column of B, gathered, gives one row of (A B)^T; a final transposition turns it round.
    // The inner products then run over contiguous rows of A.
    std::vector<float> column (static_cast<std::size_t> (cA));
    for (int k = 0; k < cB; ++k)
    {
        for (int j = 0; j < cA; ++j)
            column[static_cast<std::size_t> (j)] = B[vectorcore::flatIndex (j, cB, k)];
        mmulv (C + vectorcore::flatIndex (k, rA, 0), A, column.data(), rA, cA);
    }
    mxpose (C, cB, rA);
}

float BlkDsp::lu (float* A, int n, int* piv)
{
    if (n < 1)
        return 1.0f;
    auto at = [A, n] (int i, int j) -> float& { return A[vectorcore::flatIndex (i, n, j)]; };

    // Row scales: the sum of squares of each input row.
    std::vector<float> scale (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        scale[static_cast<std::size_t> (i)] = vectorcore::energyOf (&at (i, 0), n);

    float det = 1.0f;
    for (int j = 0; j < n; ++j)
    {
        for (int i = 1; i < j; ++i)
            at (i, j) -= sequentialDot (&at (i, 0), &at (0, j), i, n);
        for (int i = j; i < n; ++i)
            at (i, j) -= sequentialDot (&at (i, 0), &at (0, j), j, n);

        // The largest a(i, j)^2 / scale[i], compared cross-multiplied so no division is needed;
        // >= lets a later row win ties, and the first comparison (0 >= 0) always takes row j.
        int pivot = j;
        float bestScale = 0.0f, bestSquare = 0.0f;
        for (int i = j; i < n; ++i)
        {
            const float square = at (i, j) * at (i, j);
            if (bestScale * square >= bestSquare * scale[static_cast<std::size_t> (i)])
            {
                pivot = i;
                bestScale = scale[static_cast<std::size_t> (i)];
                bestSquare = square;
            }
        }

        if (piv != nullptr)
            piv[j] = pivot;
        if (pivot != j)
        {
            swap (&at (j, 0), &at (pivot, 0), n);
            scale[static_cast<std::size_t> (pivot)] = scale[static_cast<std::size_t> (j)];
            det = -det;
        }

        // Singularity is judged on the running determinant: one that underflows single precision
        // could not be used anyway.
        det *= at (j, j);
        if (std::fabs (det) < vectorcore::smallestNormal)
            return 0.0f;

        if (j < n - 1)
        {
            const float reciprocal = 1.0f / at (j, j);
            for (int i = j + 1; i < n; ++i)
                at (i, j) *= reciprocal;
        }
    }
    return det;
}

float BlkDsp::mdet (float* A, int n)
{
    if (n < 1)
        return 1.0f;
    std::vector<float> copyOfA (A, A + vectorcore::flatIndex (n, n, 0));
    return lu (copyOfA.data(), n, nullptr);
}

float BlkDsp::minvmulm (float* B, float* A, int n, int m)
{
    if (n < 1)
        return 1.0f;
    std::vector<int> pivots (static_cast<std::size_t> (n));
    std::vector<float> factors (A, A + vectorcore::flatIndex (n, n, 0));
    const float det = lu (factors.data(), n, pivots.data());
    if (det == 0.0f || m <= 0)
        return det;

    auto luAt = [&factors, n] (int i, int j) { return factors[vectorcore::flatIndex (i, n, j)]; };
    auto bAt = [B, m] (int i, int j) -> float& { return B[vectorcore::flatIndex (i, m, j)]; };

    // Forward: apply interchange i, then subtract the unit-diagonal L part of rows above.
    for (int i = 0; i < n; ++i)
    {
        const int p = pivots[static_cast<std::size_t> (i)];
        for (int j = 0; j < m; ++j)
        {
            if (p != i)
            {
                const float t = bAt (i, j);
                bAt (i, j) = bAt (p, j);
                bAt (p, j) = t;
            }
            float total = 0.0f;
            for (int k = 0; k < i; ++k)
                total += luAt (i, k) * bAt (k, j);
            bAt (i, j) -= total;
        }
    }
    // Backward through U.
    for (int i = n - 1; i >= 0; --i)
    {
        const float reciprocal = 1.0f / luAt (i, i);
        for (int j = 0; j < m; ++j)
        {
            float total = 0.0f;
            for (int k = i + 1; k < n; ++k)
                total += luAt (i, k) * bAt (k, j);
            bAt (i, j) = (bAt (i, j) - total) * reciprocal;
        }
    }
    return det;
}

} // namespace icstdsp
