#include "dsp_toolkit/specmath/SpecMath.h"

#include "dsp_toolkit/specmath/SpecMathTables.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace icstdsp
{

namespace
{

namespace tables = specmath_tables;

// Smallest normal float times 1e-8, added in every continued-fraction step so no denominator is 0,
// and its reciprocal as the modified Lentz method's starting value.
constexpr double cfGuard = 1.1754943508222875e-46;
constexpr double cfStart = 8.507059173023462e45;
constexpr float largestFloat = 3.40282347e38f;

template <typename T, std::size_t N>
inline T horner (const T (&row)[N], T x)
{
    T y = row[0];
    for (std::size_t i = 1; i < N; ++i)
        y = y * x + row[i];
    return y;
}

// The same polynomial as two interleaved Horner chains in x*x, one per parity of the powers: half
// the dependent steps, so long polynomials no longer wait on one multiply-add after another. The
// rounding differs from plain Horner only in the last bits.
template <std::size_t N>
inline double hornerEvenOdd (const double (&row)[N], double x)
{
    static_assert (N >= 3);
    const double s = x * x;
    double a = row[0];
    double b = row[1];
    for (std::size_t i = 2; i + 1 < N; i += 2)
    {
        a = a * s + row[i];
        b = b * s + row[i + 1];
    }
    if constexpr (N % 2 == 1)
        return (a * s + row[N - 1]) + x * b;
    else
        return a * x + b;
}

// Four interleaved Horner chains in x^4, one per remainder of the power mod 4, for the 23-term
// erfc polynomial (highest power first): a single chain of 22 dependent steps would otherwise set
// the function's speed.
inline double hornerFourChains23 (const double (&row)[23], double x)
{
    auto c = [&row] (int power) { return row[22 - power]; };
    const double x2 = x * x;
    const double x4 = x2 * x2;
    double h0 = c (20), h1 = c (21), h2 = c (22), h3 = c (19);
    for (int power = 16; power >= 4; power -= 4)
    {
        h0 = h0 * x4 + c (power);
        h1 = h1 * x4 + c (power + 1);
        h2 = h2 * x4 + c (power + 2);
        h3 = h3 * x4 + c (power - 1);
    }
    h0 = h0 * x4 + c (0);
    h1 = h1 * x4 + c (1);
    h2 = h2 * x4 + c (2);
    return ((h3 * x + h2) * x2) + (h1 * x + h0);
}

template <std::size_t N>
inline double hornerPart (const double* row, double x)
{
    double y = row[0];
    for (std::size_t i = 1; i < N; ++i)
        y = y * x + row[i];
    return y;
}

// Above these magnitudes x*x overflows (or makes the +-1 vanish): ln(2|x|) is then exact to rounding.
constexpr float bigFloat = 1.0e18f;
constexpr double bigDouble = 1.0e150;
constexpr float ln2f = 0.6931472f;
constexpr double ln2 = 0.69314718055994531;

// J0 and J1 share everything but their tables; `odd` selects J1's factor w and its sign.
double besselPiecewise (double x, bool odd, const double (&quadratic)[5][13], const double (&linear)[5][14],
                        const double (&asymptotic)[4][13])
{
    const double w = std::abs (x);
    double y;
    if (std::isnan (x))
        return x;
    if (w < 8.5)
    {
        const double t = x * x * 0.0625;
        const int k = static_cast<int> (t);
        y = horner (quadratic[k], t - (k + 0.5));
        if (odd)
            y = w * y;
    }
    else if (w < 12.5)
    {
        const int k = static_cast<int> (w);
        y = horner (linear[k - 8], w - (k + 0.5));
    }
    else if (w == std::numeric_limits<double>::infinity())
    {
        return 0.0;
    }
    else
    {
        const double v = 24.0 / w;
        const double s = v * v;
        const double* row = asymptotic[static_cast<int> (s)];
        const double theta = hornerPart<6> (row + 7, s) * v - 0.78539816339744828 + w;
        const double amplitude = std::sqrt (v) * hornerPart<7> (row, s);
        y = (odd ? std::sin (theta) : std::cos (theta)) * amplitude;
    }
    return odd && x < 0.0 ? -y : y;
}

} // namespace

//==================================================================================================
// Inverse hyperbolic functions

// ln(x + sqrt(x*x + 1)) cancels for negative x (it returns -infinity from x = -1e4 in float), so the
// magnitude is computed and the sign put back: asinh is odd.
float SpecMath::asinhf (float x)
{
    const float w = std::abs (x);
    const float y = w < bigFloat ? std::log (w + std::sqrt (w * w + 1.0f)) : std::log (w) + ln2f;
    return std::copysign (y, x);
}

double SpecMath::asinh (double x)
{
    const double w = std::abs (x);
    const double y = w < bigDouble ? std::log (w + std::sqrt (w * w + 1.0)) : std::log (w) + ln2;
    return std::copysign (y, x);
}

// x*x - 1 as (x - 1)(x + 1): the same value without the cancellation just above 1.
float SpecMath::acoshf (float x)
{
    return x < bigFloat ? std::log (x + std::sqrt ((x - 1.0f) * (x + 1.0f))) : std::log (x) + ln2f;
}

double SpecMath::acosh (double x)
{
    return x < bigDouble ? std::log (x + std::sqrt ((x - 1.0) * (x + 1.0))) : std::log (x) + ln2;
}

float SpecMath::atanhf (float x)
{
    return 0.5f * std::log ((x + 1.0f) / (1.0f - x));
}

double SpecMath::atanh (double x)
{
    return 0.5 * std::log ((x + 1.0) / (1.0 - x));
}

//==================================================================================================
// Error function

double SpecMath::erf (double x)
{
    const double w = std::abs (x);
    double y;
    if (w < 2.2)
    {
        const double t = w * w;
        const int k = static_cast<int> (t);
        y = w * hornerEvenOdd (tables::erfSmall[k], t - k);
    }
    else if (w < 6.9)
    {
        const int k = static_cast<int> (w);
        double q = hornerEvenOdd (tables::erfLarge[k - 2], w - k);
        q = q * q;
        q = q * q;
        q = q * q;
        q = q * q;
        y = 1.0 - q;
    }
    else if (std::isnan (x))
    {
        return x;
    }
    else
    {
        y = 1.0;
    }
    return x < 0.0 ? -y : y;
}

float SpecMath::erff (float x)
{
    return static_cast<float> (erf (static_cast<double> (x)));
}

double SpecMath::erfc (double x)
{
    static constexpr double r[23] = {
        0.0012710976495261409, 0.00011931402283834095, -0.0039638509736051354, -0.00087077963531729586,
        0.0077367252831352668, 0.0038333512626488732, -0.012722381378212275, -0.013382364453346007,
        0.016131532973325226, 0.039097684558848406, 0.0024936720005350331, -0.083886455702300203,
        -0.11946395996432542, 0.016620792496936737, 0.35752427444953105, 0.80527640875291062,
        1.1890298290927332, 1.3704021768233816, 1.313146538310231, 1.0792551515585667,
        0.77436819911953858, 0.49016508058531844, 0.27537474159737679,
    };
    const double t = 3.97886080735226 / (std::abs (x) + 3.97886080735226);
    const double y = hornerFourChains23 (r, t - 0.5) * t * std::exp (-x * x);
    return x < 0.0 ? 2.0 - y : y;
}

float SpecMath::erfcf (float x)
{
    return static_cast<float> (erfc (static_cast<double> (x)));
}

//==================================================================================================
// Log-gamma

double SpecMath::gammaln (double x)
{
    const double w = std::abs (x);
    if (w < 0.5)
    {
        if (w == 0.0)
            return std::numeric_limits<double>::infinity();
        return -std::log (w * horner (tables::gammalnReciprocal[w < 0.25 ? 0 : 1], w));
    }
    if (w < 3.5)
    {
        const double t = w - 4.5 / (w + 0.5);
        const double whole = std::floor (t);
        return horner (tables::gammalnMiddle[static_cast<int> (whole) + 4], t - whole - 0.5);
    }
    if (w < 8.0)
    {
        const int k = static_cast<int> (w) - 3;
        return horner (tables::gammalnUpper[k], w - (k + 3.5));
    }
    if (std::isnan (w) || std::isinf (w))
        return w;
    const double v = 1.0 / w;
    const double s = v * v;
    const double series = (((((-0.0016331235920050082 * s + 0.00083644533703385959) * s - 0.00059518947575728186) * s
                             + 0.00079365057505415416) * s - 0.0027777777773546303) * s + 0.083333333333333093);
    return (w - 0.5) * std::log (w) - w + 0.91893853320467278 + v * series;
}

float SpecMath::gammalnf (float x)
{
    const float w = std::abs (x);
    if (w >= 6.0f)
    {
        if (std::isinf (w))
            return w;
        // Beyond 1e15 the correction term is far below one rounding step, and x*x would overflow
        // near 1.8e19; dropping it keeps huge arguments finite.
        const float correction = w < 1.0e15f ? (x * x * 0.083333336f - 0.0027777778f) / (x * x * w) : 0.0f;
        return correction + std::log (w) * (w - 0.5f) - w + 0.9189385f;
    }
    if (std::isnan (w))
        return w;
    const int i = static_cast<int> (w);
    const float f = static_cast<float> (static_cast<double> (w) - i);
    // The float coefficients are summed in double and the result rounded once: in float the
    // rounding of the nine Horner steps alone reaches 1e-7, above the 6e-8 the table is fitted to.
    const float* c = tables::gammalnFloat;
    double h = c[48 + i];
    for (int k = 7; k >= 0; --k)
        h = h * f + c[6 * k + i];
    // Segment 0 holds ln Gamma(1 + f); ln Gamma(f) = ln Gamma(1 + f) - ln f.
    return static_cast<float> (i == 0 ? h - std::log (static_cast<double> (f)) : h);
}

//==================================================================================================
// Normal quantile: rational approximations for the centre and the two tails, without refinement

float SpecMath::probit (float p)
{
    const double pd = p;
    if (pd <= 0.0)
        return -largestFloat;
    if (pd >= 1.0)
        return largestFloat;
    auto tail = [] (double q)
    {
        const double c = ((((-0.0077848940024302926 * q - 0.32239645804113648) * q - 2.4007582771618381) * q
                           - 2.5497325393437338) * q + 4.3746641414649678) * q + 2.9381639826987831;
        const double d = (((0.0077846957090414622 * q + 0.32246712907003983) * q + 2.445134137142996) * q
                          + 3.7544086619074162) * q + 1.0;
        return c / d;
    };
    double y;
    if (pd < 0.02425)
    {
        y = tail (std::sqrt (-2.0 * std::log (pd)));
    }
    else if (pd > 0.97575)
    {
        y = -tail (std::sqrt (-2.0 * std::log (1.0 - pd)));
    }
    else
    {
        const double q = pd - 0.5;
        const double r = q * q;
        const double a = ((((-39.696830286653757 * r + 220.9460984245205) * r - 275.92851044696869) * r
                           + 138.357751867269) * r - 30.66479806614716) * r + 2.5066282774592392;
        const double b = ((((-54.476098798224058 * r + 161.58583685804089) * r - 155.69897985988661) * r
                           + 66.80131188771972) * r - 13.280681552885721) * r + 1.0;
        y = q * a / b;
    }
    return static_cast<float> (y);
}

//==================================================================================================
// Regularised incomplete gamma and beta

float SpecMath::rgamma (float a, float x)
{
    const double ad = a;
    const double xd = x;
    if (! (ad > 0.0))
        return -1.0f;
    if (xd <= 0.0)
        return 0.0f;
    if (std::isnan (xd))
        return -1.0f;
    const double g = gammaln (ad);
    if (xd < ad + 1.0)
    {
        double term = 1.0 / ad;
        double sum = term;
        double d = ad;
        for (int i = 0; i < 20000; ++i)
        {
            d = d + 1.0;
            term = term * xd / d;
            sum = sum + term;
            if (term < sum * 2.5e-10)
                return static_cast<float> (sum * std::exp (ad * std::log (xd) - xd - g));
        }
        return -1.0f;
    }
    double b = xd + 1.0 - ad;
    double c = cfStart;
    double d = 1.0 / b;
    double h = d;
    for (int i = 1; i <= 2000; ++i)
    {
        const double an = (ad - i) * i;
        b = b + 2.0;
        d = 1.0 / (an * d + b + cfGuard);
        c = an / c + b + cfGuard;
        const double delta = d * c;
        h = h * delta;
        if (std::abs (delta - 1.0) < 1.0e-8)
            return static_cast<float> (1.0 - h * std::exp (ad * std::log (xd) - xd - g));
    }
    return -1.0f;
}

float SpecMath::rbeta (float x, float a, float b)
{
    const double xd = x;
    const double ad = a;
    const double bd = b;
    if (! (ad > 0.0) || ! (bd > 0.0) || std::isnan (xd))
        return -1.0f;
    if (xd <= 0.0)
        return 0.0f;
    if (xd >= 1.0)
        return 1.0f;

    const bool mirrored = (ad + bd + 2.0) * xd >= ad + 1.0;
    const double xs = mirrored ? 1.0 - xd : xd;
    const double as = mirrored ? bd : ad;
    const double bs = mirrored ? ad : bd;
    const double base = mirrored ? 1.0 : 0.0;
    const double sign = mirrored ? -1.0 : 1.0;

    const double front = sign * std::exp (gammaln (ad + bd) - gammaln (as) - gammaln (bs)
                                          + as * std::log (xs) + bs * std::log (1.0 - xs));
    const double s = ad + bd;
    double c = 1.0;
    double d = 1.0 / (1.0 - s * xs / (as + 1.0) + cfGuard);
    double h = d;
    for (int m = 1; m <= 500; ++m)
    {
        const double e = m * (bs - m) * xs / ((as - 1.0 + 2.0 * m) * (as + 2.0 * m));
        d = 1.0 / (e * d + 1.0 + cfGuard);
        c = e / c + 1.0 + cfGuard;
        h = h * d * c;
        const double o = (s + m) * (as + m) * xs / ((as + 1.0 + 2.0 * m) * (as + 2.0 * m));
        d = 1.0 / (1.0 - o * d + cfGuard);
        c = 1.0 - o / c + cfGuard;
        const double delta = d * c;
        h = h * delta;
        if (std::abs (delta - 1.0) < 1.0e-8)
            return static_cast<float> (base + front * h / as);
    }
    return -1.0f;
}

//==================================================================================================
// Bessel functions

double SpecMath::dbesj0 (double x)
{
    if (std::abs (x) < 1.0)
    {
        const double t = x * x;
        return 1.0 + t * (-0.24999999999999997 + t * (0.01562499999999924 + t * (-0.00043402777777169348
               + t * (6.7816840038636004e-06 + t * (-6.7816789223100001e-08 + t * (4.7088986799999996e-10
               + t * (-2.3655394000000001e-12)))))));
    }
    return besselPiecewise (x, false, tables::besselJ0Quadratic, tables::besselJ0Linear, tables::besselJ0Asymptotic);
}

double SpecMath::dbesj1 (double x)
{
    if (std::abs (x) < 1.0)
    {
        const double t = x * x;
        return x * (0.5 + t * (-0.0625 + t * (0.0026041666666666245 + t * (-5.4253472221883792e-05
               + t * (6.7816840144764004e-07 + t * (-5.6514005169699998e-09 + t * (3.363594618e-11
               + t * (-1.4810349000000001e-13))))))));
    }
    return besselPiecewise (x, true, tables::besselJ1Quadratic, tables::besselJ1Linear, tables::besselJ1Asymptotic);
}

float SpecMath::bessj (float x, int order)
{
    const double xd = x;
    if (order == 0)
        return static_cast<float> (dbesj0 (xd));
    // J_-n = (-1)^n J_n; a 64-bit order keeps -INT_MIN representable.
    long long n = order;
    double sign = 1.0;
    if (n < 0)
    {
        sign = (n % 2 == 0) ? 1.0 : -1.0;
        n = -n;
    }
    if (n == 1)
        return static_cast<float> (sign * dbesj1 (xd));

    // Upward recurrence is stable while abs(x) > n. The comparison is on the magnitude: for x < -n
    // the downward recurrence would start far too low (index 12 for order 2) and return noise.
    if (std::abs (xd) > static_cast<double> (n))
    {
        double previous = dbesj0 (xd);
        double current = dbesj1 (xd);
        for (long long k = 1; k < n; ++k)
        {
            const double next = (2.0 * static_cast<double> (k) / xd) * current - previous;
            previous = current;
            current = next;
        }
        return static_cast<float> (sign * current);
    }
    if (std::abs (xd) < 1.1754943508222875e-38)
        return 0.0f;
    if (std::isnan (xd))
        return x;

    // Miller's downward recurrence from an even start index well above n, normalised by
    // J0 + 2 (J2 + J4 + ...) = 1. The unnormalised start value j_m = 1 is not added to the sum (the
    // usual form; J_m is negligible there anyway).
    static constexpr int startIndex[30] = { 12, 12, 12, 14, 16, 18, 20, 20, 22, 24, 26, 28, 28, 30, 30,
                                            32, 34, 36, 36, 38, 38, 40, 40, 42, 42, 44, 46, 48, 48, 50 };
    const long long m = n <= 29 ? startIndex[n]
                                : 2 * (n / 2 + static_cast<long long> (std::sqrt (static_cast<float> (n)))) + 12;
    double above = 0.0;  // j_(k+1)
    double current = 1.0; // j_k
    double sum = 0.0;
    double saved = 0.0;
    bool captured = false;
    for (long long k = m; k >= 2; k -= 2)
    {
        const double odd = (2.0 * static_cast<double> (k) / xd) * current - above;
        const double even = (2.0 * static_cast<double> (k - 1) / xd) * odd - current;
        above = odd;
        current = even;
        sum += even;
        if (std::abs (even) > 1.0e50)
        {
            above *= 1.0e-50;
            current *= 1.0e-50;
            sum *= 1.0e-50;
            saved *= 1.0e-50;
        }
        if (! captured && k - 2 == (n % 2 == 0 ? n : n - 1))
        {
            saved = sign * (n % 2 == 0 ? current : above);
            captured = true;
        }
    }
    return static_cast<float> (saved / (2.0 * sum - current));
}

} // namespace icstdsp
