"""Reference vectors of the signal generators, windows, noises and block filters."""

import numpy
import scipy.signal
import scipy.special
import scipy.stats

WINDOW_SIZES = (1, 2, 7, 64)
# Cosine sums a0 - a1 cos + a2 cos 2 - ..., as scipy.signal.windows.general_cosine takes them.
COSINE_WINDOWS = {
    "hann": [0.5, 0.5],
    "hamming": [0.53836, 0.46164],
    "blackman": [0.42, 0.5, 0.08],
    "bhw3": [0.42323, 0.49755, 0.07922],
    "bhw4": [0.35875, 0.48829, 0.14128, 0.01168],
    "flattop": [0.2155625, 0.4159, 0.278, 0.0836, 0.0069375],
    "trigwin2": [0.6, 0.3],
    "trigwin4": [0.4, 0.45, 0.1, 0.03],
}
NOISE_COUNT = 20000


def _uniform_states(count, multiplier_steps=1):
    """States of the multiplicative generator from the initial state 1, one per output."""
    states = numpy.empty(count * multiplier_steps, dtype=numpy.uint64)
    x = 1
    for i in range(states.size):
        x = (x * 663608941) % 2**32
        states[i] = x
    return states


def _bits_to_float(states):
    bits = ((states >> 9) | 0x40000000).astype(numpy.uint32)
    return bits.view(numpy.float32)


def _logabs(values):
    f32 = numpy.float32
    bits = values.astype(numpy.float32).view(numpy.uint32)
    exponent = (((bits >> 23) & 0xFF).astype(numpy.int32) - 127).astype(numpy.float32)
    m = (bits & 0x7FFFFF).astype(numpy.float32) * f32(2.0**-23)
    p = f32(0.010253873)
    for c in (-0.053340998, 0.13215718, -0.22414733, 0.32761523, -0.49936563, 0.99997485):
        p = p * m + f32(c)
    return exponent * f32(0.6931472) + m * p


def _noises():
    f32 = numpy.float32
    uniform = _bits_to_float(_uniform_states(NOISE_COUNT)) - f32(3.0)
    exponential = -_logabs(uniform * f32(0.5) + f32(0.5))
    v = uniform
    v2 = v * v
    inner = (f32(0.26903224) * v2 - f32(1.5839151)) * v / (v2 - f32(1.0083305))
    w = numpy.where(v > 0, f32(1.0000001) - v, f32(-1.0000001) - v).astype(numpy.float32)
    w2 = w * w
    with numpy.errstate(divide="ignore", invalid="ignore"):
        outer = (w2 - f32(1.0083305)) / ((f32(0.26903224) * w2 - f32(1.5839151)) * w)
    cauchy = numpy.where(numpy.abs(v) <= 0.5, inner, outer).astype(numpy.float32)

    gaussian = {}
    for q in (4, 255):
        states = _uniform_states(16, q).reshape(16, q)
        sums = (states >> 9).astype(numpy.int64).sum(axis=1) - q * 2**22
        scale = numpy.sqrt(f32(3.0) / f32(q)) * f32(2.0**-22)
        gaussian["gnoise_q%d" % q] = sums.astype(numpy.float32) * scale

    arrays = {
        "unoise_first": uniform[:32],
        "enoise_first": exponential[:32],
        "cnoise_first": cauchy[:32],
        "enoise_sum": [numpy.sum(exponential.astype(numpy.float64))],
        "cnoise_sum_atan": [numpy.sum(numpy.arctan(cauchy.astype(numpy.float64)))],
        "enoise_kstest_p": [scipy.stats.kstest(exponential, "expon").pvalue],
        "cnoise_kstest_p": [scipy.stats.kstest(cauchy, "cauchy").pvalue],
    }
    arrays.update(gaussian)
    return arrays


