#pragma once

// Coefficient tables of the piecewise special functions, fitted by tools/fit_tables.py (which
// documents each layout). Rows are highest power first, except gammalnFloat (ascending, stride 6).

namespace icstdsp::specmath_tables
{

extern const double erfSmall[5][13];
extern const double erfLarge[5][13];
extern const double gammalnReciprocal[2][11];
extern const double gammalnMiddle[7][14];
extern const double gammalnUpper[5][13];
extern const float gammalnFloat[54];
extern const double besselJ0Quadratic[5][13];
extern const double besselJ0Linear[5][14];
extern const double besselJ0Asymptotic[4][13];
extern const double besselJ1Quadratic[5][13];
extern const double besselJ1Linear[5][14];
extern const double besselJ1Asymptotic[4][13];

} // namespace icstdsp::specmath_tables
