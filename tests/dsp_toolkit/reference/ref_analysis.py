"""Reference vectors of the analysis routines (file analysis.txt).

- Linear prediction: an AR(10) process driven by seeded noise; its biased autocorrelation r (rounded
  to float32) and the predictor a = [1, scipy.linalg.solve_toeplitz(r[:p], -r[1:])]. The line
  spectral frequencies are the angles (cycles per sample, ascending) of the numpy roots of
  P(z) = A(z) + z^-(p+1) A(1/z) and Q(z) = A(z) - z^-(p+1) A(1/z), without the fixed roots at
  z = -1 and z = 1.
- MFCC: a seeded positive spectrum of K + 1 bins, triangular mel bands with the edges in float32 as
  the toolkit forms them (each edge checked to lie well away from a rounding boundary), natural log
  of the band energies, and scipy.fft.dct type II (unnormalised, halved: scipy doubles every term).
- Flatness: scipy.stats.gmean divided by the mean over bins lo ... hi of a seeded spectrum.
"""

import numpy
import scipy.fft
import scipy.linalg
import scipy.signal
import scipy.stats

F32 = numpy.float32
LP_ORDER = 10
MFCC = dict(K=256, B=20, C=13, rate=16000.0, top=7000.0, bottom=100.0)
FLATNESS_BAND = (20, 90)


def _linear_prediction(generator):
    # Poles at radius 0.9 ... 0.97 give a stable, clearly coloured process.
    angles = numpy.array([0.05, 0.11, 0.19, 0.28, 0.41]) * 2 * numpy.pi
    radii = numpy.array([0.97, 0.95, 0.93, 0.91, 0.9])
    poles = numpy.concatenate([radii * numpy.exp(1j * angles), radii * numpy.exp(-1j * angles)])
    ar = numpy.real(numpy.poly(poles))
    x = scipy.signal.lfilter([1.0], ar, generator.standard_normal(4096))
    r = numpy.array([numpy.dot(x[: len(x) - k], x[k:]) for k in range(LP_ORDER + 1)])
    r = (r / r[0]).astype(F32).astype(numpy.float64)
    a = numpy.concatenate([[1.0], scipy.linalg.solve_toeplitz(r[:LP_ORDER], -r[1:])])

    reverse = numpy.concatenate([[0.0], a[::-1]])
    forward = numpy.concatenate([a, [0.0]])
    frequencies = []
    for poly, trivial in ((forward + reverse, -1.0), (forward - reverse, 1.0)):
        roots = numpy.roots(poly)
        roots = roots[numpy.abs(roots - trivial) > 1e-6]
        angles = numpy.angle(roots)
        frequencies += list(angles[angles > 0] / (2 * numpy.pi))
    lsf = numpy.sort(numpy.array(frequencies))
    assert len(lsf) == LP_ORDER
    return {"lp_r": r, "lp_a": a, "lp_lsf": lsf}


def _mfcc(generator):
    K, B, C = MFCC["K"], MFCC["B"], MFCC["C"]
    s = generator.uniform(0.01, 1.0, K + 1).astype(F32)
    bottom = numpy.log(F32(1) + F32(MFCC["bottom"]) / F32(700))
    top = numpy.log(F32(1) + F32(MFCC["top"]) / F32(700))
    step = (top - bottom) / F32(B + 1)
    scale = F32(K) * F32(1400) / F32(MFCC["rate"])
    u, edges = bottom, []
    for _ in range(B + 2):
        position = (numpy.exp(u) - F32(1)) * scale + F32(0.5)
        assert abs(position - numpy.floor(position) - 0.5) < 0.499, "edge too close to a rounding step"
        edges.append(min(max(int(position), 0), K))
        u = F32(u + step)
    energies = []
    for b in range(B):
        lo, ce, hi = edges[b], edges[b + 1], edges[b + 2]
        weights = numpy.zeros(K + 1)
        weights[lo : ce + 1] = (numpy.arange(lo, ce + 1) - lo + 1) / (ce - lo + 1)
        if hi > ce:
            weights[ce + 1 : hi + 1] = (hi - numpy.arange(ce + 1, hi + 1) + 1) / (hi - ce + 1)
        energies.append(numpy.dot(weights, s.astype(numpy.float64)))
    logs = numpy.log(numpy.array(energies))
    mfcc = scipy.fft.dct(logs, type=2)[:C] / 2
    return {"mfcc_s": s, "mfcc_out": mfcc}


def _flatness(generator):
    s = generator.uniform(0.0, 1.0, 128).astype(F32).astype(numpy.float64)
    lo, hi = FLATNESS_BAND
    band = s[lo : hi + 1]
    return {"flat_s": s, "flat_value": numpy.array([scipy.stats.gmean(band) / numpy.mean(band)])}


def generate():
    generator = numpy.random.default_rng(3105)
    arrays = {}
    arrays.update(_linear_prediction(generator))
    arrays.update(_mfcc(generator))
    arrays.update(_flatness(generator))
    call = """
seed 3105; AR(%d) poles -> lfilter of standard_normal(4096); r = biased autocorrelation / r[0] as float32
lp_a = [1, scipy.linalg.solve_toeplitz(r[:p], -r[1:])]; lp_lsf = angles / 2 pi of numpy.roots of A + z^-(p+1) A(1/z) and A - z^-(p+1) A(1/z)
mfcc %s: s uniform(0.01, 1) float32; mfcc_out = scipy.fft.dct(log(triangular mel energies), type=2)[:C] / 2
flatness: s uniform(0, 1) (128 bins) float32; flat_value = scipy.stats.gmean(s[%d:%d]) / mean
""" % (LP_ORDER, MFCC, FLATNESS_BAND[0], FLATNESS_BAND[1] + 1)
    return {"analysis.txt": (call, arrays)}
