/*
 * Checks the polynomial routines of SpecMath, which work in place on coefficient arrays with the
 * constant term first and take degrees, not lengths. Reference cases are loaded by numbered name,
 * copied into a buffer large enough for the result, passed to the routine and compared coefficient
 * by coefficient. The algebra tests run once for float and once for double, while the Chebyshev
 * conversions are tested in double only. Small cases with results known by hand and calls with
 * negative degrees complete the table comparisons.
 */
#include "dsp_toolkit/specmath/SpecMath.h"

#include "support/ReferenceData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using icstdsp::SpecMath;

const tovren_test::ReferenceFile& polynomials()
{
    static const tovren_test::ReferenceFile file ("specmath_polynomials.txt");
    return file;
}

// Copies a column into a fresh vector of T, so tests can overwrite it without touching the shared
// table. For float, each coefficient is rounded here.
template <typename T>
std::vector<T> load (const std::string& name)
{
    const auto& values = polynomials().get (name);
    return std::vector<T> (values.begin(), values.end());
}

// An empty list gives -1, and a single constant gives 0.
int degreeOf (const std::vector<double>& coefficients) { return static_cast<int> (coefficients.size()) - 1; }

// The tolerance is absolute for small coefficients and becomes relative for large ones: 1e-12
// allows 1e-12 at an expected 0 and 1e-10 at 99. A tolerance of 0 demands exact equality.
template <typename T>
void expectCoefficients (const std::vector<T>& actual, const std::vector<double>& expected, double tolerance)
{
    // The result may be longer than the reference, as with a derivative that keeps its old top
    // slot; the extra entries are not compared. A shorter result would be read past its end, hence
    // the assertion.
    ASSERT_GE (actual.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k)
        EXPECT_NEAR (actual[k], expected[k], tolerance * (1.0 + std::abs (expected[k]))) << "coefficient " << k;
}

template <typename T>
class SpecMathPolynomialAlgebra : public testing::Test
{
protected:
    // Float results carry float rounding of the reference coefficients and every product.
    static constexpr double tolerance = sizeof (T) == sizeof (float) ? 2.0e-5 : 1.0e-12;
};

using Precisions = testing::Types<float, double>;
TYPED_TEST_SUITE (SpecMathPolynomialAlgebra, Precisions);

TYPED_TEST (SpecMathPolynomialAlgebra, SumAndDifferenceMatchNumpyIncludingTheEmptyPolynomial)
{
    using T = TypeParam;
    // Cases are numbered from 0 and the loop stops at the first missing name, so a gap in the
    // table would hide everything after it.
    for (int i = 0; polynomials().has ("add_a_" + std::to_string (i)); ++i)
    {
        SCOPED_TRACE (i);
        const auto a = load<T> ("add_a_" + std::to_string (i));
        const auto b = load<T> ("add_b_" + std::to_string (i));
        const int n = static_cast<int> (a.size()) - 1;
        const int m = static_cast<int> (b.size()) - 1;
        // The sum overwrites the first operand, so its buffer must hold the longer of the two.
        // With 2 and 4 coefficients, n = 1 and m = 3 give 4 slots, the last two filled with zero.
        std::vector<T> sum (static_cast<std::size_t> (std::max (n, m) + 1), T (0)), difference;
        std::copy (a.begin(), a.end(), sum.begin());
        // Copied before addpoly changes sum, so both operations start from the same operand.
        difference = sum;
        SpecMath::addpoly (sum.data(), n, b.data(), m);
        SpecMath::subpoly (difference.data(), n, b.data(), m);
        expectCoefficients (sum, polynomials().get ("add_" + std::to_string (i)), TestFixture::tolerance);
        expectCoefficients (difference, polynomials().get ("sub_" + std::to_string (i)), TestFixture::tolerance);
        EXPECT_EQ (b, load<T> ("add_b_" + std::to_string (i))) << "the second operand is never written";
    }
}

