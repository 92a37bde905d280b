// A tour of the toolkit's generators, block filters, raw files and circular buffer: a noisy,
// windowed chirp is cleaned by a median and a low-pass biquad in blocks of uneven size, streamed
// through a CircBuffer, saved as a raw float file and read back. Exits 0 when every step checks out.

#include "dsp_toolkit/blkdsp/BlkDsp.h"
#include "dsp_toolkit/blkdsp/CircBuffer.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using icstdsp::BlkDsp;

namespace
{

double rms (const std::vector<float>& x)
{
    double sum = 0.0;
    for (const float v : x)
        sum += double (v) * v;
    return std::sqrt (sum / double (x.size()));
}

bool check (bool condition, const char* what)
{
    std::printf ("%-60s %s\n", what, condition ? "ok" : "FAILED");
    return condition;
}

} // namespace

int main()
{
    constexpr int n = 4096;
    bool good = true;

    // A chirp from 20 to 200 cycles over the span, shaped by a Hann window.
    std::vector<float> clean (n), window (n);
    BlkDsp::chirp (clean.data(), n, 20.0f, 200.0f, 0.0f);
    BlkDsp::hann (window.data(), n);
    for (int i = 0; i < n; ++i)
        clean[i] *= window[i];

    // Impulsive noise: a sparse scatter of large spikes from the uniform generator.
    std::vector<float> noisy = clean, spikes (n);
    BlkDsp::unoise (spikes.data(), n);
    int spikeCount = 0;
    for (int i = 0; i < n; ++i)
        if (std::abs (spikes[i]) > 0.98f)
        {
            noisy[i] += spikes[i] > 0.0f ? 4.0f : -4.0f;
            ++spikeCount;
        }

    // Median of five, then a second-order low-pass at 0.1 of the sample rate (Butterworth, made
    // here by the bilinear transform), in blocks of 1 to 700 samples.
    const double k = std::tan (3.14159265358979 * 0.1), norm = 1.0 / (1.0 + std::sqrt (2.0) * k + k * k);
    double a[3] = { 1.0, 2.0 * (k * k - 1.0) * norm, (1.0 - std::sqrt (2.0) * k + k * k) * norm };
    double b[3] = { k * k * norm, 2.0 * k * k * norm, k * k * norm };
    double biquadState[2] = { 0.0, 0.0 };
    float medianState[4] = { 0.0f, 0.0f, 0.0f, 0.0f };
    std::vector<float> filtered = noisy;
    for (int done = 0, size = 1; done < n; size = size * 3 % 701 + 1)
    {
        const int block = std::min (size, n - done);
        BlkDsp::med5 (filtered.data() + done, block, medianState);
        BlkDsp::biquad (filtered.data() + done, block, a, b, biquadState);
        done += block;
    }
    // The reference: the clean chirp through the same low-pass, two samples late like the median.
    std::vector<float> reference = clean;
    double referenceState[2] = { 0.0, 0.0 };
    BlkDsp::biquad (reference.data(), n, a, b, referenceState);
    std::vector<float> error (n - 8);
    for (int i = 8; i < n; ++i)
        error[i - 8] = filtered[i] - reference[i - 2];
    std::printf ("%d spikes; rms noisy %.3f, clean %.3f, residual after filtering %.3f\n", spikeCount,
                 rms (noisy), rms (clean), rms (error));
    good &= check (rms (error) < 0.25 * rms (clean), "median and low-pass remove the spikes");

    // Stream through a FIFO in 300-sample writes and 256-sample reads.
    icstdsp::CircBuffer fifo (1024);
    std::vector<float> streamed;
    std::vector<float> chunk (256);
    for (int written = 0; written < n || fifo.GetReadSize() > 0;)
    {
        const int toWrite = std::min (300, n - written);
        if (toWrite > 0 && fifo.Write (filtered.data() + written, toWrite))
            written += toWrite;
        const int toRead = std::min (256, fifo.GetReadSize());
        if (fifo.Read (chunk.data(), toRead))
            streamed.insert (streamed.end(), chunk.begin(), chunk.begin() + toRead);
    }
    good &= check (streamed == filtered, "the circular buffer passes every sample in order");

    // Save, append, measure and read back a raw float file.
    const auto path = (std::filesystem::temp_directory_path()
                       / ("tovren_signals_and_filters_" + std::to_string (getpid()) + ".raw")).string();
    const int saved = BlkDsp::save (streamed.data(), n / 2, path.c_str(), false)
                      + BlkDsp::save (streamed.data() + n / 2, n - n / 2, path.c_str(), true);
    std::vector<float> loaded (n);
    good &= check (saved == n && BlkDsp::getsize (path.c_str()) == n, "save and append make one file of n samples");
    good &= check (BlkDsp::load (loaded.data(), n, path.c_str(), 0) == n && loaded == streamed,
                   "the raw file reads back unchanged");
    std::remove (path.c_str());

    // I0 and the Kaiser window it makes.
    std::vector<float> kaiser (65);
    BlkDsp::kaiser (kaiser.data(), 65, 8.6);
    std::printf ("I0(8.6) = %.15g; Kaiser(65, 8.6) ends %.3g, centre %.3g\n", BlkDsp::bessi0 (8.6), kaiser[0], kaiser[32]);
    good &= check (kaiser[32] == 1.0f && std::abs (kaiser[0] * BlkDsp::bessi0 (8.6) - 1.0) < 1e-6,
                   "the Kaiser window runs from 1 / I0 (beta) to 1");

    return good ? 0 : 1;
}
