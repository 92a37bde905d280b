#include "dsp_toolkit/specmath/SpecMath.h"

#include <algorithm>
#include <vector>

namespace icstdsp
{

namespace
{

// One body per operation; the public float and double members forward here.

template <typename T>
void addOrSubtract (T* a, int n, const T* b, int m, T direction)
{
    const int common = std::min (n, m);
    for (int k = 0; k <= common; ++k)
        a[k] += direction * b[k];
    for (int k = std::max (n + 1, 0); k <= m; ++k)
        a[k] = direction * b[k];
}

template <typename T>
void scaleAll (T* p, T c, int n)
{
    for (int k = 0; k <= n; ++k)
        p[k] *= c;
}

// In place from the top down: a_i only reads a_(i-j) for j >= 0, none of which is overwritten yet.
template <typename T>
void multiply (T* a, int n, const T* b, int m)
{
    if (n < 0 || m < 0)
        return;
    std::fill (a + n + 1, a + n + m + 1, T (0));
    for (int i = n + m; i >= 0; --i)
    {
        T sum = 0;
        for (int j = std::max (0, i - n); j <= std::min (m, i); ++j)
            sum += a[i - j] * b[j];
        a[i] = sum;
    }
}

template <typename T>
void scaleArgument (T* p, T c, int n)
{
    T factor = c;
    for (int k = 1; k <= n; ++k)
    {
        p[k] *= factor;
        factor *= c;
    }
}

// Horner's rule on polynomials: r <- r * q + p_i from the top coefficient down.
template <typename T>
void compose (T* p, int n, const T* q, int m)
{
    if (n < 0 || m < 0)
        return;
    if (n == 0)
        return;
    std::vector<T> r (static_cast<std::size_t> (n) * static_cast<std::size_t> (m) + 1, T (0));
    r[0] = p[n];
    int degree = 0;
    for (int i = n - 1; i >= 0; --i)
    {
        multiply (r.data(), degree, q, m);
        degree += m;
        r[0] += p[i];
    }
    std::copy (r.begin(), r.end(), p);
}

template <typename T>
void reverse (T* p, int n)
{
    for (int k = 0; k < (n + 1) / 2; ++k)
        std::swap (p[k], p[n - k]);
}

template <typename T>
void differentiate (T* p, int n)
{
    if (n < 0)
        return;
    T factor = 1;
    for (int k = 0; k < n; ++k)
    {
        p[k] = factor * p[k + 1];
        factor += 1;
    }
    p[n] = 0;
}

template <typename T>
void integrate (T* p, int n)
{
    for (int k = n; k >= 1; --k)
        p[k] = p[k - 1] / static_cast<T> (k);
    p[0] = 0;
}

// T_0, T_1, ... by T_(k+1) = 2x T_k - T_(k-1), in two arrays of n + 1 power coefficients.
class ChebyshevSequence
{
public:
    explicit ChebyshevSequence (int n)
        : previous (static_cast<std::size_t> (n) + 1, 0.0), current (static_cast<std::size_t> (n) + 1, 0.0)
    {
        current[0] = 1.0;
    }

    const std::vector<double>& polynomial() const { return current; }

    // Only up to the degree the arrays were made for.
    void advance()
    {
        if (k == 0)
        {
            previous[0] = 1.0;
            current[0] = 0.0;
            current[1] = 1.0;
        }
        else
        {
            for (auto j = static_cast<std::size_t> (k) + 1; j >= 1; --j)
                previous[j] = 2.0 * current[j - 1] - previous[j];
            previous[0] = -previous[0];
            std::swap (previous, current);
        }
        ++k;
    }

private:
    std::vector<double> previous, current;
    int k = 0;
};

} // namespace

void SpecMath::addpoly (float* a, int n, const float* b, int m) { addOrSubtract (a, n, b, m, 1.0f); }
void SpecMath::addpoly (double* a, int n, const double* b, int m) { addOrSubtract (a, n, b, m, 1.0); }
void SpecMath::subpoly (float* a, int n, const float* b, int m) { addOrSubtract (a, n, b, m, -1.0f); }
void SpecMath::subpoly (double* a, int n, const double* b, int m) { addOrSubtract (a, n, b, m, -1.0); }
void SpecMath::mulpoly (float* p, float c, int n) { scaleAll (p, c, n); }
void SpecMath::mulpoly (double* p, double c, int n) { scaleAll (p, c, n); }
void SpecMath::pmulpoly (float* a, int n, const float* b, int m) { multiply (a, n, b, m); }
void SpecMath::pmulpoly (double* a, int n, const double* b, int m) { multiply (a, n, b, m); }
void SpecMath::scalepoly (float* p, float c, int n) { scaleArgument (p, c, n); }
void SpecMath::scalepoly (double* p, double c, int n) { scaleArgument (p, c, n); }
void SpecMath::sspoly (float* p, int n, const float* q, int m) { compose (p, n, q, m); }
void SpecMath::sspoly (double* p, int n, const double* q, int m) { compose (p, n, q, m); }
void SpecMath::revpoly (float* p, int n) { reverse (p, n); }
void SpecMath::revpoly (double* p, int n) { reverse (p, n); }
void SpecMath::diffpoly (float* p, int n) { differentiate (p, n); }
void SpecMath::diffpoly (double* p, int n) { differentiate (p, n); }
void SpecMath::integratepoly (float* p, int n) { integrate (p, n); }
void SpecMath::integratepoly (double* p, int n) { integrate (p, n); }

void SpecMath::chebypoly (double* p, int n)
{
    if (n < 0)
        return;
    ChebyshevSequence sequence (n);
    for (int k = 0; k < n; ++k)
        sequence.advance();
    std::copy (sequence.polynomial().begin(), sequence.polynomial().end(), p);
}

void SpecMath::chebytops (double* c, int n)
{
    if (n < 0)
        return;
    std::vector<double> sum (static_cast<std::size_t> (n) + 1, 0.0);
    ChebyshevSequence sequence (n);
    for (int k = 0; k <= n; ++k)
    {
        const auto& term = sequence.polynomial();
        for (std::size_t j = 0; j <= static_cast<std::size_t> (k); ++j)
            sum[j] += c[k] * term[j];
        if (k < n)
            sequence.advance();
    }
    std::copy (sum.begin(), sum.end(), c);
}

void SpecMath::pstocheby (double* p, int n)
{
    if (n < 0)
        return;
    // x^i = 2^(1-i) * sum_j C(i, j) T_(i-2j), the T_0 term of an even power counted half: p_0 is
    // doubled first and halved last so every power can add its full T_0 share. Power i only writes
    // indices <= i, so each p_i is still intact when it is read.
    p[0] *= 2.0;
    double power = 1.0;
    for (int i = 1; i <= n; ++i)
    {
        double h = p[i] * power;
        p[i] = 0.0;
        for (int j = 0; i - 2 * j >= 0; ++j)
        {
            p[i - 2 * j] += h;
            h = h * (i - j) / (j + 1);
        }
        power *= 0.5;
    }
    p[0] *= 0.5;
}

} // namespace icstdsp
