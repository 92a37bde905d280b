#include "framework/processor/QVXGlobalFormatManager.h"

#include "framework/dsp/QVXMpg123Format.h"
#include "framework/dsp/QVXQuorvelMP3Format.h"
#include "framework/dsp/QVXQuorvelWavFormat.h"
#include "framework/dsp/QVXSndfileFormat.h"
#include "framework/dsp/QVXVorbisFormat.h"

QVXGlobalFormatManager::QVXGlobalFormatManager()
{
    // The library's basic formats in its order and under its names, each read by a decoder made for
    // untrusted files instead of the library's own reader.
    registerFormat (new QVXSndfileFormat (QVXSndfileFormat::Container::wav), true);
    registerFormat (new QVXSndfileFormat (QVXSndfileFormat::Container::aiff), false);
    registerFormat (new QVXSndfileFormat (QVXSndfileFormat::Container::flac), false);
    registerFormat (new QVXVorbisFormat(), false);
    registerFormat (new QVXMpg123Format(), false);
    registerFormat (new QVXQuorvelWavFormat(), false);
    registerFormat (new QVXQuorvelMP3Format(), false);
}

QVXGlobalFormatManager::~QVXGlobalFormatManager()
{
    clearFormats();
}
