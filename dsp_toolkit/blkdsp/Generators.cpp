// BlkDsp's signal generators and windows: ramps, sinusoids and chirps, the sawtooth family, the
// noises with their locked generators, the fast logarithm, the windows and I0.

#include "dsp_toolkit/blkdsp/BlkDsp.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>

namespace icstdsp
{

namespace
{

constexpr double pi = 3.14159265358979323846;
constexpr double twoPi = 2.0 * pi;
constexpr float twoPiFloat = 6.2831855f;
constexpr float ln2Float = 0.6931472f;   // bit pattern 0x3F317218, the float nearest ln 2
// The multiplier is odd, so an odd state stays odd modulo 2^32. Both generator states start at 1
// and therefore never reach 0, a value that multiplication could not leave. An even multiplier or
// seed would break this.
constexpr std::uint32_t noiseMultiplier = 663608941u;   // 0x278DDE6D, increment 0, modulo 2^32

// Exponent bits of 0x40000000 give 2 + m 2^-22 for the 23-bit mantissa m. The low nine state bits
// are dropped. The copy through memcpy reinterprets the bits without breaking the aliasing rules.
inline float uniformBitsToFloat (std::uint32_t state) noexcept
{
    // The top 23 state bits as the mantissa of a float with exponent 1: a value in [2, 4).
    const std::uint32_t bits = (state >> 9) | 0x40000000u;
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

// Phases here count whole cycles, so -0.25 becomes 0.75. A negative p of very small magnitude can
// round up to exactly 1, so the result range includes 1.
inline float wrapPhase (float p) noexcept { return p - std::floor (p); }

// Angles theta_i = start + step i + curve i^2, i = 0 .. n - 1, as (cos, sin) pairs from complex
// rotors in double, never renormalised. Four interleaved lanes, each started exactly from the
// platform's sine and cosine, break the one long dependency chain so the loop runs at the
// multiplier's throughput; the lanes change only the last bits of the doubles.
template <bool chirped, typename Sink>
void rotate (int n, double start, double step, double curve, Sink&& sink)
{
    // The lane count is built into the formulas below: 8 k + 16 and the turn of 32 curve both
    // follow from a stride of 4. Changing it means deriving them again.
    constexpr int lanes = 4;
    double c[lanes], s[lanes], dc[lanes], ds[lanes];
    for (int k = 0; k < lanes; ++k)
    {
        const double angle = start + step * k + curve * k * k;
        c[k] = std::cos (angle);
        s[k] = std::sin (angle);
        // theta_(i + 4) - theta_i = 4 step + curve (8 i + 16); the increment turns by 32 curve.
        const double increment = lanes * step + curve * (8.0 * k + 16.0);
        dc[k] = std::cos (increment);
        ds[k] = std::sin (increment);
    }
    // With chirped false the increments stay fixed and the curve is not followed beyond the
    // starting values, so callers of that form pass 0 for it.
    const double turnC = chirped ? std::cos (32.0 * curve) : 1.0;
    const double turnS = chirped ? std::sin (32.0 * curve) : 0.0;

    int i = 0;
    for (; i + lanes <= n; i += lanes)
    {
        // The sink gets the values before the lanes advance, so c[k] and s[k] belong to index i +
        // k. Indices reach the sink in ascending order.
        for (int k = 0; k < lanes; ++k)
            sink (i + k, c[k], s[k]);
        for (int k = 0; k < lanes; ++k)
        {
            // Both products need the old cosine and sine, so neither may be stored until both are
            // computed.
            const double nc = c[k] * dc[k] - s[k] * ds[k];
            const double ns = c[k] * ds[k] + s[k] * dc[k];
            c[k] = nc;
            s[k] = ns;
            if constexpr (chirped)
            {
                // The increment is turned after it has been applied, which readies it for this
                // lane's next jump of four samples. Turning it first would put every sample after
                // the first group at the wrong angle.
                const double ic = dc[k] * turnC - ds[k] * turnS;
                const double is = dc[k] * turnS + ds[k] * turnC;
                dc[k] = ic;
                ds[k] = is;
            }
        }
    }
    // The lanes already stand at the next group, so the zero to three leftover samples need no
    // further rotation. For n = 6, the main loop delivers 0 to 3 and then lanes 0 and 1 deliver 4
    // and 5. For n below 4 these are the directly computed starting values.
    for (int k = 0; i < n; ++i, ++k)
        sink (i, c[k], s[k]);
}

// n <= 0 writes nothing and n = 1 the window's centre value: true when that is all there is to do.
bool fillsShortWindow (float* d, int n, float centre) noexcept
{
    if (n == 1)
        d[0] = centre;
    return n <= 1;
}

// The cosine windows: a polynomial in x = -cos (2 pi i / (n - 1)), evaluated in double, mirrored.
template <typename Polynomial>
void cosineWindow (float* d, int n, Polynomial&& polynomial)
{
    // This return also protects the division by last below, which would be zero for n = 1.
    if (fillsShortWindow (d, n, static_cast<float> (polynomial (1.0))))   // the centre: x = 1
        return;
    const int last = n - 1;
    // Starting at pi turns cos (pi + t) into -cos (t), so the polynomial's x runs from -1 at the
    // edge to about 1 at the centre. The n / 2 + 1 indices cover the left half and slightly more:
    // n = 5 visits 0, 1, 2 and n = 4 visits 0, 1, 2 with mirrors 3, 2, 1. Writing both positions
    // from one value keeps the window exactly symmetric.
    rotate<false> (n / 2 + 1, pi, twoPi / last, 0.0, [&] (int i, double c, double)
    {
        const auto value = static_cast<float> (polynomial (c));
        d[i] = value;
        d[last - i] = value;
    });
}

// I0 below 20: Taylor polynomials of degree 15 about the middle of each unit interval, in
// u = |x| - k - 0.5, highest power first. From 20 on: e^x / sqrt (2 pi x) times the asymptotic
// series in 1/x, whose 41 terms still fall there. Made by dsp_toolkit/tools/make_bessel_i0_table.py
// (mpmath, 50 digits); the evaluation stays within 5e-16 relative of I0.
constexpr double intervalRows[20][16] =
{
    { 7.8077866157605863e-14, 2.6899709353054279e-12, 1.7484471001443879e-11, 5.2669024376569052e-10, 2.9363178324739641e-09, 7.5739024924135069e-08, 3.5218650135581773e-07, 7.5593067225216666e-06, 2.8155709370146479e-05, 0.00048239648960512284, 0.0013500921025652228, 0.017282497471274888, 0.032347001172569965, 0.27384737997976544, 0.25789430539089631, 1.0634833707413236 },
    { 3.1401982731431681e-13, 5.4190159667169863e-12, 7.0182097737389445e-11, 1.0557702284744549e-09, 1.1756510533820873e-08, 1.5081875797013933e-07, 1.4053521428750585e-06, 1.491367182078179e-05, 0.00011182354816767587, 0.00093851770570902706, 0.0053243257345982472, 0.03284503233819118, 0.12607389161457563, 0.49613945202714288, 0.98166642857790753, 1.6467231897728909 },
    { 8.7139111374430332e-13, 1.366841297240434e-11, 1.9419104798431473e-10, 2.6510116573462233e-09, 3.2409885868427607e-08, 3.7645547270066985e-07, 3.8552913552523195e-06, 3.6920037495753781e-05, 0.00030468098739370412, 0.0022951323751893992, 0.014360342693723533, 0.078715412448848471, 0.33435496436017215, 1.1415763229673219, 2.5167162452886984, 3.2898391440501231 },
    { 2.3229165687722864e-12, 3.5894128037077818e-11, 5.1612122436146191e-10, 6.9361684880497655e-09, 8.5812456768531457e-08, 9.8026685209066449e-07, 1.0156883128153972e-05, 9.5515390116412152e-05, 0.00079718772638158854, 0.0058823624734096183, 0.037194946398580953, 0.19876933242580644, 0.85182905618221127, 2.8025538700758306, 6.2058349222583651, 7.3782034322254795 },
    { 6.1641722117543569e-12, 9.4936661564200446e-11, 1.3657599370732596e-09, 1.8286808689861486e-08, 2.2627591608208434e-07, 2.5738223047961028e-06, 2.6659549836127468e-05, 0.00024942083467766843, 0.0020794278141192386, 0.015243202402739504, 0.096151602418287366, 0.50908493248486508, 2.1707401886451239, 7.0306722885006465, 15.389222753735924, 17.481171855609276 },
    { 1.6362338040703911e-11, 2.5162341455061828e-10, 3.6159928335507634e-09, 4.8328729104405008e-08, 5.9716981676102042e-07, 6.7774248500352635e-06, 7.0068368482687553e-05, 0.00065365419748916222, 0.0054352650616747546, 0.039686984719239496, 0.24937506489290773, 1.3127148222284979, 5.5627975787404713, 17.839307610803221, 38.58816461632739, 42.694645151847787 },
    { 4.3472442004704325e-11, 6.6775373015291092e-10, 9.5846102774228953e-09, 1.279196476431431e-07, 1.5782740899749327e-06, 1.7880442497082363e-05, 0.00018450334633374831, 0.0017172384728709493, 0.014242779840165625, 0.1036727593868584, 0.64909808027856153, 3.4013607124814675, 14.334795456271886, 45.628351370149218, 97.735010774031522, 106.2928582439956 },
    { 1.1560847033926965e-10, 1.7739591975110664e-09, 2.5433954862831855e-08, 3.3902468202527977e-07, 4.1771075612315907e-06, 4.7248974691916634e-05, 0.00048669713992467473, 0.0045207826577726646, 0.037409656317647394, 0.27157412327441943, 1.6949959512710955, 8.8482405434048133, 37.117272442985673, 117.44169806274881, 249.58436542268814, 268.16131151518937 },
    { 3.0771374312513734e-10, 4.7172634633744937e-09, 6.7563307824828729e-08, 8.9956455378872668e-07, 1.1069506893032221e-05, 0.00012503543333052566, 0.0012859205800983819, 0.011923207347201446, 0.098464411034608776, 0.71312117144692777, 4.438672880664833, 23.095437425793651, 96.501502616341341, 303.83861628681859, 641.61990254006673, 683.1619269901156 },
    { 8.197063489070527e-10, 1.2555170557862262e-08, 1.7965096279622359e-07, 2.3894434488464493e-06, 2.9369189843064371e-05, 0.00033131527998878058, 0.0034025388959708211, 0.031498211873157524, 0.25964720216904741, 1.8765737441201726, 11.652311053661485, 60.458933443992024, 251.77142569786207, 789.45349116986483, 1658.4530777821342, 1753.4809905273228 },
    { 2.1852370222672625e-09, 3.3443530927315657e-08, 4.7812028173903816e-07, 6.3531167375932816e-06, 7.800518947126822e-05, 0.0008789553422536608, 0.0090150166306643045, 0.083333853442705677, 0.68582368436510854, 4.9475705072817382, 30.656176031743005, 158.67093473385384, 658.84429588185719, 2058.6668156481928, 4306.1348750962743, 4527.4417146388878 },
    { 5.8296805859747688e-09, 8.915235343980055e-08, 1.2735163166309022e-06, 1.6907102248074596e-05, 0.00020738845740726715, 0.0023343437355750085, 0.023914031599743965, 0.22076940878063822, 1.8142341249220555, 13.066367889945209, 80.809740641541836, 417.35230899764923, 1728.5888845966767, 5385.1051186552277, 11223.209738510568, 11746.141518920069 },
    { 1.5562388784940087e-08, 2.378271707313993e-07, 3.394731249701608e-06, 4.5031255402551894e-05, 0.00055187570208160657, 0.0062057804388655265, 0.063506275880265931, 0.58557868574543748, 4.8057777682072897, 34.560462077356213, 213.38241469701072, 1099.9297793810169, 4545.611404171138, 14124.337592209731, 29345.749642071129, 30596.335155785153 },
    { 4.1569456156997159e-08, 6.3485883134545847e-07, 9.0555805115402837e-06, 0.00012003140224300299, 0.0014698173247855589, 0.016513040595691222, 0.16881780705425245, 1.554942391643269, 12.745864407975153, 91.538052014238033, 564.32010188088032, 2903.9536164425963, 11977.539790813364, 37132.898194938833, 76944.218349346585, 79965.368119458901 },
    { 1.1110203785231032e-07, 1.6957466638270194e-06, 2.4172190760539555e-05, 0.00032017528534255722, 0.0039176340469036092, 0.043977042909566375, 0.44918209363227879, 4.1331902380998518, 33.842532128750847, 242.75356512360227, 1494.5078533536384, 7678.8665372311898, 31616.932372755698, 97823.62266329657, 202232.64021522799, 209594.3239621261 },
    { 2.9710082277648087e-07, 4.5320607214433281e-06, 6.456325171861241e-05, 0.00085461667790184522, 0.010449574328158524, 0.1172103421870134, 1.1961839127956493, 10.996707799879061, 89.95035338920583, 644.5000683395142, 3962.9586271036414, 20333.823796489058, 83592.228609884696, 258178.81169274109, 532649.70239844045, 550722.1203144138 },
    { 7.9488762175357799e-07, 1.2118972477000154e-05, 0.00017254686986369991, 0.0022825808621171296, 0.027891111130464108, 0.31262395352137246, 3.1879903313746203, 29.282921586248367, 239.30558164748422, 1712.8973980094545, 10520.58597926422, 53913.405752187289, 221327.6665851952, 682501.36653646873, 1405530.7903481056, 1450186.417336459 },
    { 2.1277214474181568e-06, 3.2423282056023622e-05, 0.00046138695030043133, 0.0061000679719848076, 0.074491358439473992, 0.83439738959519494, 8.5026570685453482, 78.039105255963349, 637.20676918524669, 4556.7321820069756, 27958.641655799103, 143113.10492692317, 586771.10072748398, 1806839.9956294859, 3714992.0176852201, 3825965.2494124128 },
    { 5.6979567563245133e-06, 8.6787311519896177e-05, 0.0012343709316478635, 0.01631101282073491, 0.19906782815238355, 2.228425534102465, 22.692828133777454, 208.1282632254642, 1698.0747234454909, 12132.673536879694, 74372.081718135611, 380296.79565930652, 1557445.1362244501, 4789683.946106757, 9833741.8594110943, 10110921.506235735 },
    { 1.5265393758201653e-05, 0.0002324083149781161, 0.0033039623614895403, 0.0436365511265005, 0.53227400198230668, 5.9549738272122728, 60.603647208832065, 555.45399640104984, 4528.5215608524632, 32330.40601424437, 198010.40327395196, 1011550.9110089017, 4138304.8355081724, 12711927.560574327, 26065069.264457166, 26760525.339838766 },
};

// Coefficients run from the 40th power of 1/x down to the constant 1, the order horner expects.
// The leading ones are huge but meet tiny powers: at x = 20 the first is multiplied by 0.05^40,
// about 9e-53, and contributes roughly 5e-19.
constexpr double tailRow[41] =
{
    5.8684189082458936e+33, 3.0089633883010508e+32, 1.5833978363129161e+31, 8.5573856398066931e+29,
    4.7532110140416233e+28, 2.7155817735449067e+27, 1.597065525294211e+26, 9.6770288010698457e+24,
    6.0467114875324017e+23, 3.9001212920340001e+22, 2.5993821027262351e+21, 1.7921623230516989e+20,
    1.2797219419759747e+19, 9.4762880992601101e+17, 72868573493776560, 5827244631566907,
    485401468685290.06, 42189715702840.969, 3833534661393.9443, 364901081884.98334,
    36468400807.065559, 3836255180.2304335, 425939216.50476688, 50069589.531988926,
    6252951.493434797, 832859.3040162893, 118838.42625678325, 18257.755474293175,
    3038.0905109223841, 551.33589612202059, 110.01714026924674, 24.380529699556064,
    6.074042001273483, 1.7277275025844574, 0.57250142097473145, 0.22710800170898438,
    0.112152099609375, 0.0732421875, 0.0703125, 0.125,
    1,
};

// The length is deduced from the array, so the 16-term rows and the 41-term tail share this code
// and the degree cannot disagree with the table. The highest power must come first.
template <std::size_t size>
inline double horner (const double (&coefficients)[size], double u) noexcept
{
    double value = coefficients[0];
    for (std::size_t k = 1; k < size; ++k)
        value = value * u + coefficients[k];
    return value;
}

// The states are shared by all threads and touched only under their own lock. Keeping two of them
// means that drawing Gaussian noise does not shift the uniform sequence, which enoise and cnoise
// also consume through unoise.
std::uint32_t uniformState = 1;
std::uint32_t gaussianState = 1;

// A function-local static is constructed on first use, and that construction is thread-safe, so
// the lock exists even when noise is requested during another file's static initialisation.
CriticalSection& uniformLock()
{
    static CriticalSection lock;
    return lock;
}

CriticalSection& gaussianLock()
{
    static CriticalSection lock;
    return lock;
}

} // namespace

//==================================================================================================
void BlkDsp::linear (float* d, int n, float start, float end)
{
    if (n <= 0)
        return;
    // One point has no step to divide by, so it takes the midpoint of the line.
    if (n == 1)
    {
        d[0] = (start + end) * 0.5f;
        return;
    }
    // start + i step directly: the same line as accumulating the step, without its drift, and free
    // of a loop-carried chain.
    const double step = static_cast<double> (end - start) / (n - 1);
    const double origin = start;
    for (int i = 0; i < n; ++i)
        d[i] = static_cast<float> (origin + step * i);
}

// The curve is offset + (start - offset) e^(-t / tau), with t running from 0 to 1 over the block.
// The offset is the level it would approach if it ran on, chosen so that t = 1 lands on end. From
// 0 to 1 with tau = 1, the offset is about 1.582 and the middle of three samples is about 0.622,
// not 0.5.
void BlkDsp::exponential (float* d, int n, float start, float end, float tau)
{
    if (n <= 0)
        return;
    if (n == 1)
    {
        // The midpoint of the curve; below this tau, e^(-0.5 / tau) falls under 2^-23.
        d[0] = tau < 0.031362936f ? end : start + (end - start) / (1.0f + std::exp (-0.5f / tau));
        return;
    }
    // A tau of zero or below means an immediate jump: the first sample keeps start and the rest
    // are end. Handling it here keeps the divisions by tau below away from zero.
    if (tau <= 0.0f)
    {
        d[0] = start;
        std::fill (d + 1, d + n, end);
        return;
    }
    if (1.4901161193847656e-8 * tau > 1.0 / (n - 1))
    {
        linear (d, n, start, end);   // so flat that it cannot be told from a line
        return;
    }
    const double g = std::exp (-1.0 / tau);
    const double offset = start + static_cast<double> (end - start) / (1.0 - g);
    // The decay over one sample. Multiplying by it repeatedly replaces one exponential per sample,
    // and double precision keeps the accumulated rounding small.
    const double ratio = std::exp (-(1.0 / (n - 1)) / tau);
    double power = 1.0;
    const double span = start - offset;
    for (int i = 0; i < n; ++i)
    {
        d[i] = static_cast<float> (offset + span * power);
        power *= ratio;
    }
}

// A geometric sequence: from 1 to 1000 in four points the ratio is 10, giving 1, 10, 100, 1000.
// Both ends must have the same sign and be nonzero.
void BlkDsp::logspace (float* d, int n, float start, float end)
{
    if (n <= 0)
        return;
    const float product = start * end;
    // The negated comparison also catches a NaN product, so NaN ends give a block of zeros just as
    // opposite signs or a zero end do.
    if (! (product > 0.0f))
    {
        std::fill (d, d + n, 0.0f);
        return;
    }
    if (n == 1)
    {
        // The geometric mean of the ends with their common sign restored: -2 and -8 give -4.
        d[0] = std::copysign (std::sqrt (product), start);
        return;
    }
    // The signs agree at this point, so the base is positive and the fractional power is defined.
    // The sign of the output comes from value, which starts at start.
    const double ratio = std::pow (static_cast<double> (end / start), 1.0 / (n - 1));
    double value = start;
    for (int i = 0; i < n; ++i)
    {
        d[i] = static_cast<float> (value);
        value *= ratio;
    }
}

//==================================================================================================
float BlkDsp::sine (float* d, int n, float cycles, float phase, bool centre)
{
    // With centre set, the given phase belongs to the middle of the block, so the start moves back
    // by half the span. The returned phase follows from the moved start.
    if (centre)
        phase -= cycles * 0.5f;
    if (n == 1)
        d[0] = std::sin (twoPiFloat * phase);
    else if (n > 1)
        rotate<false> (n, twoPi * phase, twoPi * cycles / (n - 1), 0.0,
                       [d] (int i, double, double s) { d[i] = static_cast<float> (s); });
    // The step divides by n - 1, so for n above 1 this is the phase of the last sample, and a
    // block started from it begins by repeating that angle. An empty block still advances the
    // phase.
    return wrapPhase (phase + cycles);
}

// Writes interleaved cosine and sine pairs, so d needs room for 2 n floats.
float BlkDsp::cpxphasor (float* d, int n, float cycles, float phase, bool centre)
{
    if (centre)
        phase -= cycles * 0.5f;
    if (n == 1)
    {
        d[0] = static_cast<float> (std::cos (twoPi * phase));
        d[1] = static_cast<float> (std::sin (twoPi * phase));
    }
    else if (n > 1)
    {
        rotate<false> (n, twoPi * phase, twoPi * cycles / (n - 1), 0.0, [d] (int i, double c, double s)
        {
            d[2 * i] = static_cast<float> (c);
            d[2 * i + 1] = static_cast<float> (s);
        });
    }
    return wrapPhase (phase + cycles);
}

// Both frequencies are in cycles per block. The average of fa and fb is the total phase advance: 1
// to 3 gives 2 cycles, which is what the return value adds.
float BlkDsp::chirp (float* d, int n, float fa, float fb, float phase)
{
    if (n == 1)
        d[0] = std::sin (twoPiFloat * phase);
    else if (n > 1)
    {
        // theta_i = 2 pi phase + 2 pi fa l i + m i^2: the frequency runs from fa to fb over the span.
        const double l = 1.0 / (n - 1);
        const double m = static_cast<double> (fb - fa) * pi * l * l;
        rotate<true> (n, twoPi * phase, twoPi * fa * l, m,
                      [d] (int i, double, double s) { d[i] = static_cast<float> (s); });
    }
    return wrapPhase ((fa + fb) * 0.5f + phase);
}

float BlkDsp::expchirp (float* d, int n, float fa, float fb, float phase)
{
    constexpr float smallestNormal = 1.17549435e-38f;
    // The logarithm and the ratio below need positive frequencies, so zero and negative values are
    // raised to a frequency that is practically zero.
    fa = std::max (fa, smallestNormal);
    fb = std::max (fb, smallestNormal);
    // Blocks of fewer than three samples use 1, which equals n - 1 for n = 2 and avoids a zero or
    // negative divisor for shorter ones.
    const double divisor = n < 3 ? 1.0 : n - 1.0;
    const double o = std::log (static_cast<double> (fb) / fa) / divisor;
    const double t = std::exp (o);
    const double ph = phase - std::floor (static_cast<double> (phase));
    if (n <= 0)
        return static_cast<float> (ph);

    // This is the phase advance over the first sample interval, the integral of fa e^(o u) /
    // divisor for u from 0 to 1. As o nears 0, (t - 1) / o tends to 1, so equal frequencies take
    // the plain quotient instead of 0 / 0. Over a whole block of at least two samples the advance
    // is (fb - fa) / ln (fb / fa), about 2.16 cycles from 1 to 4.
    const double r = std::abs (o) > 1e-7 ? (1.0 / divisor) * (t - 1.0) * fa / o : fa / divisor;
    // P_i = ph + r sum_(k < i) t^k is the integral of the exponential sweep. Wrapping uses trunc,
    // which also stays defined for phases beyond the int range.
    double sum = 0.0, power = 1.0, p = ph;
    // The phase is taken before sum grows, so after the loop p belongs to the last sample. Both ph
    // and r are non-negative, which is why trunc leaves the fractional part in [0, 1).
    for (int i = 0; i < n; ++i)
    {
        p = ph + r * sum;
        d[i] = static_cast<float> (twoPi * (p - std::trunc (p)));
        sum += power;
        power *= t;
    }
    for (int i = 0; i < n; ++i)
        d[i] = std::sin (d[i]);
    // The loop leaves p at the starting phase when n is 1. The divisor is then 1 and r is the
    // advance of the entire sweep, so it is added here.
    if (n == 1)
        p = ph + r;
    return static_cast<float> (p - std::trunc (p));
}

float BlkDsp::saw (float* d, int n, float cycles, float width, float phase, bool centre)
{
    if (centre)
        phase -= cycles * 0.5f;
    phase -= std::floor (phase);
    // Keeping width off 0 and 1 keeps both slopes finite.
    width = std::min (width, 0.9999999f);
    width = std::max (width, 1.1920929e-7f);
    const float rise = 1.0f / width;
    const float fall = 1.0f / (width - 1.0f);

    // One cycle is two units of x, so width is the part of each half-period spent on the rising
    // slope. At 0.5 the shape is a triangle, near 1 a rising sawtooth and near 0 a falling one.
    double x = 2.0 * phase;
    const double step = n < 2 ? 0.0 : 2.0 * cycles / (n - 1);
    for (int i = 0; i < n; ++i)
    {
        // x lives in (-1, 1]. One subtraction suffices while a step is below two half-periods; the
        // general wrap also serves negative frequencies and steps above one period per sample.
        if (x > 1.0)
            x -= 2.0;
        // For a step of many periods or a negative one: x = -3.5 gives floor (-1.25) = -2 and so
        // becomes 0.5.
        if (x > 1.0 || x <= -1.0)
            x -= 2.0 * std::floor ((x + 1.0) * 0.5);
        const auto v = static_cast<float> (x);
        // The rising part crosses zero at v = 0 and reaches +-1 at +-width. The falling part joins
        // it there and returns to zero at v = +-1. With width = 0.5, v = 0.75 gives -0.25 times
        // -2, that is 0.5.
        if (std::abs (v) <= width)
            d[i] = v * rise;
        else
            d[i] = (v >= 0.0f ? v - 1.0f : v + 1.0f) * fall;
        x += step;
    }
    return wrapPhase (phase + cycles);
}

//==================================================================================================
void BlkDsp::unoise (float* d, int n)
{
    // The lock is held for the whole block, so concurrent callers each receive an unbroken stretch
    // of the sequence and no state update is lost.
    std::lock_guard<CriticalSection> guard (uniformLock());
    std::uint32_t x = uniformState;
    for (int i = 0; i < n; ++i)
    {
        // The state advances before it is used, so the seed itself is not output. From the seed 1
        // the first sample is about -0.69098. Samples lie in [-1, 1) on a grid of 2^-22.
        x *= noiseMultiplier;
        d[i] = uniformBitsToFloat (x) - 3.0f;
    }
    uniformState = x;
}

void BlkDsp::gnoise (float* d, int n, int q)
{
    // No terms means no variance to normalise, so the block is marked with NaN. The max keeps the
    // fill range valid when n is negative.
    if (q <= 0)
    {
        std::fill (d, d + std::max (n, 0), std::numeric_limits<float>::quiet_NaN());
        return;
    }
    // 255 terms of up to 2^23 - 1 keep the signed 32-bit sum from overflowing.
    const int m = std::min (q, 255);
    // Each term is nearly uniform over 2^23 values, so m of them have a standard deviation of 2^22
    // sqrt (m / 3). This factor brings it to 1. The largest magnitude is sqrt (3 m), for example 6
    // for q = 12, so a larger q extends the tails at a proportional cost.
    const float scale = std::sqrt (3.0f / static_cast<float> (m)) * 2.384185791015625e-7f;   // 2^-22
    const std::int32_t mean = m * (1 << 22);

    std::lock_guard<CriticalSection> guard (gaussianLock());
    std::uint32_t x = gaussianState;
    for (int i = 0; i < n; ++i)
    {
        std::int32_t sum = 0;
        for (int k = 0; k < m; ++k)
        {
            x *= noiseMultiplier;
            sum += static_cast<std::int32_t> (x >> 9);
        }
        // The mean is removed in integers, where the subtraction is exact, before rounding to
        // float.
        d[i] = static_cast<float> (sum - mean) * scale;
    }
    gaussianState = x;
}

// Inverts the exponential distribution: minus the logarithm of a uniform value has mean 1. A
// uniform value of 0 is harmless because logabs returns about -88.03 for it, which caps the output
// at 88.03. The next smallest value, 2^-23, gives about 15.94.
void BlkDsp::enoise (float* d, int n)
{
    unoise (d, n);
    for (int i = 0; i < n; ++i)
        d[i] = d[i] * 0.5f + 0.5f;   // [0, 1) on a grid of 2^-23
    logabs (d, n);
    for (int i = 0; i < n; ++i)
        d[i] = -d[i];
}

// The tangent of a uniform angle is Cauchy distributed. The outer half uses tan (pi v / 2) = 1 /
// tan (pi w / 2), which is the same rational form turned upside down with w in place of v. At v =
// -1, w is about -1.19e-7 and the output about -5.34e6.
void BlkDsp::cnoise (float* d, int n)
{
    unoise (d, n);
    // A rational approximation of tan (pi v / 2); near the poles it is taken of the distance w to
    // +-(1 + 2^-23), so w never reaches 0 and the largest magnitude stays finite.
    for (int i = 0; i < n; ++i)
    {
        const float v = d[i];
        if (std::abs (v) <= 0.5f)
        {
            const float v2 = v * v;
            d[i] = (0.26903224f * v2 - 1.5839151f) * v / (v2 - 1.0083305f);
        }
        else
        {
            const float w = v > 0.0f ? 1.0000001f - v : -1.0000001f - v;
            const float w2 = w * w;
            d[i] = (w2 - 1.0083305f) / ((0.26903224f * w2 - 1.5839151f) * w);
        }
    }
}

// Splits each value into 2^exponent (1 + m) and adds exponent ln 2 to a polynomial for ln (1 + m).
// For 6, the exponent is 2 and m is 0.5, giving 1.3863 + 0.4055 = 1.7918. The sign bit is masked
// off, so negative input acts as its magnitude. Zero, infinity and NaN get no special case: zero
// reads as exponent -127 and yields about -88.03.
void BlkDsp::logabs (float* d, int n)
{
    for (int i = 0; i < n; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, d + i, sizeof (bits));
        const auto exponent = static_cast<float> (static_cast<int> ((bits >> 23) & 0xFFu) - 127);
        const float m = static_cast<float> (bits & 0x7FFFFFu) * 1.1920928955078125e-7f;   // 2^-23
        const float p = ((((((0.010253873f * m - 0.053340998f) * m + 0.13215718f) * m - 0.22414733f) * m
                             + 0.32761523f) * m - 0.49936563f) * m + 0.99997485f);
        // The factor m makes the result exactly 0 for an input of 1. At m near 1 the product is
        // close to ln 2, so the curve stays continuous across powers of two.
        d[i] = exponent * ln2Float + m * p;
    }
}

//==================================================================================================
void BlkDsp::sinc (float* d, int n, double zc)
{
    if (fillsShortWindow (d, n, 1.0f))
        return;
    const int last = n - 1;
    const double x0 = -pi * zc;
    const double h = twoPi * zc / last;
    // Just n / 2 samples are generated, which stops short of the centre and its 0 / 0. An odd
    // length gets its centre set to the limit 1 afterwards, while an even length has no sample
    // there.
    rotate<false> (n / 2, x0, h, 0.0, [&] (int i, double, double s)
    {
        const auto value = static_cast<float> (s / (x0 + h * i));
        d[i] = value;
        d[last - i] = value;
    });
    if (n % 2 == 1)
        d[n / 2] = 1.0f;
}

// The ends are 0. Five points give 0, 0.5, 1, 0.5, 0, but four give 0, 0.667, 0.667, 0: an even
// length does not reach 1.
void BlkDsp::triangle (float* d, int n)
{
    if (fillsShortWindow (d, n, 1.0f))
        return;
    const int last = n - 1;
    const double step = 2.0 / last;
    for (int i = 0; i <= last / 2; ++i)
        d[i] = d[last - i] = static_cast<float> (step * i);
}

// The two-term window a - b cos (theta), with a - b at the edges and a + b at the centre.
void BlkDsp::trigwin2 (float* d, int n, double a, double b)
{
    cosineWindow (d, n, [a, b] (double x) { return b * x + a; });
}

void BlkDsp::trigwin4 (float* d, int n, double a, double b, double c, double e)
{
    // a - b cos + c cos 2 - e cos 3 rewritten in x = -cos (theta).
    cosineWindow (d, n, [a, b, c, e] (double x) { return a - c + (b - 3.0 * e + (2.0 * c + 4.0 * e * x) * x) * x; });
}

void BlkDsp::hann (float* d, int n)
{
    cosineWindow (d, n, [] (double x) { return 0.5 * x + 0.5; });
}

void BlkDsp::hamming (float* d, int n)
{
    // The coefficients sum to 1 for a unit centre, and the edges stay on a pedestal of 0.07672.
    cosineWindow (d, n, [] (double x) { return 0.46164 * x + 0.53836; });
}

void BlkDsp::blackman (float* d, int n)
{
    // The expanded form of trigwin4 with a = 0.42, b = 0.5, c = 0.08 and e = 0: 0 at the edges and
    // 1 at the centre.
    cosineWindow (d, n, [] (double x) { return (0.16 * x + 0.5) * x + 0.34; });
}

void BlkDsp::bhw3 (float* d, int n)
{
    cosineWindow (d, n, [] (double x) { return (0.15844 * x + 0.49755) * x + 0.34401; });
}

void BlkDsp::bhw4 (float* d, int n)
{
    // Edges come to 0.00006 and the centre to 1, so editing one coefficient without the others
    // shifts both.
    cosineWindow (d, n, [] (double x) { return ((0.04672 * x + 0.28256) * x + 0.45325) * x + 0.21747; });
}

void BlkDsp::flattop (float* d, int n)
{
    cosineWindow (d, n, [] (double x)
    {
        // This window goes negative between edge and centre: x = 0 gives -0.0555. The centre is 1
        // and the edges are 0.001.
        return (((0.0555 * x + 0.3344) * x + 0.5005) * x + 0.1651) * x - 0.0555;
    });
}

void BlkDsp::gauss (float* d, int n, double s)
{
    if (n <= 0)
        return;
    // w = e^(-2 j^2 / E), j the distance from the centre, built outwards by products: successive
    // ratios are e^(-2 (2j - 1) / E) for whole j, the same grown by e^(-4 / E) each step.
    const double e = (n * s) * (n * s);
    const double growth = std::exp (-4.0 / e);
    // An odd length has both centres on the same sample, where j starts at 0. For n = 4 they are 1
    // and 2, and the distances start at 0.5, hence the separate starting values below.
    const int lowCentre = (n - 1) / 2;
    const int highCentre = n / 2;
    double value, ratio;
    if (n % 2 == 1)
    {
        value = 1.0;
        ratio = std::exp (-2.0 / e);
    }
    else
    {
        value = std::exp (-0.5 / e);
        ratio = std::exp (-4.0 / e);
    }
    for (int j = 0; j <= lowCentre; ++j)
    {
        // The index pair moves outwards and ends exactly at 0 and n - 1. For odd n the exponents
        // follow 0, -2 / E, -8 / E, because the ratio itself shrinks by growth after each use.
        d[lowCentre - j] = d[highCentre + j] = static_cast<float> (value);
        value *= ratio;
        ratio *= growth;
    }
}

void BlkDsp::kaiser (float* d, int n, double beta)
{
    if (fillsShortWindow (d, n, 1.0f))
        return;
    const int last = n - 1;
    const double norm = 1.0 / bessi0 (beta);
    const double step = 2.0 / last;
    for (int i = 0; i <= n / 2; ++i)
    {
        const double r = step * i;   // 1 - r is the position from -1 at the left end to 0 at the centre
        // With position p = r - 1, (2 - r) r equals 1 - p^2 without subtracting nearly equal
        // numbers at the edge. The ends become 1 / I0 (beta) and the centre 1. For even n the last
        // index passes the centre, yet r stays at or below 2, so the root's argument does not turn
        // negative.
        d[i] = d[last - i] = static_cast<float> (bessi0 (beta * std::sqrt ((2.0 - r) * r)) * norm);
    }
}

double BlkDsp::bessi0 (double x)
{
    const double a = std::abs (x);
    if (a < 20.0)
    {
        // Truncation selects the unit interval and the argument becomes the offset from its
        // middle, within [-0.5, 0.5). For x = -2.3, row 2 is evaluated at -0.2. The bound of 20
        // above keeps k inside the table.
        const int k = static_cast<int> (a);
        return horner (intervalRows[k], a - k - 0.5);
    }
    if (! (a < std::numeric_limits<double>::infinity()))
        return a;   // infinity or NaN
    // e^x in two halves: I0 stays finite a little beyond where e^x alone overflows.
    const double half = std::exp (0.5 * a);
    // The brackets matter: the small factor must meet the first half before the second one
    // multiplies in. At a = 712, e^a overflows a double, but dividing by sqrt (2 pi a), about 67,
    // brings the result back in range.
    return half * (half * (horner (tailRow, 1.0 / a) / std::sqrt (twoPi * a)));
}

} // namespace icstdsp
