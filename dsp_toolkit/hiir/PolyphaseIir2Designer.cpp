// Elliptic two-path half-band design: transition parameters, order, the coefficients from their
// theta-function series, and the delays of the designed filters.
#include "dsp_toolkit/hiir/PolyphaseIir2Designer.h"

#include <array>
#include <climits>
#include <cmath>

namespace hiir
{

namespace
{

constexpr double pi = 3.1415926535897932384626433832795;

// x^n for n >= 0 by repeated squaring.
double integerPower (double x, int n) noexcept
{
    // Computing 3 to the power 5 takes bits 1, 0, 1: result becomes 3, square goes 9 then 81, and
    // result ends at 243. With n = 0 the loop is skipped and 1 is returned, which the first
    // numerator term relies on.
    double result = 1.0;
    double square = x;
    while (n > 0)
    {
        if ((n & 1) != 0)
            result *= square;
        square *= square;
        n >>= 1;
    }
    return result;
}

// A series ends after its first term not above 1e-100 in magnitude. A not-a-number term (from a
// transition bandwidth outside its range) ends it too, so no argument can make the loop endless.
bool endsSeries (double term) noexcept
{
    return ! (std::fabs (term) > 1.0e-100);
}

} // namespace

// Gives the array length that compute_coefs needs for the same arguments, since both derive the
// order in the same way. The order is odd, so halving order - 1 is exact.
int PolyphaseIir2Designer::compute_nbr_coefs_from_proto (double attenuation, double tbw)
{
    double k = 0.0, q = 0.0;
    compute_transition_param (k, q, tbw);
    return (compute_order (attenuation, q) - 1) / 2;
}

// Works the other way round from compute_order: the coefficient count fixes the order, and the
// attenuation follows from it and the bandwidth.
double PolyphaseIir2Designer::compute_atten_from_order_tbw (int nbr_coefs, double tbw)
{
    double k = 0.0, q = 0.0;
    compute_transition_param (k, q, tbw);
    return compute_atten (q, 2 * nbr_coefs + 1);
}

// The caller owns coef_arr and must size it beforehand, because the count is only returned after
// the values are written. For 70 dB and a bandwidth of 0.25, the order is 7 and three coefficients
// are written.
int PolyphaseIir2Designer::compute_coefs (double coef_arr[], double attenuation, double tbw)
{
    double k = 0.0, q = 0.0;
    compute_transition_param (k, q, tbw);
    const int order = compute_order (attenuation, q);
    const int nbr_coefs = (order - 1) / 2;
    for (int index = 0; index < nbr_coefs; ++index)
        coef_arr[index] = compute_coef (index, k, q, order);
    return nbr_coefs;
}

void PolyphaseIir2Designer::compute_coefs_spec_order_tbw (double coef_arr[], int nbr_coefs, double tbw)
{
    double k = 0.0, q = 0.0;
    compute_transition_param (k, q, tbw);
    const int order = 2 * nbr_coefs + 1;
    for (int index = 0; index < nbr_coefs; ++index)
        coef_arr[index] = compute_coef (index, k, q, order);
}

int PolyphaseIir2Designer::compute_coefs_spec_order_pdly (double coef_arr[], double* atten_out, double* tbw_out,
                                                          int nbr_coefs, double delay, double f_fs, double prec,
                                                          double atten_min, double atten_max, double tbw_1, double tbw_2)
{
    return compute_coefs_spec_order_delay (coef_arr, atten_out, tbw_out, nbr_coefs, delay, f_fs, prec,
                                           atten_min, atten_max, tbw_1, tbw_2, &compute_phase_delay, false);
}

int PolyphaseIir2Designer::compute_coefs_spec_order_gdly (double coef_arr[], double* atten_out, double* tbw_out,
                                                          int nbr_coefs, double delay, double f_fs, double prec,
                                                          double atten_min, double atten_max, double tbw_1, double tbw_2)
{
    return compute_coefs_spec_order_delay (coef_arr, atten_out, tbw_out, nbr_coefs, delay, f_fs, prec,
                                           atten_min, atten_max, tbw_1, tbw_2, &compute_group_delay, false);
}

double PolyphaseIir2Designer::compute_phase_delay (const double coef_arr[], int nbr_coefs, double f_fs, bool phase_shifter_flag)
{
    // Even-indexed coefficients belong to path 0 and odd-indexed ones to path 1, so their order in
    // the array matters.
    double pathDelay[2] = { 0.0, 1.0 };  // path 1 carries the extra sample
    for (int index = 0; index < nbr_coefs; ++index)
        pathDelay[index & 1] += compute_unit_phase_delay (coef_arr[index], f_fs, phase_shifter_flag);

    // Returning here also keeps w = 0 out of the division below.
    if (f_fs <= 0.0 || phase_shifter_flag)
        return pathDelay[0];
    // The filter averages two unit-magnitude paths: its phase lies halfway between theirs, taken
    // the short way round.
    const double w = 2.0 * pi * f_fs;
    // A difference of 1.5 pi gives atan2(-1, 1) = -pi/4, half of the short way round (-pi/2),
    // where plain halving would give 3 pi/4.
    const double difference = (pathDelay[1] - pathDelay[0]) * w;
    return pathDelay[0] + std::atan2 (std::sin (difference), std::cos (difference) + 1.0) / w;
}

double PolyphaseIir2Designer::compute_group_delay (const double coef_arr[], int nbr_coefs, double f_fs, bool phase_shifter_flag)
{
    double delay = 0.0;
    for (int index = 0; index < nbr_coefs; index += 2)
        delay += compute_unit_group_delay (coef_arr[index], f_fs, phase_shifter_flag);
    return delay;
}

int PolyphaseIir2Designer::compute_coefs_spec_order_delay (double coef_arr[], double* atten_out, double* tbw_out,
                                                           int nbr_coefs, double delay, double f_fs, double prec,
                                                           double atten_min, double atten_max, double tbw_1, double tbw_2,
                                                           DelayFunction delay_fnc, bool phase_shifter_flag)
{
    // The trial arrays have a fixed size, so this test must come before anything is written to
    // them.
    if (nbr_coefs > MAX_DELAY_SEARCH_COEFS)
        return ResCode_TOO_MANY_COEFS;

    const int order = 2 * nbr_coefs + 1;
    std::array<double, MAX_DELAY_SEARCH_COEFS> upperTrial {}, lowerTrial {};
    compute_coefs_spec_order_tbw (upperTrial.data(), nbr_coefs, tbw_2);
    const double upperDelay = delay_fnc (upperTrial.data(), nbr_coefs, f_fs, phase_shifter_flag);
    compute_coefs_spec_order_tbw (lowerTrial.data(), nbr_coefs, tbw_1);
    const double lowerStartDelay = delay_fnc (lowerTrial.data(), nbr_coefs, f_fs, phase_shifter_flag);
    // The target must lie strictly between the two end delays, whichever is larger. A target equal
    // to an end delay gives a product of 0 and is rejected too. Up to this point coef_arr is
    // untouched.
    if ((delay - lowerStartDelay) * (upperDelay - delay) <= 0.0)
        return ResCode_NOT_BRACKETED;

    double lower = tbw_1, upper = tbw_2, lowerDelay = lowerStartDelay, mid = tbw_1;
    bool reached = false;
    // Bisection on the bandwidth. Each trial overwrites coef_arr, so on success it already holds
    // the design for mid, while a failure after this point leaves the last trial in it.
    for (int iteration = 0; iteration < 1000 && ! reached; ++iteration)
    {
        mid = (lower + upper) * 0.5;
        compute_coefs_spec_order_tbw (coef_arr, nbr_coefs, mid);
        const double midDelay = delay_fnc (coef_arr, nbr_coefs, f_fs, phase_shifter_flag);
        reached = std::fabs (midDelay - delay) <= prec;
        // Opposite signs mean the target lies between the delays at lower and mid, so the upper
        // end moves. Comparing signs rather than sizes lets the search work whether delay rises or
        // falls with bandwidth. lowerDelay must move together with lower, or the next comparison
        // would use the wrong end.
        if ((delay - midDelay) * (delay - lowerDelay) < 0.0)
            upper = mid;
        else
        {
            lower = mid;
            lowerDelay = midDelay;
        }
    }
    // The iteration limit also ends a search whose delays are not numbers, since such a value
    // never meets the precision test.
    if (! reached)
        return ResCode_NO_CONVERGENCE;

    double k = 0.0, q = 0.0;
    compute_transition_param (k, q, mid);
    const double attenuation = compute_atten (q, order);
    // The attenuation is a result of the search, not an input to it, so it can only be checked
    // afterwards. The optional outputs are written only once this check has passed.
    if (attenuation < atten_min || attenuation > atten_max)
        return ResCode_ATTEN_OUT_OF_RANGE;

    if (atten_out != nullptr)
        *atten_out = attenuation;
    if (tbw_out != nullptr)
        *tbw_out = mid;
    return ResCode_OK;
}

void PolyphaseIir2Designer::compute_transition_param (double& k, double& q, double tbw)
{
    // The bandwidth is a fraction of the sample rate between 0 and 0.5, both ends excluded. At
    // 0.25, k = tan(pi/8) squared, about 0.1716, and q comes to about 0.001867. A narrower
    // transition moves k towards 1 and raises q, which calls for a higher order.
    k = std::tan ((1.0 - 2.0 * tbw) * pi / 4.0);
    k *= k;
    const double kComplement = std::pow (1.0 - k * k, 0.25);
    const double e = 0.5 * (1.0 - kComplement) / (1.0 + kComplement);
    const double e4 = e * e * e * e;
    // A truncated power series in e, nested so that only powers of e4 are needed. For small e the
    // correction is tiny and q is almost e itself.
    q = (((150.0 * e4 + 15.0) * e4 + 2.0) * e4 + 1.0) * e;
}

int PolyphaseIir2Designer::compute_order (double attenuation, double q)
{
    // p is the stopband power ratio. For 60 dB and q = 0.001867, p = 1e-6 and the quotient of
    // logarithms is about 4.84, so the order is 5.
    const double p = std::pow (10.0, -attenuation / 10.0);
    const double a = p / (1.0 - p);
    const double order = std::ceil (std::log (a * a * 0.0625) / std::log (q));
    // Below 2 (very low attenuation, or a non-number from arguments out of range) the smallest
    // design, order 3; beyond int the conversion would be undefined.
    if (! (order >= 2.0))
        return 3;
    if (order >= static_cast<double> (INT_MAX))
        return INT_MAX;
    // Setting the lowest bit turns an even order into the next odd one and keeps an odd one: 6
    // becomes 7, 5 stays 5. Two-path designs here need order = 2 * coefficients + 1.
    return static_cast<int> (order) | 1;
}

double PolyphaseIir2Designer::compute_atten (double q, int order)
{
    // Inverts the formula in compute_order: r is q to the power order / 2, and 4r takes the place
    // of a there. Order 5 at q = 0.001867 gives about 62 dB, more than the 60 dB asked for because
    // the order was rounded up.
    const double r = std::exp (std::log (q) * order * 0.5);
    return -10.0 * std::log10 (4.0 * r / (1.0 + 4.0 * r));
}

double PolyphaseIir2Designer::compute_coef (int index, double k, double q, int order)
{
    // The series count coefficients from 1, while the array index starts at 0.
    const int c = index + 1;
    const double numerator = compute_acc_num (q, order, c);
    const double denominator = compute_acc_den (q, order, c);
    // The 0.5 is the constant term of the denominator series, whose sum starts at j = 1. For order
    // 3, k = 0.1716 and q = 0.001867, ratio is about 0.359 and the coefficient about 0.393.
    const double ratio = std::pow (q, 0.25) * numerator / (denominator + 0.5);
    const double w = ratio * ratio;
    const double x = std::sqrt ((1.0 - w / k) * (1.0 - w * k)) / (1.0 + w);
    return (1.0 - x) / (1.0 + x);
}

double PolyphaseIir2Designer::compute_acc_num (double q, int order, int c)
{
    double sum = 0.0;
    for (int j = 0;; ++j)
    {
        const double sign = (j & 1) != 0 ? -1.0 : 1.0;
        // The exponent j(j + 1) grows quadratically, so with q below 1 the terms vanish fast: at q
        // = 0.001867 the seventh one is already below the limit.
        const double term = sign * integerPower (q, j * (j + 1)) * std::sin (static_cast<double> (c * (2 * j + 1)) * pi / order);
        sum += term;
        if (endsSeries (term))
            return sum;
    }
}

double PolyphaseIir2Designer::compute_acc_den (double q, int order, int c)
{
    double sum = 0.0;
    for (int j = 1;; ++j)
    {
        const double sign = (j & 1) != 0 ? -1.0 : 1.0;
        const double term = sign * integerPower (q, j * j) * std::cos (static_cast<double> (2 * j * c) * pi / order);
        sum += term;
        if (endsSeries (term))
            return sum;
    }
}

double PolyphaseIir2Designer::compute_unit_phase_delay (double a, double f_fs, bool phase_shifter_flag)
{
    const double lambda = phase_shifter_flag ? -1.0 : 1.0;
    const double w = 2.0 * pi * f_fs;
    // The general formula divides by w, so zero frequency uses the limit instead: a = 0.5 without
    // the phase shifter gives 2 * 0.5 / 1.5, about 0.667 samples.
    if (w <= 0.0)
        return -2.0 * lambda * (a - lambda) / (a + lambda);

    const double u = (a + lambda) * std::cos (w);
    const double v = (a - lambda) * std::sin (w);
    // Doubles the angle of (u, v) through the double-angle products instead of halving or dividing
    // anything, so u = 0 needs no special case.
    const double theta = std::atan2 (2.0 * lambda * u * v, lambda * (u * u - v * v));
    // Picks the turn that keeps the phase from 0 up to 2 pi without the phase shifter, and from 0
    // down to -2 pi with it. At a quarter of the sample rate a plain section has phase pi, a delay
    // of 2 samples.
    const double phase = lambda * -theta < 0.0 ? 2.0 * lambda * pi - theta : -theta;
    return phase / w;
}

double PolyphaseIir2Designer::compute_unit_group_delay (double a, double f_fs, bool phase_shifter_flag)
{
    const double lambda = phase_shifter_flag ? -1.0 : 1.0;
    const double w = 2.0 * pi * f_fs;
    // The cosine takes 2w because each section works on two-sample delays. Nothing is divided by
    // w, so zero frequency needs no branch. With a = 0.5 and no phase shifter, the delay rises
    // from about 0.667 samples at zero to 6 at a quarter of the sample rate.
    return 2.0 * (1.0 - a * a) / (2.0 * lambda * a * std::cos (2.0 * w) + a * a + 1.0);
}

} // namespace hiir
