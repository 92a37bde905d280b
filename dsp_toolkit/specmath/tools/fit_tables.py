#!/usr/bin/python3
"""Fits the coefficient tables of SpecMath's piecewise special functions and writes their source.

    /usr/bin/python3 dsp_toolkit/specmath/tools/fit_tables.py   # rewrites dsp_toolkit/specmath/SpecMathTables.cpp

Each row is a weighted least-squares fit, at 50 significant digits (mpmath), over Chebyshev nodes of
the row's interval; least squares on those nodes comes within a small factor of the best uniform
fit. A few coefficients are pinned before the fit (the values the functions' definitions name, and
exact Taylor terms); the remaining ones absorb them. Coefficients are rounded to double (to float
for gammalnf) only at the end, and the script prints the largest error of each table evaluated the
way the C++ code evaluates it, so a regression is visible before the file is committed.

Layouts (every row highest power first unless said otherwise):
    erf:      5 x 13  erf(w)/w in u = w*w - k on k <= w*w < k+1
              5 x 13  erfc(w)^(1/16) in u = w - k on k <= w < k+1, k = 2..6
    gammaln:  2 x 11  1/Gamma(1+w) in w, row 0 on [0, 0.25), row 1 on [0.25, 0.5)
              7 x 14  ln Gamma(w) in u = t - floor(t) - 0.5, t = w - 4.5/(w + 0.5), 0.5 <= w < 3.5
              5 x 13  ln Gamma(w) in u = w - (k + 3.5), 3.5 <= w < 8
    gammalnf: 54 floats, coefficient k of segment i at 6k + i, ascending powers of f in [0, 1):
              segments 0 and 1 fit ln Gamma(1 + f), segment i >= 2 ln Gamma(i + f); evaluated in
              double (then rounded to float), so only the table's own error is reported
    dbesj0/1: 5 x 13  J0 resp. J1(w)/w in u = w*w/16 - (k + 0.5), 1 <= w < 8.5
              5 x 14  J0 resp. J1 in u = w - (k + 0.5), k = 8..12, 8.5 <= w < 12.5
              4 x 13  modulus A (7, in s) and phase B (6, in s), s = (24/w)^2, k = floor(s), w >= 12.5:
                      J0 = cos(theta) sqrt(v) A(s), J1 = sin(theta) sqrt(v) A(s), v = 24/w,
                      theta = B(s) v - pi/4 + w
"""

import os
import sys

import mpmath
from mpmath import mp, mpf

mp.dps = 50

HERE = os.path.dirname(os.path.abspath(__file__))
OUTPUT = os.path.join(os.path.dirname(HERE), "SpecMathTables.cpp")


def fit(function, lo, hi, degree, pinned=None, relative=True):
    """Coefficients c_0..c_degree (ascending) of the weighted least-squares fit of function on [lo, hi].

    pinned maps a power to a fixed coefficient; the other coefficients are fitted to what remains."""
    pinned = dict(pinned or {})
    free = [j for j in range(degree + 1) if j not in pinned]
    count = 4 * (degree + 1)
    lo, hi = mpf(lo), mpf(hi)
    rows, rhs = [], []
    for i in range(count):
        x = (lo + hi) / 2 + (hi - lo) / 2 * mpmath.cos(mp.pi * (i + mpf(0.5)) / count)
        value = function(x)
        weight = 1 / abs(value) if relative else mpf(1)
        rows.append([x ** j * weight for j in free])
        rhs.append((value - sum(c * x ** j for j, c in pinned.items())) * weight)
    solution, _residual = mpmath.qr_solve(mpmath.matrix(rows), mpmath.matrix(rhs))
    coefficients = [mpf(0)] * (degree + 1)
    for j, c in pinned.items():
        coefficients[j] = mpf(c)
    for index, j in enumerate(free):
        coefficients[j] = solution[index]
    return coefficients


def highest_first(ascending):
    return [float(c) for c in reversed(ascending)]


