#include "framework/platform/QVXStreamedFile.h"

#include "framework/platform/QVXPlatformFiles.h"

#include <cerrno>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

QVXStreamedFile::QVXStreamedFile (const juce::File& targetToUse)
    : target (targetToUse)
{
    if (result = QVXPlatform::createTemporaryFileBeside (target, temporary, &systemError); result.failed())
        return;

    // Never through a link: the name is this writer's own, so a link there was put by someone else.
    do
        fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);

    if (const auto error = errno; fd < 0)
        (void) _fail ("could not open " + temporary.getFullPathName(), error);
}

QVXStreamedFile::~QVXStreamedFile()
{
    _close();

    if (! handedToRename && temporary != juce::File())
        (void) ::unlink (temporary.getFullPathName().toRawUTF8());
}

bool QVXStreamedFile::write (const void* data, size_t numBytes)
{
    if (result.failed())
        return false;

    if (QVXPlatform::writeAll (fd, data, numBytes))
        return true;

    const auto error = errno;   // taken before the message allocates
    return _fail ("could not write " + temporary.getFullPathName(), error);
}

juce::Result QVXStreamedFile::putInPlace()
{
    // On the disk before the rename: a crash right after it leaves the new file whole, not empty.
    if (result.wasOk() && ::fsync (fd) != 0)
    {
        const auto error = errno;
        (void) _fail ("could not flush " + temporary.getFullPathName(), error);
    }

    if (result.wasOk() && ::close (std::exchange (fd, -1)) != 0)
    {
        const auto error = errno;
        (void) _fail ("could not close " + temporary.getFullPathName(), error);
    }

    _close();

    if (result.failed())
        return result;

    // The rename removes the temporary file itself when it fails.
    handedToRename = true;
    result = QVXPlatform::renameOver (temporary, target, &systemError);
    return result;
}

bool QVXStreamedFile::_fail (const juce::String& step, int error)
{
    // The first failure is the cause; what follows from it adds nothing.
    if (result.wasOk())
    {
        systemError = error;
        result = juce::Result::fail (step + ": " + juce::String (std::generic_category().message (error)));
    }

    return false;
}

void QVXStreamedFile::_close()
{
    if (fd >= 0)
        (void) ::close (std::exchange (fd, -1));
}
