"""Reference vectors of the synthesis filters, processors and delays."""

import numpy
import scipy.signal

ONE_POLE_RATE = 44100.0
ONE_POLE_FMIN = 20.0
ONE_POLE_FC = (0.0, 0.25, 0.5, 0.75, 1.0)
ONE_POLE_LENGTH = 48
PINK_B = [0.57735002, -1.09352601, 0.553427994, -0.0358720012]
PINK_A = [1.0, -2.47930908, 1.98501265, -0.505600393]
PINK_FREQUENCIES = (0.004, 0.008, 0.016, 0.032, 0.064, 0.128, 0.256)
ALLPASS_FRACTIONS = (0.0, 0.25, 0.5, 0.75, 0.95)
ALLPASS_FREQUENCY = 0.01


def _one_pole():
    """The first-order filters' coefficient G for each fc (the exact exponential in place of the
    fast one), and the impulse responses of the bilinear-transformed analog one-poles with the
    cut-off tan (pi fcut / fs) = G / (1 - G)."""
    fs = ONE_POLE_RATE
    c = min(0.99, 2.0 * max(5e-5, ONE_POLE_FMIN / fs))
    root = numpy.sqrt(c)
    h = -0.00502516329 - numpy.log(root)
    impulse = numpy.zeros(ONE_POLE_LENGTH)
    impulse[0] = 1.0
    arrays = {"fc": numpy.array(ONE_POLE_FC), "G": [], "lowpass": [], "highpass": []}
    for fc in ONE_POLE_FC:
        f = numpy.exp(fc * h) * root
        g = ((0.100239247 * f ** 8 - 0.353553385) * f + 1.25331414) * f
        G = g * g
        wc = 2.0 * fs * G / (1.0 - G)
        low = scipy.signal.bilinear([wc], [1.0, wc], fs)
        high = scipy.signal.bilinear([1.0, 0.0], [1.0, wc], fs)
        arrays["G"].append(G)
        arrays["lowpass"].append(scipy.signal.lfilter(low[0], low[1], impulse))
        arrays["highpass"].append(scipy.signal.lfilter(high[0], high[1], impulse))
    return {name: numpy.array(values) for name, values in arrays.items()}


def _pink():
    """Power response of the pink filter at a few frequencies (cycles per sample)."""
    w = 2.0 * numpy.pi * numpy.array(PINK_FREQUENCIES)
    _, response = scipy.signal.freqz(PINK_B, PINK_A, worN=w)
    return {"frequency": numpy.array(PINK_FREQUENCIES), "power": numpy.abs(response) ** 2}


def _allpass():
    """Group delay of VarDelay's interpolating all-pass (eta + z^-1) / (1 + eta z^-1) at one low
    frequency, for several fractions fr of the fixed-point delay."""
    fractions = numpy.array(ALLPASS_FRACTIONS)
    delays = []
    for fr in fractions:
        eta = (0.369 * fr - 1.037) * fr + 0.539
        _, gd = scipy.signal.group_delay(([eta, 1.0], [1.0, eta]), w=[2.0 * numpy.pi * ALLPASS_FREQUENCY])
        delays.append(gd[0])
    return {"fraction": fractions, "frequency": numpy.array([ALLPASS_FREQUENCY]),
            "group_delay": numpy.array(delays)}


def generate():
    return {
        "synth_one_pole.txt": (
            "G from the first-order filters' mapping with numpy.exp; "
            "scipy.signal.bilinear([wc], [1, wc], 44100) and bilinear([1, 0], [1, wc], 44100), "
            "wc = 2 fs G / (1 - G); scipy.signal.lfilter of a 48-sample impulse",
            _one_pole()),
        "synth_pink.txt": (
            "abs(scipy.signal.freqz(PINK_B, PINK_A, worN=2 pi f)[1])**2",
            _pink()),
        "synth_allpass_delay.txt": (
            "scipy.signal.group_delay(([eta, 1], [1, eta]), w=[2 pi 0.01]), "
            "eta = (0.369 fr - 1.037) fr + 0.539",
            _allpass()),
    }
