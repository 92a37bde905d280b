"""Reference vectors of the statistics, regression and hypothesis tests (numpy, scipy.stats).
Data are float32 values (fixed seeds) widened to double, so both sides see the same numbers.
Where numpy or scipy have no value for a tiny sample (variance of one value, rank correlations of
fewer than two), the toolkit's documented value is written: 0."""

import numpy
import scipy.stats as st

SIZES = [1, 2, 3, 10, 33, 200]
QUANTILES = [0.0, 0.1, 0.25, 0.5, 0.9, 1.0]
AAD_CENTRE = 0.25


def _floats(generator, n, scale=1.0, offset=0.0):
    return (generator.standard_normal(n) * scale + offset).astype(numpy.float32).astype(numpy.float64)


def _weighted_var(p, x):
    mu = numpy.sum(p * x) / numpy.sum(p)
    v1, v2 = numpy.sum(p), numpy.sum(p * p)
    if v1 * v1 > v2:
        return numpy.sum(p * (x - mu) ** 2) * v1 / (v1 * v1 - v2)
    return numpy.var(x, ddof=1) if x.size > 1 else 0.0


def descriptive():
    """Per size: x, y, weights p and the results in the order of the C++ table."""
    call = ("per size n in %s: x, y = float32 normal (seed 11 + n); p = float32 uniform (0.1, 1);\n"
            "mean, var(ddof=1), median, mad, mean(|x - %g|), gmean and hmean of |x| + 0.5,\n"
            "weighted mean and unbiased weighted variance, cov(bias=True), pearsonr, spearmanr,\n"
            "kendalltau, quantile(x, q, method='hazen') for q in %s") % (SIZES, AAD_CENTRE, QUANTILES)
    arrays = {}
    for n in SIZES:
        generator = numpy.random.default_rng(11 + n)
        x = _floats(generator, n)
        y = (0.6 * x + _floats(generator, n, 0.8)).astype(numpy.float32).astype(numpy.float64)
        p = generator.uniform(0.1, 1.0, n).astype(numpy.float32).astype(numpy.float64)
        positive = (numpy.abs(x) + 0.5).astype(numpy.float32).astype(numpy.float64)
        med = numpy.median(x)
        results = [
            numpy.mean(x),
            numpy.var(x, ddof=1) if n > 1 else 0.0,
            med,
            numpy.median(numpy.abs(x - numpy.float64(numpy.float32(med)))),
            numpy.mean(numpy.abs(x - AAD_CENTRE)),
            st.gmean(positive),
            st.hmean(positive),
            numpy.sum(p * x) / numpy.sum(p),
            _weighted_var(p, x),
            numpy.cov(x, y, bias=True)[0, 1] if n > 1 else 0.0,
            st.pearsonr(x, y)[0] if n > 2 else (numpy.sign((x[1] - x[0]) * (y[1] - y[0])) if n == 2 else 0.0),
            st.spearmanr(x, y)[0] if n > 2 else (numpy.sign((x[1] - x[0]) * (y[1] - y[0])) if n == 2 else 0.0),
            st.kendalltau(x, y)[0] if n > 1 else 0.0,
        ]
        results += [numpy.quantile(x, q, method="hazen") for q in QUANTILES]
        arrays["x_%d" % n] = x
        arrays["y_%d" % n] = y
        arrays["p_%d" % n] = p
        arrays["results_%d" % n] = numpy.array(results)
    return call, arrays


