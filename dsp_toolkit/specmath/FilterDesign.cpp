// Analog prototypes as section tables, their frequency moves, first- and second-order section
// designers and the bilinear transform.
#include "dsp_toolkit/specmath/SpecMath.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace icstdsp
{

namespace
{

constexpr float piF = 3.1415927f;
constexpr float twoPiF = 6.2831855f;
constexpr float ln10F = 2.3025851f;
constexpr double ln10 = 2.302585092994046;

// Bessel low-pass prototypes normalised to -3 dB at 1: (pole frequency, Q) per section, second-order
// sections by increasing Q, then the real pole. Poles of the Bessel polynomials scaled to unit -3 dB
// frequency, rounded to four decimals.
struct BesselSection
{
    float fc;
    // A value of 0 marks a first-order section, whose single real pole lies at fc.
    float q;
};

constexpr int besselTableOrders = 10;
// Row N - 1 holds order N in its first (N + 1) / 2 entries; the remaining entries are zero and are
// not read.
constexpr BesselSection besselTable[besselTableOrders][5] = {
    { { 1.0000f, 0.0f } },
    { { 1.2720f, 0.5774f } },
    { { 1.4476f, 0.6910f }, { 1.3227f, 0.0f } },
    { { 1.4302f, 0.5219f }, { 1.6034f, 0.8055f } },
    { { 1.5563f, 0.5635f }, { 1.7554f, 0.9165f }, { 1.5023f, 0.0f } },
    { { 1.6039f, 0.5103f }, { 1.6892f, 0.6112f }, { 1.9047f, 1.0233f } },
    { { 1.7164f, 0.5324f }, { 1.8224f, 0.6608f }, { 2.0495f, 1.1263f }, { 1.6844f, 0.0f } },
    { { 1.7785f, 0.5060f }, { 1.8321f, 0.5596f }, { 1.9532f, 0.7109f }, { 2.1887f, 1.2257f } },
    { { 1.8784f, 0.5197f }, { 1.9479f, 0.5894f }, { 2.0804f, 0.7606f }, { 2.3223f, 1.3219f }, { 1.8566f, 0.0f } },
    { { 1.9427f, 0.5039f }, { 1.9806f, 0.5376f }, { 2.0622f, 0.6205f }, { 2.2038f, 0.8098f }, { 2.4506f, 1.4153f } },
};

// The frequency a prototype is moved to: prewarped for a bilinear transform at fs when fs > 0.
float movedFrequency (float f0, float fs) noexcept
{
    // Inverts the frequency warping of the bilinear transform, so that f0 lands where it was asked
    // for. For f0 = 12000 and fs = 48000 the tangent is 1 and the result is about 15279. f0 must
    // stay below fs / 2, where the tangent has its pole.
    return fs > 0.0f ? std::tan (piF * f0 / fs) * fs / piF : f0;
}

// (x + 1) * p resp. (x - 1) * p in place; p holds degree + 2 entries, its top one is written.
void multiplyByRoot (double* p, int degree, double sign) noexcept
{
    p[degree + 1] = p[degree];
    // Runs downwards because p[j - 1] must still hold its old value. With sign -1, 2 + 3x becomes
    // -2 - x + 3x^2.
    for (int j = degree; j >= 1; --j)
        p[j] = p[j - 1] + sign * p[j];
    p[0] = sign * p[0];
}

} // namespace

// Writes (N + 1) / 2 sections: pole pairs by increasing Q, then the real pole if N is odd. All
// poles lie on the unit circle, so only Q differs.
void SpecMath::fqbutter (float* fc, float* q, int N)
{
    if (N < 1)
        return;
    float e = 0.5f;
    if ((N & 1) != 0)
    {
        fc[(N - 1) / 2] = 1.0f;
        q[(N - 1) / 2] = 0.0f;
        e = 1.0f;
    }
    for (int i = 0; i < N / 2; ++i)
    {
        fc[i] = 1.0f;
        // Q follows from the pole's angle to the negative real axis. N = 4 starts at e = 0.5 and
        // gives 0.541 and 1.307; N = 3 starts at e = 1 and gives 1.
        q[i] = 0.5f / std::cos (piF * e / static_cast<float> (N));
        e += 1.0f;
    }
}

void SpecMath::fqbessel (float* fc, float* q, int N)
{
    if (N < 1)
        return;
    // Orders above the table reuse its last row, so the response stays that of order 10.
    const int tableOrder = std::min (N, besselTableOrders);
    const int tabulated = (tableOrder + 1) / 2;
    for (int i = 0; i < tabulated; ++i)
    {
        fc[i] = besselTable[tableOrder - 1][i].fc;
        q[i] = besselTable[tableOrder - 1][i].q;
    }
    for (int i = tabulated; i <= (N - 1) / 2; ++i)
    {
        // Fills the sections the table cannot supply with a real pole at the largest float, far
        // above the others, so the caller still gets (N + 1) / 2 entries.
        fc[i] = 3.40282347e38f;
        q[i] = 0.0f;
    }
}

void SpecMath::fqcheby (float* fc, float* q, float variation, int N)
{
    if (N < 1)
        return;
    // The ripple in dB, of either sign, becomes the reciprocal of the ripple factor. It must not
    // be zero, which would make e infinite.
    const float e = 1.0f / std::sqrt (std::exp (std::fabs (variation) * 0.23025851f) - 1.0f);
    // This is asinh(e); dividing it by N gives the half-axes sh and ch of the ellipse the poles
    // lie on.
    const float v = std::log (e + std::sqrt (e * e + 1.0f));
    const float l = 1.0f / static_cast<float> (N);
    const float ch = std::cosh (v * l);
    const float sh = std::sinh (v * l);
    float r = 0.5f;
    if ((N & 1) != 0)
    {
        fc[(N - 1) / 2] = sh;
        q[(N - 1) / 2] = 0.0f;
        r = 1.0f;
    }
    for (int i = 0; i < N / 2; ++i)
    {
        const float t = std::cos (l * piF * r);
        // Distance of the pole (sh * t, ch * sin) from the origin, shortened with sh^2 = ch^2 - 1.
        // The prototype's frequency 1 is the edge of the ripple band, not the -3 dB point.
        const float u = std::sqrt (ch * ch - t * t);
        fc[i] = u;
        q[i] = u * 0.5f / (sh * t);
        r += 1.0f;
    }
}

// n counts sections, not the filter order. Scaling moves every pole by the same factor, so Q needs
// no change.
void SpecMath::fqlowpass (float* fc, float f0, int n, float fs)
{
    const float f = movedFrequency (f0, fs);
    for (int i = 0; i < n; ++i)
        fc[i] *= f;
}

void SpecMath::fqhighpass (float* fc, float f0, int n, float fs)
{
    const float f = movedFrequency (f0, fs);
    // Replacing s by 1 / s inverts each pole frequency and keeps its Q: a pole at 2 moved to 1000
    // ends up at 500.
    for (int i = 0; i < n; ++i)
        fc[i] = f / fc[i];
}

// Expands n low-pass sections in place into 2n entries, so all three arrays need room for 2n; g is
// only written.
void SpecMath::fqbandpass (float* fc, float* q, float* g, float f0, float bw, int n, float fs)
{
    if (fs > 0.0f)
    {
        // Edges (s +- bw) / 2 have the difference bw and the geometric mean f0; each is prewarped.
        const float s = std::sqrt (bw * bw + 4.0f * f0 * f0);
        // With f0 = 1000 and bw = 1500, s is 2500 and the edges are 2000 and 500. The upper edge
        // must stay below fs / 2.
        const float upper = std::tan ((s + bw) * piF / (2.0f * fs));
        const float lower = std::tan ((s - bw) * piF / (2.0f * fs));
        f0 = std::sqrt (upper * lower) * fs / piF;
        bw = (upper - lower) * fs / piF;
    }

    // From the last input down, so that input i is read before entries 2i and 2i + 1 are written.
    for (int i = n - 1; i >= 0; --i)
    {
        // Copies are needed because for i = 0 the first output entry is the input itself.
        const float w = fc[i], quality = q[i];
        if (quality < 0.5f)
        {
            // The real pole at w becomes one band-pass section of bandwidth bw * w.
            fc[2 * i] = fc[2 * i + 1] = f0;
            q[2 * i] = f0 / (bw * w);
            // The pole needs only one section, but the second entry is still filled so that input
            // i keeps owning entries 2i and 2i + 1.
            q[2 * i + 1] = 0.0f;
            g[2 * i] = g[2 * i + 1] = 1.0f;
            continue;
        }
        const float m = 4.0f * f0 * f0;
        const float o = bw * w;
        float rho = m + o * o;
        // rho is the squared sum of the two new pole frequencies, the larger root of a quadratic.
        // Since quality is at least 0.5 here, the radicand is mathematically at least (m - o^2)^2
        // and rho at least m, which keeps both square roots real.
        rho = (std::sqrt (rho * rho - o * o * m / (quality * quality)) + rho) * 0.5f;
        const float t = std::sqrt (rho);
        const float d = std::sqrt (rho - m);
        const float bandQuality = t * quality / o;
        // t is the sum and d the difference of the two frequencies, whose product is f0^2. For f0
        // = bw = w = 1 and Q = 0.7071 they are 0.693 and 1.443, both with Q = 1.51.
        fc[2 * i] = (t - d) * 0.5f;
        fc[2 * i + 1] = (d + t) * 0.5f;
        q[2 * i] = q[2 * i + 1] = bandQuality;
        // Restores the prototype's level at f0, because two unit-peak sections tuned apart would
        // each attenuate there.
        g[2 * i] = g[2 * i + 1] = bandQuality * o / f0;
    }
}

void SpecMath::dzbilin (float* a, float* b, float fc, int type, float gain)
{
    // fc is a fraction of the sample rate, so no separate rate is passed.
    const float w = piF * fc;
    const float s = std::sin (w), c = std::cos (w);
    const float m = 2.0f * s / (c + s);
    // Half the gain in dB as a factor, so g * g is the full gain: 12 dB gives 1.995 and 3.98.
    const float g = std::exp (gain * ln10F / 40.0f);
    const float K = std::tan (w) / g;
    const float h = g * g * K;
    const float l = 1.0f / (K + 1.0f);

    a[0] = 1.0f;
    switch (type)
    {
        case 0:
            a[1] = m - 1.0f;
            b[0] = b[1] = m * 0.5f;
            break;
        case 2:
            a[1] = m - 1.0f;
            b[0] = 1.0f - m * 0.5f;
            b[1] = -(1.0f - m * 0.5f);
            break;
        case 4:
            // Low shelf: the gain is h / K = g * g at zero frequency and 1 at half the sample
            // rate.
            a[1] = (K - 1.0f) * l;
            b[0] = (h + 1.0f) * l;
            b[1] = (h - 1.0f) * l;
            break;
        case 5:
            a[1] = (1.0f - K) * l;
            b[0] = (h + 1.0f) * l;
            b[1] = (1.0f - h) * l;
            break;
        case 7:
            a[1] = m - 1.0f;
            // The numerator is the denominator reversed, which makes the magnitude 1 at all
            // frequencies.
            b[0] = m - 1.0f;
            b[1] = 1.0f;
            break;
        default:
            a[1] = 0.0f;
            b[0] = 1.0f;
            b[1] = 0.0f;
            break;
    }
}

void SpecMath::eqzbiquad (double* a, double* b, float fc, float q, int type, float gain)
{
    const double w = 6.2831853071795862 * fc;
    const double s = std::sin (w), c = std::cos (w);

    // A q that is not positive carries the bandwidth in octaves with its sign flipped.
    double bandwidth = -static_cast<double> (q);
    if (q > 0.0f)
    {
        const float o = 0.5f / q;
        // Converts Q to octaves as 2 / ln 2 * asinh(1 / (2q)); q = 0.7071 gives 1.9. For types
        // that skip the next adjustment, alpha then comes back as s / (2q).
        bandwidth = 2.88539004f * std::log (std::sqrt (o * o + 1.0f) + o);
    }
    // The peak-shaped types keep the analog bandwidth as the centre approaches half the sample rate.
    if (type == 1 || type == 3 || type == 6 || type == 7)
        bandwidth = (w / s) / (0.03225 * w * w * w + 1.0 / bandwidth);
    const double alpha = s * std::sinh (0.34657359027997264 * bandwidth);

    // These defaults pass the signal unchanged, which is what an unlisted type yields.
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    switch (type)
    {
        case 0:
            b0 = b2 = (1.0 - c) / 2.0;
            b1 = 1.0 - c;
            a0 = 1.0 + alpha; a1 = -2.0 * c; a2 = 1.0 - alpha;
            break;
        case 1:
            b0 = alpha; b1 = 0.0; b2 = -alpha;
            a0 = 1.0 + alpha; a1 = -2.0 * c; a2 = 1.0 - alpha;
            break;
        case 2:
            b0 = b2 = (1.0 + c) / 2.0;
            b1 = -(1.0 + c);
            a0 = 1.0 + alpha; a1 = -2.0 * c; a2 = 1.0 - alpha;
            break;
        case 3:
            b0 = 1.0; b1 = -2.0 * c; b2 = 1.0;
            a0 = 1.0 + alpha; a1 = -2.0 * c; a2 = 1.0 - alpha;
            break;
        case 4:
        case 5:
        {
            // The fourth root of the linear gain. A is its square root, so the shelf reaches A * A
            // on its raised or lowered side and 1 on the other.
            const double root = std::exp (gain * ln10 / 80.0);
            const double A = root * root;
            const double beta = 2.0 * root * alpha;
            if (type == 4)
            {
                b0 = A * ((A + 1.0) - (A - 1.0) * c + beta);
                b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * c);
                b2 = A * ((A + 1.0) - (A - 1.0) * c - beta);
                a0 = (A + 1.0) + (A - 1.0) * c + beta;
                a1 = -2.0 * ((A - 1.0) + (A + 1.0) * c);
                a2 = (A + 1.0) + (A - 1.0) * c - beta;
            }
            else
            {
                b0 = A * ((A + 1.0) + (A - 1.0) * c + beta);
                b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * c);
                b2 = A * ((A + 1.0) + (A - 1.0) * c - beta);
                a0 = (A + 1.0) - (A - 1.0) * c + beta;
                a1 = 2.0 * ((A - 1.0) - (A + 1.0) * c);
                a2 = (A + 1.0) - (A - 1.0) * c - beta;
            }
            break;
        }
        case 6:
        {
            const double A = std::exp (gain * ln10 / 40.0);
            // At the centre frequency only the alpha terms remain, and their ratio A * A is the
            // full gain.
            b0 = 1.0 + alpha * A; b1 = -2.0 * c; b2 = 1.0 - alpha * A;
            a0 = 1.0 + alpha / A; a1 = -2.0 * c; a2 = 1.0 - alpha / A;
            break;
        }
        case 7:
            // Numerator and denominator mirror each other, so only the phase changes.
            b0 = 1.0 - alpha; b1 = -2.0 * c; b2 = 1.0 + alpha;
            a0 = 1.0 + alpha; a1 = -2.0 * c; a2 = 1.0 - alpha;
            break;
        default:
            break;
    }

    b[0] = b0 / a0;
    b[1] = b1 / a0;
    b[2] = b2 / a0;
    a[1] = a1 / a0;
    a[2] = a2 / a0;
    a[0] = 1.0;
}