TYPED_TEST (SpecMathPolynomialAlgebra, ProductAndCompositionMatchNumpy)
{
    using T = TypeParam;
    // Product and composition cases are numbered separately, so each has its own loop.
    for (int i = 0; polynomials().has ("mul_a_" + std::to_string (i)); ++i)
    {
        SCOPED_TRACE (testing::Message() << "product " << i);
        auto a = load<T> ("mul_a_" + std::to_string (i));
        const auto b = load<T> ("mul_b_" + std::to_string (i));
        const int n = static_cast<int> (a.size()) - 1;
        const int m = static_cast<int> (b.size()) - 1;
        a.resize (static_cast<std::size_t> (n + m + 1), T (-7)); // stale capacity must not leak in
        SpecMath::pmulpoly (a.data(), n, b.data(), m);
        expectCoefficients (a, polynomials().get ("mul_" + std::to_string (i)), TestFixture::tolerance);
    }
    for (int i = 0; polynomials().has ("compose_p_" + std::to_string (i)); ++i)
    {
        SCOPED_TRACE (testing::Message() << "composition " << i);
        auto p = load<T> ("compose_p_" + std::to_string (i));
        const auto q = load<T> ("compose_q_" + std::to_string (i));
        const int n = static_cast<int> (p.size()) - 1;
        const int m = static_cast<int> (q.size()) - 1;
        // The composition has degree n * m, but the buffer also has to hold the input. For n = 3
        // and m = 0 the result is one constant, yet p still needs its 4 slots.
        p.resize (static_cast<std::size_t> (std::max (n * m, n) + 1), T (-7));
        SpecMath::sspoly (p.data(), n, q.data(), m);
        // Powers of q enter each coefficient and magnify rounding, hence the tenfold tolerance.
        expectCoefficients (p, polynomials().get ("compose_" + std::to_string (i)), 10 * TestFixture::tolerance);
    }
}

TYPED_TEST (SpecMathPolynomialAlgebra, ScalingDerivativeAndIntegralMatchNumpy)
{
    using T = TypeParam;
    for (int i = 0; polynomials().has ("calc_p_" + std::to_string (i)); ++i)
    {
        SCOPED_TRACE (i);
        const auto p = load<T> ("calc_p_" + std::to_string (i));
        // The factor is stored as a column with one entry.
        const T c = load<T> ("calc_c_" + std::to_string (i))[0];
        const int n = static_cast<int> (p.size()) - 1;
        // Each routine works in place, so each gets its own copy of p.
        auto scaled = p;
        SpecMath::scalepoly (scaled.data(), c, n);
        expectCoefficients (scaled, polynomials().get ("scale_" + std::to_string (i)), TestFixture::tolerance);
        auto derivative = p;
        SpecMath::diffpoly (derivative.data(), n);
        expectCoefficients (derivative, polynomials().get ("der_" + std::to_string (i)), TestFixture::tolerance);
        auto integral = p; // the input of degree n - 1 sits in p_0 .. p_(n-1); p_n is overwritten
        SpecMath::integratepoly (integral.data(), n);
        expectCoefficients (integral, polynomials().get ("int_" + std::to_string (i)), TestFixture::tolerance);
    }
}

TYPED_TEST (SpecMathPolynomialAlgebra, SmallCasesAndReversal)
{
    using T = TypeParam;
    // (1 + x)(1 - x) = 1 - x^2; the -9 sits in the slot for the new top coefficient and must be
    // overwritten. Exact comparison works throughout this test because the values are small
    // integers and halves, which float holds exactly.
    std::vector<T> a { 1, 1, T (-9) };
    const std::vector<T> b { 1, -1 };
    SpecMath::pmulpoly (a.data(), 1, b.data(), 1);
    EXPECT_EQ (a, (std::vector<T> { 1, 0, -1 }));

    // Substituting 1 + x into x^2 gives 1 + 2x + x^2.
    std::vector<T> square { 0, 0, 1 };
    const std::vector<T> shift { 1, 1 };
    SpecMath::sspoly (square.data(), 2, shift.data(), 1);
    EXPECT_EQ (square, (std::vector<T> { 1, 2, 1 }));

    // scalepoly multiplies coefficient k by the factor to the power k, giving 1, 2, 4; mulpoly
    // then applies one factor to all of them. The second call works on the result of the first, so
    // their order matters.
    std::vector<T> ones { 1, 1, 1 };
    SpecMath::scalepoly (ones.data(), T (2), 2);
    EXPECT_EQ (ones, (std::vector<T> { 1, 2, 4 }));
    SpecMath::mulpoly (ones.data(), T (-0.5), 2);
    EXPECT_EQ (ones, (std::vector<T> { T (-0.5), -1, -2 }));

    // The names refer to the degree: degree 3 has four coefficients that all swap, while degree 4
    // has a middle one that stays in place.
    std::vector<T> odd { 1, 2, 3, 4 }, even { 1, 2, 3, 4, 5 }, single { 7 };
    SpecMath::revpoly (odd.data(), 3);
    SpecMath::revpoly (even.data(), 4);
    SpecMath::revpoly (single.data(), 0);
    EXPECT_EQ (odd, (std::vector<T> { 4, 3, 2, 1 }));
    EXPECT_EQ (even, (std::vector<T> { 5, 4, 3, 2, 1 }));
    EXPECT_EQ (single, (std::vector<T> { 7 }));

    // The derivative of 5 + 3x + 2x^2 is 3 + 4x, with the freed top slot set to 0. integratepoly
    // takes the degree of the result, so with 2 it reads only 3 and 4 and replaces the 99.
    std::vector<T> derivative { 5, 3, 2 }, integral { 3, 4, 99 }, constant { 6 };
    SpecMath::diffpoly (derivative.data(), 2);
    SpecMath::integratepoly (integral.data(), 2);
    SpecMath::diffpoly (constant.data(), 0);
    EXPECT_EQ (derivative, (std::vector<T> { 3, 4, 0 }));
    EXPECT_EQ (integral, (std::vector<T> { 0, 3, 2 }));
    EXPECT_EQ (constant, (std::vector<T> { 0 }));
}