def regression():
    """linreg against lstsq, the F distribution and linregress; polyfit against numpy's with weights."""
    call = ("linreg: per (n, m) in CASES, predictors uniform(-1, 1) float32, y = X beta + 0.3 normal;\n"
            "numpy.linalg.lstsq for the coefficients, R^2 = 1 - SSR/SST, F = (R^2/m)/((1-R^2)/(n-m-1)),\n"
            "p = scipy.stats.f.sf(F, m, n-m-1), standard errors sqrt(SSR/(n-m-1) diag((X'X)^-1));\n"
            "m = 1 also against scipy.stats.linregress.\n"
            "polyfit: numpy.polynomial.polynomial.polyfit(x, y, order, w=sqrt(w)) (numpy weights the\n"
            "residuals, the toolkit their squares)")
    arrays = {}
    cases = [(4, 1), (10, 1), (50, 1), (10, 2), (200, 3)]
    for n, m in cases:
        generator = numpy.random.default_rng(100 * n + m)
        predictors = generator.uniform(-1.0, 1.0, (m, n)).astype(numpy.float32).astype(numpy.float64)
        beta = numpy.arange(1, m + 2, dtype=numpy.float64) * numpy.where(numpy.arange(m + 1) % 2 == 0, 1.0, -1.0)
        y = (beta[0] + beta[1:] @ predictors + 0.3 * generator.standard_normal(n)).astype(numpy.float32).astype(numpy.float64)
        design = numpy.vstack([numpy.ones(n), predictors]).T
        coefficients = numpy.linalg.lstsq(design, y, rcond=None)[0]
        residuals = y - design @ coefficients
        ssr, sst = numpy.sum(residuals ** 2), numpy.sum((y - numpy.mean(y)) ** 2)
        r2 = 1.0 - ssr / sst
        dof = n - m - 1
        F = (r2 / m) / ((1.0 - r2) / dof)
        errors = numpy.sqrt(ssr / dof * numpy.diag(numpy.linalg.inv(design.T @ design)))
        name = "%d_%d" % (n, m)
        arrays["x_" + name] = predictors.ravel()
        arrays["y_" + name] = y
        arrays["coefficients_" + name] = coefficients
        arrays["fit_" + name] = numpy.array([r2, st.f.sf(F, m, dof), F])
        arrays["errors_" + name] = errors
        if m == 1:
            fit = st.linregress(predictors[0], y)
            arrays["linregress_" + name] = numpy.array([fit.intercept, fit.slope, fit.rvalue ** 2, fit.pvalue,
                                                       fit.intercept_stderr, fit.stderr])
    for n, order in [(1, 0), (2, 1), (3, 2), (12, 2), (40, 3), (100, 5)]:
        generator = numpy.random.default_rng(7 * n + order)
        x = generator.uniform(-3.0, 5.0, n).astype(numpy.float32).astype(numpy.float64)
        y = (numpy.cos(x) + 0.1 * generator.standard_normal(n)).astype(numpy.float32).astype(numpy.float64)
        w = generator.uniform(0.2, 2.0, n).astype(numpy.float32).astype(numpy.float64)
        name = "%d_%d" % (n, order)
        arrays["polyx_" + name] = x
        arrays["polyy_" + name] = y
        arrays["polyw_" + name] = w
        arrays["polyc_" + name] = numpy.polynomial.polynomial.polyfit(x, y, order, w=numpy.sqrt(w))
    return call, arrays