// Coefficients stand in ascending powers of s, the order stoz reads, and fc is in the same unit as
// the sample rate given there.
void SpecMath::dsbilin (float* a, float* b, float fc, int type, float gain)
{
    const float w = twoPiF * fc;
    const float g = std::exp (gain * ln10F / 40.0f);
    a[1] = 1.0f;
    switch (type)
    {
        case 0: a[0] = w; b[0] = w; b[1] = 0.0f; break;
        case 2: a[0] = w; b[0] = 0.0f; b[1] = 1.0f; break;
        // The gain is g * g at s = 0 and 1 at high frequencies; type 5 swaps the two ends.
        case 4: a[0] = w / g; b[0] = w * g; b[1] = 1.0f; break;
        case 5: a[0] = w * g; b[0] = w * g; b[1] = g * g; break;
        case 7: a[0] = w; b[0] = -w; b[1] = 1.0f; break;
        default: a[0] = 1.0f; b[0] = 1.0f; b[1] = 1.0f; break;
    }
}

void SpecMath::dsbiquad (float* a, float* b, float fc, float q, int type, float gain)
{
    // k is 1 / Q, taken directly or from a bandwidth in octaves passed as a negative q. One octave
    // gives k = 0.707, a Q of 1.414.
    const float k = q > 0.0f ? 1.0f / q : 2.0f * std::sinh (-q * 0.34657359f);
    const float w = twoPiF * fc;
    const float w2 = w * w;
    a[2] = 1.0f;
    switch (type)
    {
        case 0: a[0] = w2; a[1] = k * w; b[0] = w2; b[1] = 0.0f; b[2] = 0.0f; break;
        case 1: a[0] = w2; a[1] = k * w; b[0] = 0.0f; b[1] = k * w; b[2] = 0.0f; break;
        case 2: a[0] = w2; a[1] = k * w; b[0] = 0.0f; b[1] = 0.0f; b[2] = 1.0f; break;
        case 3: a[0] = w2; a[1] = k * w; b[0] = w2; b[1] = 0.0f; b[2] = 1.0f; break;
        case 4:
        case 5:
        {
            const float u = std::exp (gain * ln10F / 80.0f);
            const float A = u * u;
            if (type == 4)
            {
                // Pole and zero frequencies move apart by equal factors around w, so the gain is A
                // * A at s = 0 and 1 at high frequencies.
                a[0] = w2 / A; a[1] = u * k * w / A;
                b[0] = A * w2; b[1] = u * k * w; b[2] = 1.0f;
            }
            else
            {
                a[0] = A * w2; a[1] = u * k * w;
                b[0] = A * w2; b[1] = A * u * k * w; b[2] = A * A;
            }
            break;
        }
        case 6:
        {
            const float A = std::exp (gain * ln10F / 40.0f);
            a[0] = w2; a[1] = k * w / A;
            b[0] = w2; b[1] = A * k * w; b[2] = 1.0f;
            break;
        }
        case 7: a[0] = w2; a[1] = k * w; b[0] = w2; b[1] = -k * w; b[2] = 1.0f; break;
        default: a[0] = 1.0f; a[1] = 1.0f; b[0] = 1.0f; b[1] = 1.0f; b[2] = 1.0f; break;
    }
}