def _generators():
    t = numpy.linspace(0.0, 1.0, 257)
    arrays = {
        "linspace_7": numpy.linspace(-1.5, 2.5, 7),
        "linspace_2": numpy.linspace(0.0, 1.0, 2),
        "geomspace_8": numpy.geomspace(0.5, 64.0, 8),
        "geomspace_negative_5": numpy.geomspace(-2.0, -50.0, 5),
        # sin(theta) = cos(theta - 90 degrees); the span from the first to the last sample is 1.
        "chirp_linear": scipy.signal.chirp(t, 3.0, 1.0, 40.0, method="linear", phi=360.0 * 0.1 - 90.0),
        "chirp_logarithmic": scipy.signal.chirp(t, 2.0, 1.0, 50.0, method="logarithmic", phi=360.0 * 0.25 - 90.0),
    }
    # Phase 0 of BlkDsp::saw is the rising zero crossing, which sawtooth reaches after width/2.
    t = numpy.linspace(0.0, 1.0, 200)
    for label, width in (("03", 0.3), ("05", 0.5), ("1", 1.0)):
        arrays["sawtooth_" + label] = scipy.signal.sawtooth(2 * numpy.pi * (5.3 * t + 0.2 + width / 2), width)
    return arrays


def _windows():
    arrays = {}
    for n in WINDOW_SIZES:
        for name, coefficients in COSINE_WINDOWS.items():
            # A single point is the window's centre, the sum of the coefficients (scipy gives 1).
            single = [sum(coefficients)]
            arrays["%s_%d" % (name, n)] = scipy.signal.windows.general_cosine(n, coefficients, sym=True) if n > 1 else single
        arrays["triangle_%d" % n] = scipy.signal.windows.bartlett(n) if n > 1 else [1.0]
        arrays["kaiser_%d" % n] = scipy.signal.windows.kaiser(n, 8.6, sym=True)
        arrays["gauss_%d" % n] = scipy.signal.windows.gaussian(n, n * 0.3 / 2, sym=True)
        arrays["sinc_%d" % n] = numpy.sinc(2.5 * numpy.linspace(-1.0, 1.0, n)) if n > 1 else [1.0]
    # Both sides of every join of the pieces (each unit up to 20), and up to where scipy's i0
    # overflows (it forms e^x whole).
    x = numpy.concatenate([numpy.linspace(0.0, 30.0, 301), numpy.arange(1.0, 21.0) - 1e-9,
                           numpy.geomspace(30.0, 709.0, 60)])
    arrays["bessel_x"] = x
    arrays["bessel_i0"] = scipy.special.i0(x)
    return arrays


def _filters():
    rng = numpy.random.default_rng(2806)
    x = rng.standard_normal(160).astype(numpy.float32).astype(numpy.float64)
    fir = scipy.signal.firwin(33, 0.2).astype(numpy.float32).astype(numpy.float64)
    allpole = numpy.poly([0.9, -0.5, 0.3 + 0.6j, 0.3 - 0.6j]).real        # stable, order 4
    first_b, first_a = [0.3, -0.2], [1.0, -0.85]
    bq_b, bq_a = scipy.signal.iirpeak(0.1, 4.0)
    return {
        "x": x,
        "fir_c": fir,
        "fir_y": scipy.signal.lfilter(fir, [1.0], x),
        "iir_a": allpole,
        "iir_y": scipy.signal.lfilter([1.0], allpole, x),
        "iir1_y": scipy.signal.lfilter(first_b, first_a, x.astype(numpy.float32).astype(numpy.float64)),
        "biquad_b": bq_b,
        "biquad_a": bq_a,
        "biquad_y": scipy.signal.lfilter(bq_b, bq_a, x),
        "medfilt3": scipy.signal.medfilt(x, 3),
        "medfilt5": scipy.signal.medfilt(x, 5),
    }


def _raw_file():
    import os
    import tempfile
    values = numpy.array([0.0, -1.5, 3.25, 1e-30, -2.0**100, 7.0], dtype="<f4")
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "samples.raw")
        values.tofile(path)
        with open(path, "rb") as written:
            data = written.read()
    return {"values": values, "tofile_bytes": numpy.frombuffer(data, dtype=numpy.uint8)}


def generate():
    return {
        "generators.txt": ("numpy.linspace, numpy.geomspace, scipy.signal.chirp and sawtooth", _generators()),
        "windows.txt": ("scipy.signal.windows.general_cosine, bartlett, kaiser(8.6), gaussian; numpy.sinc; "
                        "scipy.special.i0", _windows()),
        "noises.txt": ("the multiplicative generator from state 1 in numpy float32; scipy.stats.kstest", _noises()),
        "raw_file.txt": ("numpy.ndarray.tofile of little-endian float32, read back as bytes", _raw_file()),
        "filters.txt": ("scipy.signal.lfilter, firwin(33, 0.2), iirpeak(0.1, 4), medfilt(3, 5); "
                        "numpy.random.default_rng(2806)", _filters()),
    }
