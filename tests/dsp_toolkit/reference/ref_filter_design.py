"""Reference vectors of the filter design (scipy.signal): prototype sections from the poles of
buttap, cheb1ap and besselap(norm='mag'), the lp2lp / lp2hp / lp2bp zpk moves, butter sections,
bilinear, and the responses freqz, group_delay and the analog response with numpy.unwrap."""

import numpy
import scipy.signal as ss

BAND_F0, BAND_BW, SAMPLE_RATE = 1000.0, 300.0, 48000.0
RESPONSE_FREQUENCIES = 64


def _sections(poles):
    """(frequency, Q) per section from the poles: conjugate pairs by increasing Q, real poles last."""
    upper = [p for p in poles if p.imag > 1e-9 * abs(p)]
    real = [p for p in poles if abs(p.imag) <= 1e-9 * abs(p)]
    pairs = sorted(((abs(p), abs(p) / (-2.0 * p.real)) for p in upper), key=lambda pair: pair[1])
    pairs += sorted((abs(p), 0.0) for p in real)
    return numpy.array(pairs).ravel()


def _prototype(kind, order, ripple=None):
    if kind == "butter":
        return ss.buttap(order)
    if kind == "cheby":
        return ss.cheb1ap(order, ripple)
    return ss.besselap(order, norm="mag")


def _warp(f, fs):
    return numpy.tan(numpy.pi * f / fs) * fs / numpy.pi if fs > 0 else f


def prototypes():
    call = ("sections (|p|, |p| / (-2 Re p)) of buttap(N), cheb1ap(N, rp) for rp in (0.5, 1, 3) and\n"
            "besselap(N, norm='mag'), N = 1 ... 10; conjugate pairs by increasing Q, the real pole last")
    arrays = {}
    for order in range(1, 11):
        arrays["butter_%d" % order] = _sections(ss.buttap(order)[1])
        arrays["bessel_%d" % order] = _sections(ss.besselap(order, norm="mag")[1])
        for ripple in (0.5, 1.0, 3.0):
            arrays["cheby_%g_%d" % (ripple, order)] = _sections(ss.cheb1ap(order, ripple)[1])
    return call, arrays


def moves():
    call = ("lp2lp_zpk / lp2hp_zpk (wo = f0 = %g, or tan(pi f0 / fs) fs / pi with fs = %g) and\n"
            "lp2bp_zpk (wo, bw; prewarped: the edges (s +- bw) / 2, s = sqrt(bw^2 + 4 f0^2), each\n"
            "warped) of butter 4, bessel 3 and cheby 5 (1 dB); sections as for the prototypes, and\n"
            "|H(j f)| of the band-pass at the frequencies bpf") % (BAND_F0, SAMPLE_RATE)
    arrays = {}
    bp_frequencies = numpy.array([200.0, 700.0, 900.0, 1000.0, 1100.0, 1400.0, 3000.0])
    arrays["bpf"] = bp_frequencies
    for kind, order in [("butter", 4), ("bessel", 3), ("cheby", 5)]:
        z, p, k = _prototype(kind, order, 1.0)
        for fs in (0.0, SAMPLE_RATE):
            tag = "%s_%d_%s" % (kind, order, "warped" if fs > 0 else "plain")
            wo = _warp(BAND_F0, fs)
            arrays["lp_" + tag] = _sections(ss.lp2lp_zpk(z, p, k, wo)[1])
            arrays["hp_" + tag] = _sections(ss.lp2hp_zpk(z, p, k, wo)[1])
            if fs > 0:
                s = numpy.sqrt(BAND_BW ** 2 + 4 * BAND_F0 ** 2)
                upper, lower = _warp((s + BAND_BW) / 2, fs), _warp((s - BAND_BW) / 2, fs)
                centre, width = numpy.sqrt(upper * lower), upper - lower
            else:
                centre, width = BAND_F0, BAND_BW
            bz, bp, bk = ss.lp2bp_zpk(z, p, k, centre, width)
            # Band-pass sections: pairs in the upper half plane, sorted by frequency.
            upper_poles = sorted((x for x in bp if x.imag > 0), key=abs)
            arrays["bp_" + tag] = numpy.array([(abs(x), abs(x) / (-2.0 * x.real)) for x in upper_poles]).ravel()
            _, response = ss.freqs_zpk(bz, bp, bk, bp_frequencies)
            dc_gain = abs(k / numpy.prod(-p)) if len(z) == 0 else 1.0
            arrays["bpmag_" + tag] = numpy.abs(response) / dc_gain
    return call, arrays


