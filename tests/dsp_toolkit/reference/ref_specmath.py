"""Reference vectors of SpecMath: special functions (scipy.special), polynomial algebra and roots
(numpy.polynomial). Sweeps are log-spaced over each function's range, both signs, with every table
segment edge and the value just below it."""

import mpmath
import numpy
import scipy.special as sc
from numpy.polynomial import chebyshev as C
from numpy.polynomial import polynomial as P


def _sweep(lo, hi, count, edges=()):
    """Both signs of a log-spaced sweep of [lo, hi] plus each edge and its lower neighbour."""
    points = list(numpy.logspace(numpy.log10(lo), numpy.log10(hi), count))
    for edge in edges:
        points += [edge, numpy.nextafter(edge, 0.0)]
    points = numpy.array(sorted(set(points)))
    return numpy.concatenate([-points[::-1], points])


def _float_sweep(lo, hi, count, edges=()):
    return numpy.unique(_sweep(lo, hi, count, edges).astype(numpy.float32)).astype(numpy.float64)


def _exact(function, points):
    with mpmath.workdps(40):
        return numpy.array([float(function(mpmath.mpf(float(x)))) for x in points])


def _gamma_t_edges():
    # w where t = w - 4.5/(w + 0.5) crosses an integer (-4 .. 2): the middle table's row edges.
    return [((t - 0.5) + numpy.sqrt((t - 0.5) ** 2 + 4 * (4.5 + 0.5 * t))) / 2 for t in range(-4, 3)]


