"""Reference vectors of the synthesis units and the PolyBLEP oscillator."""

import numpy
import scipy.signal

F32 = numpy.float32
KERNEL_LENGTH = 20480
KERNEL_PHASES = (0, 1, 511, 1024, 1500, 2047)
PINK_B = [0.57735002, -1.09352601, 0.553427994, -0.0358720012]
PINK_A = [1.0, -2.47930908, 1.98501265, -0.505600393]
CORRECTION = [0.999859989, -2.97566009, -0.239299998, 7.83528996,
              -3.25094008, -11.5128298, 13.5037603, -4.36022997]
EMPHASIS_LOW = [0.0074, -0.0251, 0.0561, -0.1067, 0.1849, -0.3117, 0.5023, -0.7006, 1.7897]
EMPHASIS_HIGH = [0.0028, -0.0119, 0.0322, -0.0709, 0.1375, -0.2544, 0.4384, -0.6334, 1.7224]
PULSE_WIDTH = 0.3
BLEP_DT = 0.002


def _kernel():
    """The interpolation prototype h[j] over 20,480 points and its split into phases of 10 taps."""
    n = KERNEL_LENGTH
    u = 2.0 * numpy.arange(n) / (n - 1) - 1.0
    h = (7.60213089 * scipy.signal.windows.kaiser(n, 9.0)
         * (1.0 - 0.9 * scipy.signal.windows.kaiser(n, 0.7)) * numpy.sinc(3.8125 * u))
    phases = numpy.array([[h[2048 * k + 2047 - p] for k in range(10)] for p in range(2048)])
    return phases


def _symmetric(half):
    return numpy.array(half + half[-2::-1])


def _sample_playback(phases, rng):
    """PreComp by lfilter, then playback at integer speeds: phase 0 of the kernel at every output."""
    size = 96
    raw = scipy.signal.lfilter([0.25, 0.5, 0.25], [1.0], rng.uniform(-1.0, 1.0, size)).astype(F32)
    arrays = {"playback_raw": raw}
    for label, taps in (("low", EMPHASIS_LOW), ("high", EMPHASIS_HIGH)):
        prepared = scipy.signal.lfilter(_symmetric(taps), [1.0], numpy.concatenate([raw, numpy.zeros(16)]))
        for speed in (1, 2):
            count = (size - 1) // speed + 1
            out = [numpy.dot(phases[0], prepared[speed * i + 4: speed * i + 14]) for i in range(count)]
            arrays["playback_%s_speed%d" % (label, speed)] = numpy.array(out)
    return arrays


def _audio_to_pm(rng):
    fs, fc, amount = 48000.0, 1000.0, 0.5
    w = F32(numpy.pi) * F32(F32(fc) / F32(fs))
    k = F32(F32(2.0) * numpy.sin(w) / (numpy.sin(w) + numpy.cos(w)))
    gain = F32(amount) * F32(F32(536870912.0) * k)
    t = numpy.arange(256) / fs
    x = (0.6 * numpy.sin(2 * numpy.pi * 440.0 * t) + 0.2 * rng.uniform(-1.0, 1.0, t.size)).astype(F32)
    y = scipy.signal.lfilter([float(gain)], [1.0, -(1.0 - float(k))], x.astype(numpy.float64))
    out = 16.0 * (y + numpy.concatenate([[0.0], y[:-1]]))
    return {"pm_input": x, "pm_output": out}


