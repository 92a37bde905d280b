// The half-band designer in a few lines: a design from attenuation and transition band, its delays,
// and a design found for a wanted phase delay. Prints what it finds; exits 1 when a result is off.

#include "dsp_toolkit/examples/ExampleCheck.h"
#include "dsp_toolkit/hiir/PolyphaseIir2Designer.h"

#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

using Designer = hiir::PolyphaseIir2Designer;

namespace
{

// |H| of the two-path filter at f (cycles per sample).
double magnitude (const std::vector<double>& coefs, double f)
{
    const std::complex<double> z2 = std::exp (std::complex<double> (0.0, -4.0 * M_PI * f));
    std::complex<double> path[2] = { 1.0, std::exp (std::complex<double> (0.0, -2.0 * M_PI * f)) };
    for (std::size_t i = 0; i < coefs.size(); ++i)
        path[i & 1] *= (coefs[i] + z2) / (1.0 + coefs[i] * z2);
    return std::abs (0.5 * (path[0] + path[1]));
}

} // namespace

int main()
{
    using example::check;
    using example::failures;

    // 100 dB of rejection above 0.27 of the sample rate, pass band up to 0.23: 2x oversampling of
    // 44.1 kHz audio keeps everything up to 20 kHz.
    std::vector<double> coefs (64);
    const int count = Designer::compute_coefs (coefs.data(), 100.0, 0.04);
    coefs.resize (static_cast<std::size_t> (count));
    const double attenuation = Designer::compute_atten_from_order_tbw (count, 0.04);
    std::printf ("%d coefficients (order %d), %.2f dB:", count, 2 * count + 1, attenuation);
    for (const double c : coefs)
        std::printf (" %.6f", c);
    std::printf ("\n");
    check (attenuation >= 100.0, "the attenuation asked for");

    double worst = 0.0;
    for (int i = 0; i <= 200; ++i)
        worst = std::max (worst, magnitude (coefs, 0.27 + 0.23 * i / 200.0));
    std::printf ("largest stop-band gain %.2f dB, pass-band gain at 0.2: %.6f\n", 20.0 * std::log10 (worst), magnitude (coefs, 0.2));
    check (20.0 * std::log10 (worst) <= -100.0, "the stop band is rejected");
    check (std::abs (magnitude (coefs, 0.2) - 1.0) < 1.0e-4, "the pass band is flat");

    std::printf ("delays at 1 kHz of 88.2 kHz: phase %.4f, group %.4f samples\n",
                 Designer::compute_phase_delay (coefs.data(), count, 1000.0 / 88200.0, false),
                 Designer::compute_group_delay (coefs.data(), count, 1000.0 / 88200.0, false));

    // A design of eight coefficients whose phase delay at 0.05 is 5 samples.
    std::vector<double> tuned (8);
    double tunedAttenuation = 0.0, tbw = 0.0;
    const int result = Designer::compute_coefs_spec_order_pdly (tuned.data(), &tunedAttenuation, &tbw, 8, 5.0, 0.05, 1.0e-6,
                                                                0.0, 1000.0, 0.01, 0.45);
    std::printf ("phase delay 5 at 0.05: result %d, transition band %.5f, %.2f dB, delay %.7f\n", result, tbw,
                 tunedAttenuation, Designer::compute_phase_delay (tuned.data(), 8, 0.05, false));
    check (result == Designer::ResCode_OK, "a design exists");
    check (std::abs (Designer::compute_phase_delay (tuned.data(), 8, 0.05, false) - 5.0) <= 1.0e-6, "the delay is met");

    std::printf (failures == 0 ? "all results as expected\n" : "%d results off\n", failures);
    return failures == 0 ? 0 : 1;
}
