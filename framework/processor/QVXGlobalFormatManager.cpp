#include "framework/processor/QVXGlobalFormatManager.h"

#include "framework/dsp/QVXQuorvelMP3Format.h"
#include "framework/dsp/QVXQuorvelWavFormat.h"

QVXGlobalFormatManager::QVXGlobalFormatManager()
{
    registerBasicFormats();
    registerFormat (new QVXQuorvelWavFormat(), false);
    registerFormat (new QVXQuorvelMP3Format(), false);
}

QVXGlobalFormatManager::~QVXGlobalFormatManager()
{
    clearFormats();
}