void SpecMath::stoz (double* az, double* bz, float* as, float* bs, int n, float fs)
{
    if (n < 0)
        return;
    // Substitutes s = K (z - 1) / (z + 1). The factor carries no prewarping, so corner frequencies
    // must already have been moved.
    const double K = 2.0 * static_cast<double> (fs);
    // az(z) = sum as_k K^k (z - 1)^k (z + 1)^(n - k), built up one power at a time in ascending
    // powers of z; power holds K^k (z - 1)^k.
    std::vector<double> power (static_cast<std::size_t> (n) + 1, 0.0);
    power[0] = 1.0;
    az[0] = as[0];
    bz[0] = bs[0];
    for (int k = 1; k <= n; ++k)
    {
        multiplyByRoot (power.data(), k - 1, -1.0);
        for (int j = 0; j <= k; ++j)
            power[static_cast<std::size_t> (j)] *= K;
        // Raises the terms gathered so far by one factor (z + 1), so that all share the same power
        // before term k is added.
        multiplyByRoot (az, k - 1, 1.0);
        multiplyByRoot (bz, k - 1, 1.0);
        for (int j = 0; j <= k; ++j)
        {
            az[j] += as[k] * power[static_cast<std::size_t> (j)];
            bz[j] += bs[k] * power[static_cast<std::size_t> (j)];
        }
    }
    // Turns ascending powers of z into ascending delays, with index 0 for the current sample.
    std::reverse (az, az + n + 1);
    std::reverse (bz, bz + n + 1);
    // Copied first because the loop's first pass overwrites az[0]; it must not be zero. With as =
    // {2, 1}, bs = {2, 0} and fs = 1, the results are az = {1, 0} and bz = {0.5, 0.5}.
    const double scale = az[0];
    for (int j = 0; j <= n; ++j)
    {
        az[j] /= scale;
        bz[j] /= scale;
    }
}

} // namespace icstdsp