def horner(row, x):
    """Evaluates a highest-first row in double, as the C++ code does."""
    y = 0.0
    for c in row:
        y = y * x + c
    return y


def horner_even_odd(row, x):
    """Two interleaved chains in x*x, one per parity of the powers, as the C++ erf does."""
    s = x * x
    a, b = row[0], row[1]
    i = 2
    while i + 1 < len(row):
        a = a * s + row[i]
        b = b * s + row[i + 1]
        i += 2
    if len(row) % 2 == 1:
        return (a * s + row[-1]) + x * b
    return a * x + b


def sample_points(lo, hi, count=400):
    return [lo + (hi - lo) * (i + 0.5) / count for i in range(count)]


# ------------------------------------------------------------------------------------------------
# erf

def erf_tables():
    small, large = [], []
    for k in range(5):
        target = lambda u, k=k: mpmath.erf(mpmath.sqrt(k + u)) / mpmath.sqrt(k + u) if k + u > 0 else 2 / mpmath.sqrt(mp.pi)
        pinned = {12: mpf("5.958930743e-11")} if k == 0 else None
        small.append(highest_first(fit(target, 0, 1, 12, pinned)))
    for k in range(2, 7):
        target = lambda u, k=k: mpmath.erfc(k + u) ** (mpf(1) / 16)
        pinned = {12: mpf("-2.9734388465e-10")} if k == 2 else None
        large.append(highest_first(fit(target, 0, 1, 12, pinned)))
    return small, large


def erf_error(small, large):
    worst = 0.0
    for w in sample_points(1e-3, 6.9, 4000):
        if w < 2.2:
            t = w * w
            k = int(t)
            y = w * horner_even_odd(small[k], t - k)
        else:
            k = int(w)
            q = horner_even_odd(large[k - 2], w - k)
            for _ in range(4):
                q = q * q
            y = 1.0 - q
        worst = max(worst, abs(y - float(mpmath.erf(w))))
    return worst


# ------------------------------------------------------------------------------------------------
# ln Gamma in double

def w_of_t(t):
    """Inverse of t = w - 4.5/(w + 0.5) for w > -0.5."""
    return ((t - mpf(0.5)) + mpmath.sqrt((t - mpf(0.5)) ** 2 + 4 * (mpf(4.5) + t / 2))) / 2


def gammaln_tables():
    reciprocal = []
    for lo, hi in ((0, 0.25), (0.25, 0.5)):
        pinned = {0: 1, 1: mpf("0.5772156649015352")} if lo == 0 else None
        reciprocal.append(highest_first(fit(lambda w: mpmath.rgamma(1 + w), lo, hi, 10, pinned)))
    middle = []
    for k in range(7):
        t0 = k - 4 + mpf(0.5)
        target = lambda u, t0=t0: mpmath.loggamma(w_of_t(t0 + u))
        hi = min(mpf(0.5), mpf(2.375) - t0)
        pinned = {0: mpf("0.4012044244095393")} if k == 0 else {0: target(mpf(0))}
        middle.append(highest_first(fit(target, -0.5, hi, 13, pinned, relative=False)))
    upper = []
    for k in range(5):
        centre = k + mpf(3.5)
        target = lambda u, centre=centre: mpmath.loggamma(centre + u)
        upper.append(highest_first(fit(target, -0.5, 0.5, 12, {0: mpmath.loggamma(centre)})))
    return reciprocal, middle, upper


def gammaln_error(reciprocal, middle, upper):
    import math
    worst = 0.0
    for w in sample_points(1e-3, 8.0, 4000):
        if w < 0.5:
            y = -math.log(w * horner(reciprocal[0 if w < 0.25 else 1], w))
        elif w < 3.5:
            t = w - 4.5 / (w + 0.5)
            f = math.floor(t)
            y = horner(middle[int(f) + 4], t - f - 0.5)
        else:
            k = int(w) - 3
            y = horner(upper[k], w - (k + 3.5))
        worst = max(worst, abs(y - float(mpmath.loggamma(w))))
    return worst