def tests():
    """Significance levels of the hypothesis tests and the normal helpers, one table per test."""
    call = ("ttest: scipy.stats.ttest_ind_from_stats (equal_var) two- and one-sided ('greater'),\n"
            "ttest_1samp on float32 samples; ftest: f.sf / chi2.sf, two-sided as twice the smaller tail;\n"
            "levene(center='mean' / 'median'); chisquare(ddof = constraints - 1); binom.sf / binom.cdf\n"
            "with the doubling rule; norm.cdf, norm.sf, norm.interval; grubbs: 2 n t.sf(t, n - 2)")
    generator = numpy.random.default_rng(2024)
    arrays = {}

    # Rows: n1, m1, v1, n2, m2, v2, t, p two-sided, p one-sided.
    rows = []
    for n1, n2 in [(2, 2), (3, 5), (10, 10), (40, 25), (200, 150)]:
        m1, m2 = generator.normal(0.3, 1.0), generator.normal(0.0, 1.0)
        v1, v2 = generator.uniform(0.5, 2.0), generator.uniform(0.5, 2.0)
        m1, m2, v1, v2 = (float(numpy.float32(value)) for value in (m1, m2, v1, v2))
        two = st.ttest_ind_from_stats(m1, numpy.sqrt(v1), n1, m2, numpy.sqrt(v2), n2)
        one = st.ttest_ind_from_stats(m1, numpy.sqrt(v1), n1, m2, numpy.sqrt(v2), n2, alternative="greater")
        rows.append([n1, m1, v1, n2, m2, v2, two.statistic, two.pvalue, one.pvalue])
    arrays["ttest_two_samples"] = numpy.array(rows).ravel()

    # One sample against mu: n, mu, mean, variance (float32), t, p two-sided, p one-sided.
    rows = []
    for n in [2, 3, 10, 60]:
        sample = _floats(generator, n, 1.0, 0.4)
        mu = 0.1
        two = st.ttest_1samp(sample, mu)
        one = st.ttest_1samp(sample, mu, alternative="greater")
        mean = float(numpy.float32(numpy.mean(sample)))
        variance = float(numpy.float32(numpy.var(sample, ddof=1)))
        rows.append([n, mu, mean, variance, two.statistic, two.pvalue, one.pvalue])
    arrays["ttest_one_sample"] = numpy.array(rows).ravel()

    # F test rows: v1, n1, v2, n2 (0: one sample), p one-sided, p two-sided.
    rows = []
    for v1, n1, v2, n2 in [(1.5, 10, 1.0, 12), (0.7, 5, 1.2, 30), (2.0, 2, 1.0, 2), (1.3, 20, 1.0, 0), (0.6, 8, 1.0, 0)]:
        if n2 > 0:
            F = v1 / v2
            one = st.f.sf(F, n1 - 1, n2 - 1)
            two = 2.0 * min(one, st.f.cdf(F, n1 - 1, n2 - 1))
        else:
            statistic = (n1 - 1) * v1 / v2
            one = st.chi2.sf(statistic, n1 - 1)
            two = 2.0 * min(one, st.chi2.cdf(statistic, n1 - 1))
        rows.append([v1, n1, v2, n2, one, two])
    arrays["ftest"] = numpy.array(rows).ravel()

    # Levene: per case two samples and the p of center='mean' and 'median'.
    for index, (n1, n2) in enumerate([(3, 4), (12, 9), (50, 70)]):
        first = _floats(generator, n1, 1.0)
        second = _floats(generator, n2, 1.6, 0.5)
        arrays["levene_x1_%d" % index] = first
        arrays["levene_x2_%d" % index] = second
        arrays["levene_p_%d" % index] = numpy.array([st.levene(first, second, center="mean").pvalue,
                                                     st.levene(first, second, center="median").pvalue])

    # Chi-square: observed, expected (any scale), constraints, then (p, chi2) per case.
    for index, (observed, expected, constraints) in enumerate([
            ([12, 18, 25, 45], [1, 1, 1, 1], 1),
            ([30, 22, 19, 14, 15], [0.3, 0.25, 0.2, 0.15, 0.1], 1),
            ([8, 14, 11, 20, 9, 13], [2, 2, 2, 3, 1, 2], 3)]):
        observed = numpy.array(observed, dtype=numpy.float64)
        expected = numpy.array(expected, dtype=numpy.float64)
        scaled = expected * observed.sum() / expected.sum()
        result = st.chisquare(observed, scaled, ddof=constraints - 1)
        arrays["chi2_observed_%d" % index] = observed
        arrays["chi2_expected_%d" % index] = expected
        arrays["chi2_result_%d" % index] = numpy.array([constraints, result.pvalue, result.statistic])

    # Binomial rows: p0, k, n, p one-sided, p two-sided (doubling the tail on k's side).
    rows = []
    for p0, k, n in [(0.5, 7, 10), (0.3, 2, 20), (0.1, 5, 12), (0.8, 40, 50), (0.5, 0, 6), (0.25, 6, 6)]:
        one = st.binom.sf(k - 1, n, p0) if k > 0 else 1.0
        tail = st.binom.sf(k - 1, n, p0) if k > n * p0 else st.binom.cdf(k, n, p0)
        rows.append([p0, k, n, one, min(1.0, 2.0 * tail)])
    arrays["binomtest"] = numpy.array(rows).ravel()

    # Normal helpers: x, mu, sigma, cdf, sf.
    rows = []
    for x, mu, sigma in [(0.0, 0.0, 1.0), (1.3, 0.2, 0.7), (-2.5, 1.0, 2.0), (4.0, -1.0, 1.5), (-0.3, -0.1, 0.05)]:
        rows.append([x, mu, sigma, st.norm.cdf(x, mu, sigma), st.norm.sf(x, mu, sigma)])
    arrays["normal"] = numpy.array(rows).ravel()
    rows = []
    for mu, sigma, confidence in [(0.0, 1.0, 0.95), (3.0, 0.5, 0.99), (-1.0, 2.0, 0.5)]:
        lower, upper = st.norm.interval(confidence, mu, sigma)
        rows.append([mu, sigma, confidence, lower, upper])
    arrays["civn"] = numpy.array(rows).ravel()

    # Grubbs: a sample with one far value, its index and p.
    for index, n in enumerate([5, 20]):
        sample = _floats(generator, n, 1.0)
        sample[n // 3] = numpy.float32(4.0)
        mean, variance = numpy.mean(sample), numpy.var(sample, ddof=1)
        far = int(numpy.argmax(numpy.abs(sample - mean)))
        e = sample[far] - mean
        t = numpy.sqrt((n - 2) * n * e * e / (variance * (n - 1) ** 2 - n * e * e))
        arrays["grubbs_x_%d" % index] = sample
        arrays["grubbs_result_%d" % index] = numpy.array([far, 2 * n * st.t.sf(t, n - 2)])
    return call, arrays


def generate():
    return {
        "statistics_descriptive.txt": descriptive(),
        "statistics_regression.txt": regression(),
        "statistics_tests.txt": tests(),
    }