def special_functions():
    erf_edges = [numpy.sqrt(k) for k in range(1, 6)] + [2.2, 3, 4, 5, 6, 6.9]
    gamma_edges = [0.25, 0.5, 3.5, 4.5, 5.5, 6.5, 7.5, 8.0] + _gamma_t_edges()
    bessel_edges = [1.0, 8.5, 9, 10, 11, 12, 12.5] + [4 * numpy.sqrt(k) for k in range(1, 5)] \
        + [24 / numpy.sqrt(k) for k in range(1, 4)]
    x_erf = _sweep(1e-8, 8.0, 160, erf_edges)
    x_erfc = _sweep(1e-8, 26.0, 100, erf_edges)
    x_gamma = _sweep(1e-8, 1e6, 160, gamma_edges)
    # Dense below 6, where the float function is table-driven and held to 6e-8 absolute.
    x_gammaf = numpy.unique(numpy.concatenate([
        _float_sweep(1e-6, 1e6, 120, gamma_edges + [1, 2, 3, 4, 5, 6]),
        numpy.linspace(0.003, 5.997, 400).astype(numpy.float32).astype(numpy.float64)]))
    # Log-spaced thins out towards 40, where the bound is tightest: a linear run fills [1, 40].
    x_bessel = numpy.unique(numpy.concatenate([_sweep(1e-4, 40.0, 200, bessel_edges), numpy.linspace(1.0, 40.0, 150)]))
    x_bessel_far = _sweep(40.0, 1e5, 30)
    x_erff = _float_sweep(1e-8, 8.0, 100, erf_edges)
    x_erfcf = _float_sweep(1e-8, 11.0, 80, erf_edges)
    x_hyper = _sweep(1e-6, 1e6, 60)
    x_acosh = numpy.unique(numpy.concatenate([1 + numpy.logspace(-8, 0, 30), numpy.logspace(0.3, 6, 30)]))
    x_atanh = _sweep(1e-6, 0.999999, 60)

    p_probit = numpy.logspace(-30, numpy.log10(0.5), 80)
    p_probit = numpy.unique(numpy.concatenate([p_probit, 1 - p_probit[p_probit > 1e-7], [0.02425, 0.97575]])
                            .astype(numpy.float32)).astype(numpy.float64)

    # rgamma and rbeta on grids: parameters across their ranges, x log-spaced, both code paths.
    gamma_a, gamma_x = [], []
    for a in (0.05, 0.5, 1.0, 2.5, 10.0, 60.0, 400.0):
        for x in numpy.logspace(-4, numpy.log10(a * 6 + 30), 16):
            gamma_a.append(a)
            gamma_x.append(x)
    gamma_a = numpy.array(gamma_a, dtype=numpy.float32).astype(numpy.float64)
    gamma_x = numpy.array(gamma_x, dtype=numpy.float32).astype(numpy.float64)
    beta_x, beta_a, beta_b = [], [], []
    for a, b in ((0.5, 0.5), (1.0, 3.0), (2.0, 2.0), (5.0, 0.7), (20.0, 30.0), (0.1, 8.0), (150.0, 150.0)):
        for x in numpy.concatenate([numpy.logspace(-6, numpy.log10(0.5), 12), 1 - numpy.logspace(-6, numpy.log10(0.5), 12)]):
            beta_x.append(x)
            beta_a.append(a)
            beta_b.append(b)
    beta_x, beta_a, beta_b = (numpy.array(v, dtype=numpy.float32).astype(numpy.float64) for v in (beta_x, beta_a, beta_b))

    bessj_x, bessj_n = [], []
    for n in (-7, -2, 2, 3, 5, 10, 20, 29, 30, 45):
        for x in _float_sweep(1e-3, 80.0, 12):
            bessj_x.append(x)
            bessj_n.append(n)
    bessj_x = numpy.array(bessj_x)
    bessj_n = numpy.array(bessj_n, dtype=numpy.float64)

    arrays = {
        "erf_x": x_erf, "erf": sc.erf(x_erf),
        "erfc_x": x_erfc, "erfc": sc.erfc(x_erfc),
        "gammaln_x": x_gamma, "gammaln": sc.gammaln(numpy.abs(x_gamma)),
        "gammalnf_x": x_gammaf, "gammalnf": sc.gammaln(numpy.abs(x_gammaf)),
        "erff_x": x_erff, "erff": sc.erf(x_erff),
        "erfcf_x": x_erfcf, "erfcf": sc.erfc(x_erfcf),
        "besj_x": x_bessel, "besj0": sc.j0(x_bessel), "besj1": sc.j1(x_bessel),
        "besj0_exact": _exact(lambda x: mpmath.besselj(0, x), x_bessel),
        "besj1_exact": _exact(lambda x: mpmath.besselj(1, x), x_bessel),
        "besj_far_x": x_bessel_far, "besj0_far": sc.j0(x_bessel_far), "besj1_far": sc.j1(x_bessel_far),
        "bessj_x": bessj_x, "bessj_n": bessj_n, "bessj": sc.jv(bessj_n, bessj_x),
        "asinh_x": x_hyper, "asinh": numpy.arcsinh(x_hyper),
        "acosh_x": x_acosh, "acosh": numpy.arccosh(x_acosh),
        "atanh_x": x_atanh, "atanh": numpy.arctanh(x_atanh),
        "probit_p": p_probit, "probit": sc.ndtri(p_probit),
        "rgamma_a": gamma_a, "rgamma_x": gamma_x, "rgamma": sc.gammainc(gamma_a, gamma_x),
        "rbeta_x": beta_x, "rbeta_a": beta_a, "rbeta_b": beta_b, "rbeta": sc.betainc(beta_a, beta_b, beta_x),
    }
    call = """scipy.special.erf, erfc, gammaln(abs(x)), j0, j1, jv(n, x), ndtri, gammainc(a, x), betainc(a, b, x);
numpy.arcsinh, arccosh, arctanh; besj*_exact: mpmath.besselj at 40 digits (scipy's j0 and j1 are
themselves off by up to about 3e-16, too close to the 5e-16 bound under test); log-spaced sweeps of both signs with the table segment edges"""
    return call, arrays


