/* The plate reverb called from C: an impulse and a short burst through the default plate at
   48 kHz; prints where the tail starts on each side and how it decays. Exit 0 when all is as
   expected. */

#include "dsp_toolkit/reverb/DattorroVerb.h"

#include <math.h>
#include <stdio.h>

static double energy (DattorroVerb* verb, int samples)
{
    double sum = 0.0;
    int i;
    for (i = 0; i < samples; ++i)
    {
        double left, right;
        DattorroVerb_process (verb, 0.0);
        left = DattorroVerb_getLeft (verb);
        right = DattorroVerb_getRight (verb);
        sum += left * left + right * right;
    }
    return sum;
}

int main (void)
{
    const double rate = 48000.0;
    DattorroVerb* verb = DattorroVerb_create (rate);
    int i, firstLeft = -1, firstRight = -1;
    double first, later;

    if (verb == NULL || DattorroVerb_create (0.0) != NULL)
    {
        fprintf (stderr, "create failed\n");
        return 1;
    }

    for (i = 0; i < 1000; ++i)
    {
        DattorroVerb_process (verb, i == 0 ? 1.0 : 0.0);
        if (firstLeft < 0 && DattorroVerb_getLeft (verb) != 0.0)
            firstLeft = i;
        if (firstRight < 0 && DattorroVerb_getRight (verb) != 0.0)
            firstRight = i;
    }
    printf ("impulse at 48 kHz: left starts at sample %d, right at %d\n", firstLeft, firstRight);

    DattorroVerb_setDecay (verb, 0.6);
    DattorroVerb_setDamping (verb, 0.7);
    first = energy (verb, 24000);
    later = energy (verb, 24000);
    printf ("tail energy, first and second half second: %g, %g (%.1f dB down)\n", first, later,
            10.0 * log10 (first / later));
    DattorroVerb_delete (verb);

    return firstLeft == 429 && firstRight == 569 && later < first ? 0 : 1;
}
