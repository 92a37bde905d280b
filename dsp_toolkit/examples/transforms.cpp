// The toolkit's transforms in a few lines: the spectrum of a tone, a DCT round trip and a fast
// convolution checked against the direct one. Exits 0 when every result is as expected.

#include "dsp_toolkit/DspToolkit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

int main()
{
    using icstdsp::BlkDsp;
    bool ok = true;
    auto check = [&ok] (bool condition, const char* what)
    {
        std::printf ("%s: %s\n", condition ? "ok" : "FAILED", what);
        ok = ok && condition;
    };

    // A cosine of amplitude 0.5 at bin 5 of 64 samples lands in d[10] as 0.5·64/2 = 16.
    const int n = 64;
    std::vector<float> tone (n);
    for (int j = 0; j < n; ++j)
        tone[j] = 0.5f * static_cast<float> (std::cos (2.0 * M_PI * 5.0 * j / n));
    std::vector<float> spectrum = tone;
    BlkDsp::realfft (spectrum.data(), n);
    std::printf ("realfft bin 5: %.4f %+.4fi\n", spectrum[10], spectrum[11]);
    check (std::fabs (spectrum[10] - 16.0f) < 1e-4f && std::fabs (spectrum[11]) < 1e-4f, "tone found in bin 5");

    const icstdsp::cpx bin = BlkDsp::goertzel (tone.data(), n, 5);
    check (std::fabs (bin.re - spectrum[10]) < 1e-4f, "goertzel gives the same bin");

    BlkDsp::realifft (spectrum.data(), n);
    float worst = 0.0f;
    for (int j = 0; j < n; ++j)
        worst = std::fmax (worst, std::fabs (spectrum[j] - tone[j]));
    check (worst < 1e-6f, "realifft restores the tone");

    std::vector<double> block { 1.0, 4.0, 2.0, 8.0, 5.0, 7.0, 3.0, 6.0 };
    std::vector<double> coefficients = block;
    BlkDsp::dct (coefficients.data(), 8);
    std::printf ("dct: C0 = %.3f (the sum), C1 = %.3f\n", coefficients[0], coefficients[1]);
    BlkDsp::idct (coefficients.data(), 8);
    check (std::fabs (coefficients[3] - 8.0) < 1e-12, "idct inverts dct");

    // Fast convolution: both arrays need room for N = 8 values (the power of two >= 3 + 3).
    std::vector<float> x { 1, 2, 3, 0, 0 }, h { 1, -1, 0.5f };
    std::vector<float> fx (8), fh (8);
    std::copy (x.begin(), x.begin() + 3, fx.begin());
    std::copy (h.begin(), h.end(), fh.begin());
    BlkDsp::conv (x.data(), h.data(), 3, 3);
    BlkDsp::fconv (fx.data(), fh.data(), 3, 3);
    std::printf ("conv: ");
    for (int j = 0; j < 5; ++j)
        std::printf ("%g%s", x[j], j < 4 ? ", " : "\n");
    worst = 0.0f;
    for (int j = 0; j < 5; ++j)
        worst = std::fmax (worst, std::fabs (fx[j] - x[j]));
    check (worst < 1e-5f, "fconv matches conv");

    return ok ? 0 : 1;
}