def _polyblep_closed_forms():
    """Each waveform at pulse width 0.3 on a phase grid; NaN within 2 dt of a jump or corner."""
    pw = PULSE_WIDTH
    t = (numpy.arange(120) + 0.37) / 120.0
    two_pi = 2.0 * numpy.pi
    tri = scipy.signal.sawtooth(two_pi * (t + 0.25), 0.5)
    s = 0.25 * (pw - 0.5)
    h = 0.5 * (1.0 - pw)
    t1 = t + 0.875 + s
    t1b = numpy.mod(t + 0.75 + 0.5 * pw, 1.0)
    forms = {
        "sin": (numpy.sin(two_pi * t), []),
        "cos": (numpy.cos(two_pi * t), []),
        "tri": (tri, [0.25, 0.75]),
        "sqr": (scipy.signal.square(two_pi * t), [0.0, 0.5]),
        "rect": (scipy.signal.square(two_pi * t, duty=pw) + 1.0 - 2.0 * pw, [0.0, pw]),
        "saw": (scipy.signal.sawtooth(two_pi * (t + 0.5)), [0.5]),
        "ramp": (scipy.signal.sawtooth(two_pi * t, 0.0), [0.0]),
        "tri2": (scipy.signal.sawtooth(two_pi * (t + 0.5 * pw), pw), [0.5 * pw, 1.0 - 0.5 * pw]),
        "sqr2": (0.5 * (scipy.signal.square(two_pi * t1) + scipy.signal.square(two_pi * (t1 + h))),
                 [-0.875 - s, -0.375 - s, -0.875 - s - h, -0.375 - s - h]),
        "half": (2.0 * numpy.maximum(numpy.sin(two_pi * t), 0.0) - 2.0 / numpy.pi, [0.0, 0.5]),
        "full": (2.0 * numpy.abs(numpy.sin(numpy.pi * (t + 0.25))) - 4.0 / numpy.pi, [0.75]),
        "trip": (numpy.where(t1b < pw, 2.0 * (1.0 - numpy.abs(2.0 * t1b / pw - 1.0)), 0.0) - pw,
                 [-0.75 - 0.5 * pw, -0.75, -0.75 + 0.5 * pw]),
        "trap": (numpy.clip(2.0 * tri, -1.0, 1.0), [0.125, 0.375, 0.625, 0.875]),
        "trap2": (numpy.clip(tri / (1.0 - pw), -1.0, 1.0),
                  [(1.0 - pw) / 4.0, 0.5 - (1.0 - pw) / 4.0, 0.5 + (1.0 - pw) / 4.0, 1.0 - (1.0 - pw) / 4.0]),
    }
    arrays = {"blep_phase": t}
    for name, (values, breaks) in forms.items():
        values = numpy.array(values, dtype=numpy.float64)
        for b in breaks:
            distance = numpy.abs(numpy.mod(t - b + 0.5, 1.0) - 0.5)
            values[distance < 2.0 * BLEP_DT] = numpy.nan
        arrays["blep_" + name] = values
    return arrays


def generate():
    rng = numpy.random.default_rng(150)
    phases = _kernel()
    kernel = {"kernel_phase%d" % p: phases[p] for p in KERNEL_PHASES}

    index = numpy.concatenate([numpy.arange(0, 16384, 128), [16384]])
    cosine = {"cosine_index": index, "cosine_value": 16383.0 * numpy.cos(numpy.pi * index / 16384.0)}

    cells = numpy.concatenate([numpy.arange(0, 4096, 32), [4095]])
    x = (2.0 * cells + 1.0) / 8192.0
    coefficients = numpy.array(CORRECTION, dtype=F32).astype(numpy.float64)
    correction = {"correction_index": cells,
                  "correction_value": 2.0**31 * numpy.polynomial.polynomial.polyval(x, coefficients)}

    noise = rng.uniform(-1.0, 1.0, 512).astype(F32)
    # The filter's coefficients as the float code holds them: its poles lie so near 1 that the
    # rounding of a coefficient moves the response more than the float arithmetic does.
    b32 = numpy.array(PINK_B, dtype=F32).astype(numpy.float64)
    a32 = numpy.array(PINK_A, dtype=F32).astype(numpy.float64)
    pink = {"pink_input": noise, "pink_output": scipy.signal.lfilter(b32, a32, noise)}

    return {
        "synth_tables.txt": (
            "h = 7.60213089 * kaiser(20480, 9) * (1 - 0.9 * kaiser(20480, 0.7)) * numpy.sinc(3.8125 * u)\n"
            "kernel_phaseP[k] = h[2048 k + 2047 - P]\n"
            "cosine_value = 16383 cos(pi i / 16384); correction_value = 2^31 polyval((2i + 1) / 8192, c)\n"
            "pink_output = scipy.signal.lfilter(b, a, pink_input), b and a rounded to float32",
            {**kernel, **cosine, **correction, **pink}),
        "synth_units.txt": (
            "playback_<taps>_speedS = phase-0 taps dotted with lfilter(emphasis, 1, raw + 16 zeros) at 4 + S i\n"
            "pm_output = 16 (y[n] + y[n - 1]), y = lfilter([G], [1, -(1 - k)], pm_input)",
            {**_sample_playback(phases, rng), **_audio_to_pm(rng)}),
        "polyblep.txt": (
            "closed forms at pulse width 0.3 from scipy.signal.square / sawtooth and numpy; "
            "NaN within 2 dt (dt = 0.002) of a jump or corner",
            _polyblep_closed_forms()),
    }
