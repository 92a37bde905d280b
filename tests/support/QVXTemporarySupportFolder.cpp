#include "tests/support/QVXTemporarySupportFolder.h"

#include "framework/core/QVXProductIdentity.h"
#include "framework/platform/QVXPlatform.h"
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
    // The override first: while it stands, this process's threads (a service's outbox may be logging)
    // never read the variable being changed. The variable serves the processes a test starts.
    QVXPlatform::setSupportRootOverride (root);
    setenv ("QUORVEL_SUPPORT_DIR", root.getFullPathName().toRawUTF8(), 1);
}

QVXTemporarySupportFolder::~QVXTemporarySupportFolder()
{
    if (hadPreviousValue)
        setenv ("QUORVEL_SUPPORT_DIR", previousValue.toRawUTF8(), 1);
    else
        unsetenv ("QUORVEL_SUPPORT_DIR");
    QVXPlatform::setSupportRootOverride (hadPreviousValue ? juce::File (previousValue) : juce::File());
    root.deleteRecursively();
}