def polynomials():
    rng = numpy.random.default_rng(29131)
    arrays = {}
    # Degrees include 0, and -1 (the empty polynomial) for add/sub.
    pairs = [(1, 3), (3, 1), (0, 4), (-1, 2), (2, -1), (5, 5), (7, 2)]
    for index, (n, m) in enumerate(pairs):
        a = rng.uniform(-2, 2, n + 1)
        b = rng.uniform(-2, 2, m + 1)
        arrays["add_a_%d" % index], arrays["add_b_%d" % index] = a, b
        arrays["add_%d" % index] = P.polyadd(a, b) if n >= 0 and m >= 0 else (a if m < 0 else b)
        arrays["sub_%d" % index] = P.polysub(a, b) if n >= 0 and m >= 0 else (a if m < 0 else -b)
    for index, (n, m) in enumerate([(0, 0), (0, 3), (4, 0), (3, 5), (9, 6)]):
        a = rng.uniform(-2, 2, n + 1)
        b = rng.uniform(-2, 2, m + 1)
        arrays["mul_a_%d" % index], arrays["mul_b_%d" % index] = a, b
        arrays["mul_%d" % index] = P.polymul(a, b)
    for index, (n, m) in enumerate([(0, 3), (3, 0), (1, 1), (3, 2), (4, 3)]):
        p = rng.uniform(-2, 2, n + 1)
        q = rng.uniform(-2, 2, m + 1)
        arrays["compose_p_%d" % index], arrays["compose_q_%d" % index] = p, q
        composed = P.Polynomial(p)(P.Polynomial(q)).coef
        arrays["compose_%d" % index] = numpy.pad(composed, (0, n * m + 1 - composed.size))
    for index, n in enumerate([0, 1, 4, 9]):
        p = rng.uniform(-2, 2, n + 1)
        c = rng.uniform(-1.5, 1.5)
        arrays["calc_p_%d" % index] = p
        arrays["calc_c_%d" % index] = numpy.array([c])
        arrays["scale_%d" % index] = P.Polynomial(p)(P.Polynomial([0, c])).coef if n > 0 else p
        arrays["der_%d" % index] = numpy.pad(P.polyder(p), (0, 1)) if n > 0 else numpy.zeros(1)
        arrays["int_%d" % index] = P.polyint(p[:n]) if n > 0 else numpy.zeros(1)
    for index, n in enumerate([0, 1, 5, 12]):
        p = rng.uniform(-2, 2, n + 1)
        arrays["cheb_p_%d" % index] = p
        arrays["poly2cheb_%d" % index] = C.poly2cheb(p)
        arrays["cheb2poly_%d" % index] = C.cheb2poly(p)
        t = numpy.zeros(n + 1)
        t[n] = 1
        arrays["chebt_%d" % index] = C.cheb2poly(t)
    call = """numpy.polynomial.polynomial: polyadd, polysub, polymul, Polynomial(p)(Polynomial(q)), polyder, polyint;
numpy.polynomial.chebyshev: poly2cheb, cheb2poly; default_rng(29131), coefficients uniform in [-2, 2]"""
    return call, arrays


def roots():
    """Random real polynomials of degree 1 to 20 with numpy's roots; multiplicity is the largest
    repeated root count (it sets how closely a root can be found)."""
    rng = numpy.random.default_rng(29132)
    arrays = {}
    cases = []
    for degree in range(1, 21):
        cases.append((rng.normal(size=degree + 1), 1, "random"))
    for degree in (3, 6, 9, 14):
        # Built from roots: real ones and conjugate pairs.
        real = list(rng.uniform(-2, 2, degree % 2 + 2))
        pairs = [complex(rng.uniform(-1.5, 1.5), rng.uniform(0.2, 1.5)) for _ in range((degree - len(real)) // 2)]
        chosen = real + pairs + [numpy.conj(z) for z in pairs]
        coefficients = numpy.real(P.polyfromroots(chosen))
        cases.append((coefficients, 1, "built"))
    cases.append((numpy.real(P.polyfromroots([0.5, 0.5, -1.25, 2.0])), 2, "double root"))
    cases.append((numpy.real(P.polyfromroots([-0.75, -0.75, -0.75, 1.5, 0.25])), 3, "triple root"))
    cases.append((numpy.concatenate([[0.0, 0.0], rng.normal(size=6)]), 1, "two zero roots"))
    cases.append((numpy.concatenate([rng.normal(size=6), [0.0, 0.0]]), 1, "two zero leading coefficients"))
    for index, (coefficients, multiplicity, label) in enumerate(cases):
        trimmed = numpy.trim_zeros(coefficients, "b")
        arrays["roots_p_%d" % index] = coefficients
        arrays["roots_%d" % index] = P.polyroots(trimmed).astype(complex)
        arrays["roots_multiplicity_%d" % index] = numpy.array([multiplicity])
    call = """numpy.polynomial.polynomial.polyroots (leading zeros trimmed); default_rng(29132): normal
coefficients of degree 1 .. 20, polyfromroots of chosen real roots and conjugate pairs"""
    return call, arrays


def generate():
    return {
        "specmath_functions.txt": special_functions(),
        "specmath_polynomials.txt": polynomials(),
        "specmath_roots.txt": roots(),
    }