def sections():
    call = ("butter(1 | 2, 2 fc, 'low' | 'high') as (b, a) for fc in FC; bilinear(b, a, fs) of analog\n"
            "filters: butter(N, 2 pi 1000, analog=True) N = 1 ... 8 at fs = 48000, cheby1(5, 1, 2 pi 3000,\n"
            "'high', analog=True) at fs = 44100, and 1/(1 + s) at fs = 0.5")
    arrays = {"fc": numpy.array([0.01, 0.1, 0.25, 0.4])}
    for order in (1, 2):
        for kind in ("low", "high"):
            rows = []
            for fc in arrays["fc"]:
                b, a = ss.butter(order, 2 * float(numpy.float32(fc)), kind)
                rows.append(numpy.concatenate([a, b]))
            arrays["butter_%s_%d" % (kind, order)] = numpy.array(rows).ravel()
    analog = [("butter_%d" % order, ss.butter(order, 2 * numpy.pi * 1000.0, analog=True), 48000.0) for order in range(1, 9)]
    analog.append(("cheby_high_5", ss.cheby1(5, 1.0, 2 * numpy.pi * 3000.0, "high", analog=True), 44100.0))
    analog.append(("first_order", (numpy.array([1.0]), numpy.array([1.0, 1.0])), 0.5))
    for name, (b, a), fs in analog:
        order = len(a) - 1
        b = numpy.concatenate([numpy.zeros(order + 1 - len(b)), b])
        # The toolkit takes float coefficients in ascending powers of s.
        a_ascending = a[::-1].astype(numpy.float32).astype(numpy.float64)
        b_ascending = b[::-1].astype(numpy.float32).astype(numpy.float64)
        bz, az = ss.bilinear(b_ascending[::-1], a_ascending[::-1], fs)
        arrays["s_%s" % name] = numpy.concatenate([[order, fs], a_ascending, b_ascending])
        arrays["z_%s" % name] = numpy.concatenate([az, numpy.pad(bz, (order + 1 - len(bz), 0))])
    return call, arrays


def responses():
    call = ("digital: butter(8, 0.3) and cheby1(4, 2, 0.2) as (b, a); freqz at the frequencies fz\n"
            "(cycles per sample, below the numerator zeros at 0.5) with numpy.unwrap(angle), group_delay.\n"
            "analog: cheby1(5, 1, 2 pi 100, analog=True) and a notch (s^2 + w^2)/(s^2 + w/2 s + w^2),\n"
            "w = 2 pi 50, coefficients rounded to float32; freqs at 2 pi fs_hz with numpy.unwrap(angle), group delay\n"
            "Re(A'/A) - Re(B'/B) with numpy.polynomial")
    fz = numpy.linspace(0.0, 0.49, RESPONSE_FREQUENCIES).astype(numpy.float32).astype(numpy.float64)
    fs_hz = numpy.linspace(1.0, 400.0, RESPONSE_FREQUENCIES).astype(numpy.float32).astype(numpy.float64)
    arrays = {"fz": fz, "fs_hz": fs_hz}
    for name, (b, a) in [("butter8", ss.butter(8, 0.3)), ("cheby4", ss.cheby1(4, 2.0, 0.2))]:
        w, h = ss.freqz(b, a, worN=2 * numpy.pi * fz)
        _, delay = ss.group_delay((b, a), w=2 * numpy.pi * fz)
        arrays["z_a_" + name] = a
        arrays["z_b_" + name] = b
        arrays["z_mag_" + name] = numpy.abs(h)
        arrays["z_phase_" + name] = numpy.unwrap(numpy.angle(h))
        arrays["z_delay_" + name] = delay
    notch_w = 2 * numpy.pi * 50.0
    for name, (b, a) in [("cheby5", ss.cheby1(5, 1.0, 2 * numpy.pi * 100.0, analog=True)),
                         ("notch", (numpy.array([1.0, 0.0, notch_w ** 2]), numpy.array([1.0, notch_w / 2, notch_w ** 2])))]:
        a_ascending = a[::-1].astype(numpy.float32).astype(numpy.float64)
        b_ascending = numpy.pad(b[::-1], (0, len(a) - len(b))).astype(numpy.float32).astype(numpy.float64)
        s = 1j * 2 * numpy.pi * fs_hz
        A = numpy.polynomial.polynomial.polyval(s, a_ascending)
        B = numpy.polynomial.polynomial.polyval(s, b_ascending)
        dA = numpy.polynomial.polynomial.polyval(s, numpy.polynomial.polynomial.polyder(a_ascending))
        dB = numpy.polynomial.polynomial.polyval(s, numpy.polynomial.polynomial.polyder(b_ascending))
        _, h = ss.freqs(b_ascending[::-1], a_ascending[::-1], worN=2 * numpy.pi * fs_hz)
        arrays["s_a_" + name] = a_ascending
        arrays["s_b_" + name] = b_ascending
        arrays["s_mag_" + name] = numpy.abs(h)
        arrays["s_phase_" + name] = numpy.unwrap(numpy.angle(h))
        arrays["s_delay_" + name] = numpy.real(dA / A) - numpy.real(dB / B)
    return call, arrays


def conditioning(file_name, arrays):
    """The digital responses' magnitude, phase and group delay are evaluated from H, whose relative
    rounding grows as the peak magnitude over |H|: towards the numerator zeros at 0.5 the butter8
    stopband falls to 4e-15 of the peak, where the last bits of every operation show."""
    if file_name != "filter_responses.txt":
        return {}
    growth = {}
    for name in ("butter8", "cheby4"):
        magnitude = numpy.abs(arrays["z_mag_" + name])
        factor = numpy.max(magnitude) / numpy.maximum(magnitude, 1e-300)
        for kind in ("z_mag_", "z_phase_", "z_delay_"):
            growth[kind + name] = factor
    return growth


def generate():
    return {
        "filter_prototypes.txt": prototypes(),
        "filter_moves.txt": moves(),
        "filter_sections.txt": sections(),
        "filter_responses.txt": responses(),
    }
