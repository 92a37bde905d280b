"""Reference vectors of the block transforms (file transforms.txt).

Inputs are float32-exact, so the float and double overloads start from the same values.
"""

import numpy
import scipy.fft

N_COMPLEX = 16
N_REAL = 32
N_SYM = 16


def _input(generator, size):
    return generator.uniform(-1.0, 1.0, size).astype(numpy.float32).astype(numpy.float64)


def _pack(spectrum, n):
    packed = numpy.empty(n)
    packed[0] = spectrum[0].real
    packed[1] = spectrum[n // 2].real
    packed[2::2] = spectrum[1:n // 2].real
    packed[3::2] = spectrum[1:n // 2].imag
    return packed


def _unpack(packed, n):
    spectrum = numpy.zeros(n // 2 + 1, dtype=complex)
    spectrum[0] = packed[0]
    spectrum[n // 2] = packed[1]
    spectrum[1:n // 2] = packed[2::2] + 1j * packed[3::2]
    return spectrum


def generate():
    generator = numpy.random.default_rng(2701)
    points = _input(generator, 2 * N_COMPLEX)
    complex_input = points[0::2] + 1j * points[1::2]
    real_input = _input(generator, N_REAL)
    packed_input = _input(generator, N_REAL)
    sym_input = _input(generator, N_SYM + 1)
    call = """
fft = numpy.fft.fft(c), ifft = numpy.fft.ifft(c), c = 16 points from complex_input (interleaved)
realfft = numpy.fft.rfft(real_input) packed as [X0, X16, Re X1, Im X1, ...]
realifft = numpy.fft.irfft(unpacked packed_input, 32)
realsymfft = scipy.fft.dct(sym_input, type=1), realsymifft = scipy.fft.idct(sym_input, type=1)
dct = scipy.fft.dct(real_input, type=2) / 2, idct = 2 * scipy.fft.idct(real_input, type=2)
dst = scipy.fft.dst(real_input, type=2) / 2, idst = 2 * scipy.fft.idst(real_input, type=2)
"""
    arrays = {
        "complex_input": complex_input,
        "fft": numpy.fft.fft(complex_input),
        "ifft": numpy.fft.ifft(complex_input),
        "real_input": real_input,
        "realfft": _pack(numpy.fft.rfft(real_input), N_REAL),
        "packed_input": packed_input,
        "realifft": numpy.fft.irfft(_unpack(packed_input, N_REAL), N_REAL),
        "sym_input": sym_input,
        "realsymfft": scipy.fft.dct(sym_input, type=1),
        "realsymifft": scipy.fft.idct(sym_input, type=1),
        "dct": scipy.fft.dct(real_input, type=2) / 2,
        "idct": 2 * scipy.fft.idct(real_input, type=2),
        "dst": scipy.fft.dst(real_input, type=2) / 2,
        "idst": 2 * scipy.fft.idst(real_input, type=2),
    }
    return {"transforms.txt": (call, arrays)}
