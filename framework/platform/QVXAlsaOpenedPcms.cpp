#include "framework/platform/QVXAlsaOpenedPcms.h"

#include "framework/platform/QVXPlatform.h"

#include <juce_audio_devices/juce_audio_devices.h>

#if JUCE_ALSA
 #include <alsa/asoundlib.h>
 #include <poll.h>
 #include <sys/eventfd.h>
 #include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace
{
/** Which set each noted PCM belongs to, under one lock. */
struct Owners
{
    std::mutex lock;
    std::map<void*, QVXAlsaOpenedPcms*> byPcm;
};

Owners& owners()
{
    // Never destroyed: a PCM may be closed as the process ends.
    static auto* made = new Owners();
    return *made;
}

thread_local QVXAlsaOpenedPcms* recordingInto = nullptr;

#if JUCE_ALSA
bool isEventFd (int fd)
{
    const auto link = "/proc/self/fd/" + std::to_string (fd);
    std::array<char, 64> target {};
    const auto length = ::readlink (link.c_str(), target.data(), target.size());
    return length > 0 && std::string_view (target.data(), static_cast<std::size_t> (length)) == "anon_inode:[eventfd]";
}

// More descriptors than this are no plugin's that waits on eventfds.
constexpr int mostDescriptors = 16;
#endif
} // namespace

QVXAlsaOpenedPcms::~QVXAlsaOpenedPcms()
{
    auto& all = owners();
    const std::lock_guard<std::mutex> guard (all.lock);

    for (auto entry = all.byPcm.begin(); entry != all.byPcm.end();)
        entry = entry->second == this ? all.byPcm.erase (entry) : std::next (entry);
}

QVXAlsaOpenedPcms::Recording::Recording (QVXAlsaOpenedPcms& into)
    : previous (std::exchange (recordingInto, &into))
{
}

QVXAlsaOpenedPcms::Recording::~Recording()
{
    recordingInto = previous;
}

bool QVXAlsaOpenedPcms::endWaits (int threadSystemId)
{
#if JUCE_ALSA
    // A thread elsewhere in libasound may hold a PCM's lock, which the rewind would wait for.
    if (! QVXPlatform::isThreadOfThisProcessInPoll (threadSystemId))
        return false;

    auto& all = owners();
    // Held throughout: a PCM noted here is not closed meanwhile (closed waits for it).
    const std::lock_guard<std::mutex> guard (all.lock);
    auto woken = false;

    for (const auto& [pcm, owner] : all.byPcm)
    {
        if (owner != this)
            continue;

        auto* handle = static_cast<snd_pcm_t*> (pcm);
        const auto count = snd_pcm_poll_descriptors_count (handle);
        std::array<pollfd, mostDescriptors> descriptors {};

        if (count <= 0 || count > mostDescriptors
            || snd_pcm_poll_descriptors (handle, descriptors.data(), static_cast<unsigned int> (count)) != count
            || ! std::all_of (descriptors.begin(), descriptors.begin() + count, [] (const pollfd& d) { return isEventFd (d.fd); }))
            continue;

        // Room (data) made before the wait is woken: the plugin, woken, finds what the wait waits for
        // (pipewire's 0.3 plugin looks at nothing else) and the read or write goes through at once.
        if (const auto frames = snd_pcm_rewindable (handle); frames > 0)
            snd_pcm_rewind (handle, static_cast<snd_pcm_uframes_t> (frames));

        for (int i = 0; i < count; ++i)
            ::eventfd_write (descriptors[(std::size_t) i].fd, 1);

        woken = true;
    }

    return woken;
#else
    juce::ignoreUnused (threadSystemId);
    return false;
#endif
}

void QVXAlsaOpenedPcms::opened (void* pcm)
{
    if (recordingInto == nullptr || pcm == nullptr)
        return;

    auto& all = owners();
    const std::lock_guard<std::mutex> guard (all.lock);
    all.byPcm[pcm] = recordingInto;
}

void QVXAlsaOpenedPcms::closed (void* pcm)
{
    auto& all = owners();
    const std::lock_guard<std::mutex> guard (all.lock);
    all.byPcm.erase (pcm);
}
