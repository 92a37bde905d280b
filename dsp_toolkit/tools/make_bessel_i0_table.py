#!/usr/bin/python3
"""Prints the coefficient tables of BlkDsp::bessi0 (dsp_toolkit/blkdsp/Generators.cpp).

Below 20, I0 is a Taylor polynomial of degree 15 about the middle of each unit interval [k, k + 1),
in u = |x| - k - 0.5, so |u| <= 0.5 and the remainder stays near 1e-19 relative. From 20 on it is the
asymptotic series e^x / sqrt(2 pi x) * sum_k c_k x^-k, whose terms still fall at k = 40 for x >= 20.
Coefficients come from mpmath at 50 digits; --check measures the double-precision evaluation.

    /usr/bin/python3 dsp_toolkit/tools/make_bessel_i0_table.py          # print the C++ tables
    /usr/bin/python3 dsp_toolkit/tools/make_bessel_i0_table.py --check  # worst relative error
"""

import sys

import mpmath

mpmath.mp.dps = 50
INTERVALS = 20
DEGREE = 15
TAIL_TERMS = 41


def interval_rows():
    rows = []
    for k in range(INTERVALS):
        centre = mpmath.mpf(k) + mpmath.mpf("0.5")
        taylor = mpmath.taylor(lambda t: mpmath.besseli(0, t), centre, DEGREE)
        rows.append([float(c) for c in reversed(taylor)])  # highest power first, for Horner's rule
    return rows


def tail_row():
    coefficients, c = [], mpmath.mpf(1)
    for k in range(TAIL_TERMS):
        if k > 0:
            c *= mpmath.mpf(2 * k - 1) ** 2 / (8 * k)
        coefficients.append(float(c))
    return list(reversed(coefficients))


def horner(row, u):
    value = 0.0
    for c in row:
        value = value * u + c
    return value


def evaluate(rows, tail, x):
    import math
    a = abs(x)
    if a < INTERVALS:
        k = int(a)
        return horner(rows[k], a - k - 0.5)
    half = math.exp(0.5 * a)
    return half * (half * (horner(tail, 1.0 / a) / math.sqrt(2.0 * math.pi * a)))


def main():
    rows, tail = interval_rows(), tail_row()
    if "--check" in sys.argv[1:]:
        worst = (0.0, 0.0)
        x = 0.0
        while x < 700.0:
            exact = mpmath.besseli(0, x)
            error = float(abs((evaluate(rows, tail, x) - exact) / exact))
            worst = max(worst, (error, x))
            x += 0.0137 if x < 30.0 else 0.731
        print("worst relative error %.3g at x = %.4f" % worst)
        return
    print("constexpr double intervalRows[%d][%d] =\n{" % (INTERVALS, DEGREE + 1))
    for row in rows:
        print("    { " + ", ".join("%.17g" % c for c in row) + " },")
    print("};\n\nconstexpr double tailRow[%d] =\n{" % TAIL_TERMS)
    for start in range(0, TAIL_TERMS, 4):
        print("    " + ", ".join("%.17g" % c for c in tail[start:start + 4]) + ",")
    print("};")


if __name__ == "__main__":
    main()