# ------------------------------------------------------------------------------------------------
# ln Gamma in float

def gammalnf_table():
    import numpy
    constants = ["0", "0", "0", "0.6931472", "1.7917595", "3.1780539"]
    tops = {0: "0.0063612903", 1: "0.0063612903", 2: "9.659828e-05"}
    segments = []
    for i in range(6):
        shift = max(i, 1)
        if i == 1:  # ln Gamma(1 + f) again: the same row
            segments.append(segments[0])
            continue
        pinned = {0: mpf(constants[i])}
        if i in tops:
            pinned[8] = mpf(tops[i])
        target = lambda f, shift=shift: mpmath.loggamma(shift + f)
        # Round one coefficient to float at a time, highest power first, and refit the lower ones
        # around it, so they absorb the rounding instead of adding it up.
        for power in range(8, 0, -1):
            if power not in pinned:
                pinned[power] = mpf(float(numpy.float32(float(fit(target, 0, 1, 8, pinned, relative=False)[power]))))
        segments.append([pinned[power] for power in range(9)])
    table = [0.0] * 54
    for i, coefficients in enumerate(segments):
        for k, c in enumerate(coefficients):
            table[6 * k + i] = float(numpy.float32(float(c)))
    return table


def gammalnf_error(table):
    import math
    import numpy
    f32 = numpy.float32
    worst = 0.0
    for w in sample_points(0.05, 6.0, 3000):
        i = int(w)
        f = float(f32(w - i))
        h = table[48 + i]
        for k in range(7, -1, -1):
            h = h * f + table[6 * k + i]
        if i == 0:
            h = h - math.log(f)
        # The float rounding of the result itself is left out: this is the table's share.
        worst = max(worst, abs(h - float(mpmath.loggamma(mpf(f) + i))))
    return worst


# ------------------------------------------------------------------------------------------------
# Bessel J0 and J1

def bessel_phase(order, w):
    """theta - w + pi/4 for J0 = M cos(theta), and for J1 = M sin(theta)."""
    j, y = mpmath.besselj(order, w), mpmath.bessely(order, w)
    theta = mpmath.atan2(y, j) + (mp.pi / 2 if order == 1 else 0)
    offset = theta - w + mp.pi / 4
    return offset - 2 * mp.pi * mpmath.nint(offset / (2 * mp.pi))


def bessel_tables(order):
    if order == 0:
        inner = lambda w: mpmath.besselj(0, w)
    else:
        inner = lambda w: mpmath.besselj(1, w) / w
    quadratic = []
    for k in range(5):
        centre = k + mpf(0.5)
        lo = max(mpf(-0.5), mpf(1) / 16 - centre)
        hi = min(mpf(0.5), mpf(8.5) ** 2 / 16 - centre)
        quadratic.append(highest_first(fit(lambda u, c=centre: inner(4 * mpmath.sqrt(c + u)), lo, hi, 12, relative=False)))
    linear = []
    for k in range(8, 13):
        centre = k + mpf(0.5)
        lo = max(mpf(-0.5), mpf(8.5) - centre)
        hi = min(mpf(0.5), mpf(12.5) - centre)
        linear.append(highest_first(fit(lambda u, c=centre: mpmath.besselj(order, c + u), lo, hi, 13, relative=False)))
    asymptotic = []
    for k in range(4):
        lo, hi = mpf(k), min(mpf(k + 1), (mpf(24) / mpf(12.5)) ** 2)
        if k == 0:
            lo = mpf("1e-4")
        w_of_s = lambda s: 24 / mpmath.sqrt(s)
        modulus = lambda s: mpmath.sqrt(mpmath.besselj(order, w_of_s(s)) ** 2 + mpmath.bessely(order, w_of_s(s)) ** 2) / mpmath.sqrt(mpmath.sqrt(s))
        phase = lambda s: bessel_phase(order, w_of_s(s)) / mpmath.sqrt(s)
        asymptotic.append(highest_first(fit(modulus, lo, hi, 6)) + highest_first(fit(phase, lo, hi, 5)))
    return quadratic, linear, asymptotic


