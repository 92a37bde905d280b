#include "tests/support/QVXTemporarySupportFolder.h"

#include "framework/core/QVXProductIdentity.h"
#include "product/TovrenProductIdentity.h"

#include <cstdlib>

QVXTemporarySupportFolder::QVXTemporarySupportFolder()
{
    QVXProductIdentity::registerProduct (tovrenProductIdentity);

    if (const char* previous = std::getenv ("QUORVEL_SUPPORT_DIR"))
    {
        hadPreviousValue = true;
        previousValue = previous;
    }
    // A unique name, not the next free one: tests of several processes run at once under ctest -j.
    root = juce::File::getSpecialLocation (juce::File::tempDirectory)
               .getChildFile ("tovren-support-" + juce::Uuid().toString());
    root.createDirectory();
    setenv ("QUORVEL_SUPPORT_DIR", root.getFullPathName().toRawUTF8(), 1);
}

QVXTemporarySupportFolder::~QVXTemporarySupportFolder()
{
    if (hadPreviousValue)
        setenv ("QUORVEL_SUPPORT_DIR", previousValue.toRawUTF8(), 1);
    else
        unsetenv ("QUORVEL_SUPPORT_DIR");
    root.deleteRecursively();
}
