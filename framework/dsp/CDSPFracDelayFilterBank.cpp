/*
 * Designs a table of windowed-sinc filters, one row per fractional position, for a wanted
 * attenuation. The attenuation picks a kernel length and Kaiser window from a fixed table; the
 * constructor computes raw rows from these, scales each to unit sum, and then either copies them
 * or turns each tap into three polynomial coefficients. Extra raw rows outside the range 0 to 1
 * exist so that the fit has neighbours at both ends.
 */
#include "framework/dsp/CDSPFracDelayFilterBank.h"

#include "framework/dsp/CDSPKaiserWindow.h"

#include <cmath>
#include <vector>

namespace r8b
{

namespace
{
struct DesignRow
{
    // Must be even, since the taps run from -length / 2 to length / 2 - 1.
    int length;
    double alpha;
    double power;
    double attenuation;
};

// Rows must stay in rising order of attenuation, because findDesign takes the first one that is
// high enough.
constexpr DesignRow normalDesigns[] = {
    { 8, 4.130846853458691, 1.1752580009977263, 55.5446 },
    { 10, 4.424152032414883, 1.8004881791443044, 81.4191 },
    { 12, 5.261523228917366, 1.8133318236025469, 96.3392 },
    { 14, 5.943375122721617, 1.8730186391986436, 111.1315 },
    { 16, 6.8308658290513815, 1.8549555110340281, 125.4653 },
    { 18, 7.66484582903129, 1.8565766090828464, 139.7379 },
    { 20, 8.20387286643076, 1.9269521820570166, 154.0532 },
    { 22, 8.786515094665514, 1.9775307667441668, 168.2101 },
    { 24, 9.594501788410177, 1.9718456992078597, 182.1076 },
    { 26, 10.516314114598524, 1.9504067820201083, 195.5668 },
    { 28, 10.238246520636247, 2.1608923446870087, 209.061 },
    { 30, 10.9976060250714, 2.1536533525688935, 222.501 },
};

constexpr DesignRow thirdBandDesigns[] = {
    { 6, 3.9888564562781847, 1.5869927184268915, 66.5701 },
    { 8, 4.698669403814501, 1.8086068597928262, 86.4715 },
    { 10, 5.599507132933782, 1.893016336094235, 106.1195 },
    { 12, 6.362728780025723, 1.9945748322093975, 125.2307 },
    { 14, 7.429955071142831, 1.9893400572347544, 144.3469 },
    { 16, 8.066771594407564, 2.092820145869991, 163.4099 },
    { 18, 8.746997022628882, 2.1640279784268355, 181.0694 },
    { 20, 10.082343006983523, 2.089667802532192, 199.288 },
    { 22, 10.922220609048951, 2.1221681162186004, 216.6865 },
    { 24, 21.2017743894772, 1.18567680801189, 233.9188 },
};
} // namespace

CDSPFracDelayFilterBank::Design CDSPFracDelayFilterBank::findDesign (double requested, bool third) noexcept
{
    const DesignRow* rows = third ? thirdBandDesigns : normalDesigns;
    const auto count = third ? std::size (thirdBandDesigns) : std::size (normalDesigns);

    // A request for 180.15 gives length 24 with 182.1076 dB, or length 18 with 181.0694 dB for a
    // third band. A request above the whole table, such as 240, falls through to the last row, so
    // the result can be below the request.
    for (std::size_t i = 0; i < count; ++i)
        if (rows[i].attenuation >= requested)
            return { rows[i].length, rows[i].alpha, rows[i].power, rows[i].attenuation };

    const auto& last = rows[count - 1];
    return { last.length, last.alpha, last.power, last.attenuation };
}

int CDSPFracDelayFilterBank::getAutoFractionCount (double att) noexcept
{
    // For 182.1076 dB this gives 864 fractions, for 181.0694 dB 831.
    return static_cast<int> (std::ceil (std::pow (6.4, att / 50.0)));
}

CDSPFracDelayFilterBank::CDSPFracDelayFilterBank (int fractions, int elemSize, int points, double att, bool third)
    : elementSize (elemSize), interpolationPoints (points), attenuation (att), thirdBand (third)
{
    const auto design = findDesign (att, third);
    kernelLength = design.kernelLength;
    fractionCount = fractions > 0 ? fractions : getAutoFractionCount (design.attenuation);
    filterSize = elementSize * kernelLength;

    const auto l = kernelLength;
    const auto halfLength = l / 2;
    const auto rowCount = fractionCount + interpolationPoints;
    const auto alpha = design.alpha < 1.0 ? 1.0 : (design.alpha > 350.0 ? 350.0 : design.alpha);
    const auto inverseI0 = 1.0 / CDSPKaiserWindow::besselI0 (alpha);

    // Raw rows for i = 1 - P/2 .. fractions + P/2: fractional offset c = (fractions - i) / fractions.
    std::vector<double> raw (static_cast<std::size_t> (rowCount * l));

    for (int r = 0; r < rowCount; ++r)
    {
        // With 2 points, row r is simply i = r. With 8 points the rows start at i = -3, so the row
        // for fraction k / fractions sits at r = k + 3.
        const auto i = r + 1 - interpolationPoints / 2;
        const auto c = static_cast<double> (fractionCount - i) / fractionCount;
        double* row = raw.data() + r * l;
        double sum = 0.0;

        for (int m = -halfLength; m < halfLength; ++m)
        {
            const auto t = m + c;
            const auto windowValue = CDSPKaiserWindow::value (t / halfLength, alpha, inverseI0, design.power);
            // At t = 0 the sinc has the limit 1, and the division would give 0 / 0. This happens
            // in row i = 0, where c is exactly 1 and m = -1 gives the centre tap.
            const auto value = t == 0.0 ? windowValue : windowValue * std::sin (M_PI * t) / (M_PI * t);
            row[m + halfLength] = value;
            sum += value;
        }

        // Unit sum makes a constant input come out unchanged at every fraction; without it the
        // level would vary from row to row.
        for (int j = 0; j < l; ++j)
            row[j] /= sum;
    }

    table.alloc (rowCount * filterSize);
    table.clear();

    if (elementSize == 1)
    {
        // With one value per tap, filterSize equals l, so both tables have the same layout.
        for (std::size_t i = 0; i < raw.size(); ++i)
            table[static_cast<int> (i)] = raw[i];

        return;
    }

    // Second-order fit of each tap across the fractions, from 8 neighbouring rows k - 3 .. k + 4.
    for (int k = 0; k <= fractionCount; ++k)
    {
        double* out = table.get() + k * filterSize;

        for (int j = 0; j < l; ++j)
        {
            double y[8];

            // This needs 8 interpolation points and element size 3: the last k reads raw row
            // fractions + 7, which is the final one.
            for (int p = 0; p < 8; ++p)
                y[p] = raw[static_cast<std::size_t> ((k + p) * l + j)];

            // y[3] is the row for k itself, and the weights reproduce any parabola exactly. For
            // y[p] = (p - 3)^2 the second coefficient is 0 and the third is (212 + 90 + 54 - 48 -
            // 232) / 76 = 1.
            out[3 * j] = y[3];
            out[3 * j + 1] = (61.0 * (y[4] - y[2]) + 16.0 * (y[1] - y[5]) + 3.0 * (y[6] - y[0])) / 76.0;
            out[3 * j + 2] = (106.0 * (y[2] + y[4]) + 10.0 * y[6] + 6.0 * y[0] - 3.0 * y[7]
                              - 29.0 * (y[1] + y[5]) - 167.0 * y[3]) / 76.0;
        }
    }
}

} // namespace r8b
