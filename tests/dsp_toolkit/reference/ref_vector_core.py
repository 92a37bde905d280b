"""Reference vectors of the vector core: element-wise float32 arithmetic, complex64 arithmetic,
polynomial and Chebyshev values, phase unwrapping, sorting, table search and interpolation, and
dense linear algebra, from numpy and scipy."""

import numpy

f32 = numpy.float32


def _elementwise(rng):
    # Mixed magnitudes and signs, exact zeros of both signs, and values equal between d and s so
    # max/min ties show which operand wins.
    d = (rng.standard_normal(37) * 10.0 ** rng.integers(-3, 4, 37)).astype(f32)
    s = (rng.standard_normal(37) * 10.0 ** rng.integers(-3, 4, 37)).astype(f32)
    d[:4] = [0.0, -0.0, 2.5, -1.0]
    s[:4] = [-0.0, 0.0, 2.5, 3.0]
    c = f32(0.37)
    positive = numpy.abs(d) + f32(0.01)
    wide = (rng.standard_normal(19) * 4.0e9).astype(numpy.float64)
    return {
        "ew_d": d,
        "ew_s": s,
        "ew_add": s + d,
        "ew_sub": d - s,
        "ew_mul": s * d,
        "ew_mac": s * c + d,
        "ew_max": numpy.where(d > s, d, s),
        "ew_min": numpy.where(d < s, d, s),
        "ew_limit": numpy.where(numpy.minimum(d, f32(1.5)) > f32(-0.25), numpy.minimum(d, f32(1.5)), f32(-0.25)),
        "ew_finv": f32(1.0) / d[2:],
        "ew_positive": positive,
        "ew_sqrt": numpy.sqrt(positive),
        "ew_exp_in": (d / f32(100.0)).astype(f32),
        "ew_exp": numpy.exp((d / f32(100.0)).astype(numpy.float64)),
        "ew_sin": numpy.sin(d.astype(numpy.float64)),
        "ew_wide": wide,
        "ew_dtof": wide.astype(f32),
    }


def _complex(rng):
    z = (rng.standard_normal(21) + 1j * rng.standard_normal(21)).astype(numpy.complex64)
    w = (rng.standard_normal(21) + 1j * rng.standard_normal(21)).astype(numpy.complex64)
    c = numpy.complex64(0.75 - 1.25j)
    # Tiny points whose squared magnitude underflows single precision, and ordinary ones.
    tiny = numpy.array([1e-20, 3e-25j, 2e-30 + 1e-30j, -7e-39 + 0j, 1 + 1j, -0.5 + 4j], dtype=numpy.complex64)
    return {
        "cx_z": z,
        "cx_w": w,
        "cx_mul": z * w,
        "cx_mulc": z * c,
        "cx_mac": z + w * c,
        "cx_mag": numpy.abs(z.astype(numpy.complex128)),
        "cx_arg": numpy.angle(z.astype(numpy.complex128)),
        "cx_sum": numpy.array([numpy.sum(z.astype(numpy.complex128))]),
        "cx_dotp": numpy.array([numpy.sum(z.astype(numpy.complex128) * numpy.conj(w.astype(numpy.complex128)))]),
        "cx_tiny": tiny,
        "cx_tiny_inv": 1.0 / tiny.astype(numpy.complex128),
    }


def _polynomials(rng):
    x = numpy.linspace(-1.2, 1.2, 13).astype(f32)
    c = numpy.array([0.5, -1.0, 0.25, 2.0, -0.75, 0.125, 1.5], dtype=numpy.float64)
    z = (rng.uniform(-1.1, 1.1, 9) + 1j * rng.uniform(-1.1, 1.1, 9)).astype(numpy.complex64)
    x64 = x.astype(numpy.float64)
    z128 = z.astype(numpy.complex128)
    # A phase ramp wrapped into [-pi, pi), with a few far jumps added by whole turns.
    truth = numpy.cumsum(rng.uniform(-2.5, 2.5, 40))
    turns = numpy.zeros(40)
    turns[[7, 19, 30]] = [12, -40, 5]
    wrapped = (numpy.mod(truth + numpy.pi, 2 * numpy.pi) - numpy.pi + 2 * numpy.pi * numpy.cumsum(turns)).astype(f32)
    return {
        "poly_x": x,
        "poly_c": c,
        "poly_val": numpy.polynomial.polynomial.polyval(x64, c),
        "poly_z": z,
        "poly_cpxval": numpy.polynomial.polynomial.polyval(z128, c),
        "cheb_val": numpy.polynomial.chebyshev.chebval(x64, c),
        "unwrap_in": wrapped,
        "unwrap_out": numpy.unwrap(wrapped.astype(numpy.float64)),
    }


def _sorting(rng):
    values = rng.permutation(200).astype(f32) * f32(0.5) - f32(123.0)  # distinct values
    order = numpy.argsort(-values, kind="stable")
    table = numpy.sort(rng.uniform(-10.0, 10.0, 50)).astype(f32)
    probes = numpy.concatenate([rng.uniform(-12.0, 12.0, 30), table[[0, 7, 49]].astype(numpy.float64)]).astype(f32)
    positions = numpy.searchsorted(table, probes, side="right") - 1
    # A periodic table of 2^5 intervals and its closing copy; readings run backwards across the wrap.
    periodic = numpy.sin(2 * numpy.pi * numpy.arange(33) / 32.0).astype(f32)
    periodic[32] = periodic[0]
    start, step = 30.25, -0.75
    where = numpy.mod(start + step * numpy.arange(60), 32.0)
    return {
        "sort_in": values,
        "sort_values": values[order],
        "sort_index": order,
        "tab": table,
        "tab_probes": probes,
        "tab_positions": numpy.maximum(positions, 0),
        "lookup_table": periodic,
        "lookup_out": numpy.interp(where, numpy.arange(33), periodic.astype(numpy.float64)),
    }


def _matrices(rng):
    a = rng.standard_normal((5, 7)).astype(f32)
    b = rng.standard_normal((7, 3)).astype(f32)
    square = rng.standard_normal((6, 6)).astype(f32) + 3 * numpy.eye(6, dtype=f32)
    rhs = rng.standard_normal((6, 4)).astype(f32)
    return {
        "mat_a": a,
        "mat_b": b,
        "mat_ab": a.astype(numpy.float64) @ b.astype(numpy.float64),
        "mat_square": square,
        "mat_det": numpy.array([numpy.linalg.det(square.astype(numpy.float64))]),
        "mat_rhs": rhs,
        "mat_solution": numpy.linalg.solve(square.astype(numpy.float64), rhs.astype(numpy.float64)),
    }


def generate():
    rng = numpy.random.default_rng(20261212)
    arrays = {}
    for part in (_elementwise, _complex, _polynomials, _sorting, _matrices):
        arrays.update(part(rng))
    call = """
numpy.random.default_rng(20261212); float32 arithmetic (s + d, d - s, s * d, s * c + d, where(d > s, d, s),
where(d < s, d, s), 1 / d, sqrt), float64 exp and sin, astype(float32); complex64 products, complex128
abs, angle, sum, z * conj(w), 1 / z; numpy.polynomial.polynomial.polyval, chebyshev.chebval, unwrap;
argsort(-x, kind="stable"), searchsorted(side="right") - 1, interp on a periodic table;
float64 matmul, linalg.det, linalg.solve
"""
    return {"vector_core.txt": (call, arrays)}