TYPED_TEST (SpecMathPolynomialAlgebra, NegativeDegreesAreRefusedWithoutWriting)
{
    using T = TypeParam;
    // Four different values, so that a stray write, shift or reversal shows up in the comparison
    // at the end.
    const std::vector<T> untouched { 3, 5, 7, 11 };
    const std::vector<T> other { 2, 2 };
    auto p = untouched;
    SpecMath::pmulpoly (p.data(), -1, other.data(), 1);
    SpecMath::pmulpoly (p.data(), 1, other.data(), -2);
    SpecMath::diffpoly (p.data(), -1);
    SpecMath::sspoly (p.data(), -1, other.data(), 1);
    SpecMath::sspoly (p.data(), 2, other.data(), -1);
    SpecMath::mulpoly (p.data(), T (9), -1);
    SpecMath::scalepoly (p.data(), T (9), -3);
    SpecMath::revpoly (p.data(), -2);
    EXPECT_EQ (p, untouched);
}

TEST (SpecMathChebyshev, ConversionsMatchNumpyAndRoundTrip)
{
    for (int i = 0; polynomials().has ("cheb_p_" + std::to_string (i)); ++i)
    {
        SCOPED_TRACE (i);
        const auto p = polynomials().get ("cheb_p_" + std::to_string (i));
        const int n = degreeOf (p);
        auto series = p;
        SpecMath::pstocheby (series.data(), n);
        expectCoefficients (series, polynomials().get ("poly2cheb_" + std::to_string (i)), 1.0e-13);
        // Starts again from p, now read as Chebyshev coefficients, so this check does not depend
        // on the conversion above.
        auto power = p;
        SpecMath::chebytops (power.data(), n);
        expectCoefficients (power, polynomials().get ("cheb2poly_" + std::to_string (i)), 1.0e-12);
        // Converts the series made by pstocheby back, which must give p again.
        SpecMath::chebytops (series.data(), n);
        expectCoefficients (series, p, 1.0e-12);
        // The filler -7 shows whether chebypoly sets every slot, including the zero coefficients.
        // The result is then compared with tolerance 0, as these coefficients are integers.
        std::vector<double> chebyshevT (static_cast<std::size_t> (n + 1), -7.0);
        SpecMath::chebypoly (chebyshevT.data(), n);
        expectCoefficients (chebyshevT, polynomials().get ("chebt_" + std::to_string (i)), 0.0);
    }
}

TEST (SpecMathChebyshev, SmallCases)
{
    // The third Chebyshev polynomial is 4x^3 - 3x, and x^2 is half the sum of the zeroth and
    // second ones, hence 0.5, 0, 0.5. The nines are stale content to be replaced.
    std::vector<double> t3 (4, 9.0), square { 0, 0, 1 }, one { 9.0 };
    SpecMath::chebypoly (t3.data(), 3);
    EXPECT_EQ (t3, (std::vector<double> { 0, -3, 0, 4 }));
    SpecMath::chebypoly (one.data(), 0);
    EXPECT_EQ (one, (std::vector<double> { 1 }));
    SpecMath::pstocheby (square.data(), 2);
    EXPECT_EQ (square, (std::vector<double> { 0.5, 0, 0.5 }));
    SpecMath::chebytops (square.data(), 2);
    EXPECT_EQ (square, (std::vector<double> { 0, 0, 1 }));

    std::vector<double> untouched { 4.0 };
    SpecMath::chebypoly (untouched.data(), -1);
    SpecMath::chebytops (untouched.data(), -1);
    SpecMath::pstocheby (untouched.data(), -1);
    EXPECT_EQ (untouched, (std::vector<double> { 4.0 }));
}

} // namespace
