#pragma once

// Half-band polyphase IIR designer.

#include "dsp_toolkit/ToolkitExport.h"

namespace hiir
{

/** Coefficients of two-path polyphase half-band IIR filters (for 2x up- and downsampling): two
    chains of all-pass sections (a + z^-2) / (1 + a z^-2), the second chain delayed by one sample,
    averaged. Coefficient i belongs to path i % 2; nbr_coefs coefficients make a filter of odd order
    2 nbr_coefs + 1. The design is elliptic and closed form.

    Static functions only, no state: any thread, any number at once, nothing allocated. Transition
    bandwidths are fractions of the sample rate around a quarter of it (0 < tbw < 0.5),
    attenuations positive dB, frequencies fractions of the sample rate. The closed-form functions do
    not check their arguments (values outside those ranges give meaningless or non-finite results). */
class ICSTDSP_API PolyphaseIir2Designer
{
public:
    PolyphaseIir2Designer() = delete;

    /** Result of the delay-targeted designs. */
    enum ResCode : int
    {
        ResCode_OK = 0,
        /** The target delay is not strictly between the delays of the two bound designs. */
        ResCode_NOT_BRACKETED = -1,
        /** The design's attenuation lies outside [atten_min, atten_max]. */
        ResCode_ATTEN_OUT_OF_RANGE = -2,
        /** 1,000 bisection steps did not reach the requested precision. */
        ResCode_NO_CONVERGENCE = -3,
        /** nbr_coefs exceeds the 256 coefficients of the search's scratch; nothing is written. */
        ResCode_TOO_MANY_COEFS = -4
    };

    static constexpr int MAX_DELAY_SEARCH_COEFS = 256;

    /** Number of coefficients for the attenuation (dB) and transition bandwidth; at least 1. */
    static int compute_nbr_coefs_from_proto (double attenuation, double tbw);
    /** Stopband attenuation (dB) of the design with nbr_coefs coefficients and the bandwidth. */
    static double compute_atten_from_order_tbw (int nbr_coefs, double tbw);
    /** Designs for the attenuation and bandwidth; returns nbr_coefs and fills coef_arr with that
        many coefficients (increasing). */
    static int compute_coefs (double coef_arr[], double attenuation, double tbw);
    /** Designs nbr_coefs coefficients for the bandwidth. */
    static void compute_coefs_spec_order_tbw (double coef_arr[], int nbr_coefs, double tbw);

    /** Searches, by bisection on the transition bandwidth between tbw_1 and tbw_2, the design of
        nbr_coefs coefficients whose phase delay at f_fs is delay within prec (samples). On success
        atten_out and tbw_out (each may be null) receive the design's attenuation and bandwidth.
        coef_arr holds the last trial whenever the search ran, also with ResCode_ATTEN_OUT_OF_RANGE
        or ResCode_NO_CONVERGENCE. nbr_coefs above MAX_DELAY_SEARCH_COEFS is refused
        (ResCode_TOO_MANY_COEFS) and nothing is written. */
    static int compute_coefs_spec_order_pdly (double coef_arr[], double* atten_out, double* tbw_out,
                                              int nbr_coefs, double delay, double f_fs, double prec,
                                              double atten_min, double atten_max, double tbw_1, double tbw_2);
    /** The same with the group delay. */
    static int compute_coefs_spec_order_gdly (double coef_arr[], double* atten_out, double* tbw_out,
                                              int nbr_coefs, double delay, double f_fs, double prec,
                                              double atten_min, double atten_max, double tbw_1, double tbw_2);

    /** Phase delay (samples) of the whole filter at f_fs: the average of the two paths, phase
        wrapping handled. At f_fs <= 0, or for the phase-shifter variant (sections
        (a - z^-2) / (1 - a z^-2)), path 0 alone. nbr_coefs = 0 gives 0.5 at f_fs > 0. */
    static double compute_phase_delay (const double coef_arr[], int nbr_coefs, double f_fs, bool phase_shifter_flag);
    /** Group delay (samples) of path 0 at f_fs; 0 for nbr_coefs <= 0. In the passband the
        whole filter's group delay (the average of both paths) differs from it by the paths'
        small phase mismatch. */
    static double compute_group_delay (const double coef_arr[], int nbr_coefs, double f_fs, bool phase_shifter_flag);

private:
    using DelayFunction = double (*) (const double coef_arr[], int nbr_coefs, double f_fs, bool phase_shifter_flag);

    static int compute_coefs_spec_order_delay (double coef_arr[], double* atten_out, double* tbw_out,
                                               int nbr_coefs, double delay, double f_fs, double prec,
                                               double atten_min, double atten_max, double tbw_1, double tbw_2,
                                               DelayFunction delay_fnc, bool phase_shifter_flag);
    static void compute_transition_param (double& k, double& q, double tbw);
    static int compute_order (double attenuation, double q);
    static double compute_atten (double q, int order);
    static double compute_coef (int index, double k, double q, int order);
    static double compute_acc_num (double q, int order, int c);
    static double compute_acc_den (double q, int order, int c);
    static double compute_unit_phase_delay (double a, double f_fs, bool phase_shifter_flag);
    static double compute_unit_group_delay (double a, double f_fs, bool phase_shifter_flag);
};

} // namespace hiir
