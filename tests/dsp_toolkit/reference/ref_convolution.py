"""Reference vectors of convolution and correlation (file convolution.txt).

Three cases of random lengths; the last is long enough (N = 1024) for the FFT's recursive path.
Inputs are float32-exact. Correlations are numpy.correlate(..., "full"): index i holds lag
i - (len(second) - 1).
"""

import numpy

CASES = ((5, 3), (37, 60), (270, 243))


def generate():
    generator = numpy.random.default_rng(2702)
    arrays = {}
    for index, (xn, hn) in enumerate(CASES):
        x = generator.uniform(-1.0, 1.0, xn).astype(numpy.float32).astype(numpy.float64)
        h = generator.uniform(-1.0, 1.0, hn).astype(numpy.float32).astype(numpy.float64)
        arrays["x%d" % index] = x
        arrays["h%d" % index] = h
        arrays["conv%d" % index] = numpy.convolve(x, h)
        arrays["corr%d" % index] = numpy.correlate(x, h, "full")
        arrays["acorr%d" % index] = numpy.correlate(x, x, "full")
    call = """
for (xn, hn) in %s, seed 2702: x, h uniform in [-1, 1) rounded to float32
conv = numpy.convolve(x, h), corr = numpy.correlate(x, h, "full"), acorr = numpy.correlate(x, x, "full")
""" % (CASES,)
    return {"convolution.txt": (call, arrays)}