def bessel_error(order, quadratic, linear, asymptotic):
    import math
    worst = 0.0
    for w in sample_points(1.0, 40.0, 3000):
        if w < 8.5:
            t = w * w * 0.0625
            k = int(t)
            y = horner(quadratic[k], t - (k + 0.5))
            if order == 1:
                y *= w
        elif w < 12.5:
            k = int(w)
            y = horner(linear[k - 8], w - (k + 0.5))
        else:
            v = 24.0 / w
            s = v * v
            row = asymptotic[int(s)]
            theta = horner(row[7:], s) * v - 0.78539816339744828 + w
            amplitude = math.sqrt(v) * horner(row[:7], s)
            y = (math.cos(theta) if order == 0 else math.sin(theta)) * amplitude
        worst = max(worst, abs(y - float(mpmath.besselj(order, w))))
    return worst


# ------------------------------------------------------------------------------------------------
# Output

def format_rows(rows, suffix=""):
    lines = []
    for row in rows:
        body = ", ".join(repr(float(c)) + suffix for c in row)
        lines.append("    { %s }," % body)
    return "\n".join(lines)


def format_floats(values, per_line):
    """Shortest text that reads back as the same float, six to a line (one line per power)."""
    import numpy
    lines = []
    for start in range(0, len(values), per_line):
        body = ", ".join(str(numpy.float32(c)) + "f" for c in values[start:start + per_line])
        lines.append("    %s," % body)
    return "\n".join(lines)


def main():
    erf_small, erf_large = erf_tables()
    print("erf: largest error %.3g" % erf_error(erf_small, erf_large))
    reciprocal, middle, upper = gammaln_tables()
    print("gammaln: largest error %.3g" % gammaln_error(reciprocal, middle, upper))
    float_table = gammalnf_table()
    print("gammalnf: largest error %.3g" % gammalnf_error(float_table))
    bessel = {}
    for order in (0, 1):
        bessel[order] = bessel_tables(order)
        print("dbesj%d: largest error on [1, 40] %.3g" % (order, bessel_error(order, *bessel[order])))

    text = """// Coefficient tables of SpecMath's piecewise special functions.
// Written by dsp_toolkit/specmath/tools/fit_tables.py; rerun it instead of editing by hand.

#include "dsp_toolkit/specmath/SpecMathTables.h"

namespace icstdsp::specmath_tables
{

const double erfSmall[5][13] = {
%s
};

const double erfLarge[5][13] = {
%s
};

const double gammalnReciprocal[2][11] = {
%s
};

const double gammalnMiddle[7][14] = {
%s
};

const double gammalnUpper[5][13] = {
%s
};

const float gammalnFloat[54] = {
%s
};

const double besselJ0Quadratic[5][13] = {
%s
};

const double besselJ0Linear[5][14] = {
%s
};

const double besselJ0Asymptotic[4][13] = {
%s
};

const double besselJ1Quadratic[5][13] = {
%s
};

const double besselJ1Linear[5][14] = {
%s
};

const double besselJ1Asymptotic[4][13] = {
%s
};

} // namespace icstdsp::specmath_tables
""" % (format_rows(erf_small), format_rows(erf_large), format_rows(reciprocal), format_rows(middle),
       format_rows(upper), format_floats(float_table, 6),
       format_rows(bessel[0][0]), format_rows(bessel[0][1]), format_rows(bessel[0][2]),
       format_rows(bessel[1][0]), format_rows(bessel[1][1]), format_rows(bessel[1][2]))
    with open(OUTPUT, "w") as out:
        out.write(text)
    print("wrote %s" % OUTPUT)
    return 0


if __name__ == "__main__":
    sys.exit(main())
