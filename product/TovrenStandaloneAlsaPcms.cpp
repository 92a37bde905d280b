// The application links libasound's snd_pcm_open and snd_pcm_close wrapped (GNU ld's --wrap, in
// CMakeLists.txt): every call of them linked into it, JUCE's ALSA device's among them, comes here, and
// the stall-safe audio device learns which PCMs each of its inner devices opened, so that it can end
// a wait of that device's thread in them (QVXAlsaOpenedPcms). The names are the linker's.

#include "framework/platform/QVXAlsaOpenedPcms.h"

#include <alsa/asoundlib.h>

extern "C"
{
int __real_snd_pcm_open (snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode);
int __real_snd_pcm_close (snd_pcm_t* pcm);

int __wrap_snd_pcm_open (snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode)
{
    const auto result = __real_snd_pcm_open (pcm, name, stream, mode);

    if (result >= 0 && pcm != nullptr)
        QVXAlsaOpenedPcms::opened (*pcm);

    return result;
}

int __wrap_snd_pcm_close (snd_pcm_t* pcm)
{
    // Forgotten first: a wait being ended in it holds the close back until it is done.
    QVXAlsaOpenedPcms::closed (pcm);
    return __real_snd_pcm_close (pcm);
}
}
