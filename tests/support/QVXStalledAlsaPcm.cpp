/*
 * Builds a playback PCM whose played position stays at zero until drain() is called. libasound
 * calls back into the functions here: transfer() accepts frames, position() reports progress, and
 * reventsByRoom() decides whether a poll on the eventfd means there is room. The writing thread
 * and the draining thread share only the atomics in Plugin and the eventfd.
 */
#include "tests/support/QVXStalledAlsaPcm.h"

#include "framework/platform/QVXAlsaOpenedPcms.h"

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>

struct QVXStalledAlsaPcm::Plugin
{
    snd_pcm_ioplug_t io {};
    int fd = -1;
    // Frames played, as libasound counts them up to its boundary; drain() moves it to all written.
    std::atomic<snd_pcm_uframes_t> played { 0 };
    std::atomic<bool> draining { false };
    bool open = false;
};

namespace
{
QVXStalledAlsaPcm::Plugin& pluginOf (snd_pcm_ioplug_t* io)
{
    return *static_cast<QVXStalledAlsaPcm::Plugin*> (io->private_data);
}

int startOrStop (snd_pcm_ioplug_t*)
{
    return 0;
}

snd_pcm_sframes_t position (snd_pcm_ioplug_t* io)
{
    auto& plugin = pluginOf (io);

    // Reporting the application's own position as played leaves nothing queued, so the whole
    // buffer counts as room.
    if (plugin.draining.load())
        plugin.played = io->appl_ptr;

    return static_cast<snd_pcm_sframes_t> (plugin.played.load());
}

snd_pcm_sframes_t transfer (snd_pcm_ioplug_t*, const snd_pcm_channel_area_t*, snd_pcm_uframes_t, snd_pcm_uframes_t size)
{
    // Claims every frame without reading the samples, so writes fill the buffer by count alone.
    return static_cast<snd_pcm_sframes_t> (size);
}

int reventsByRoom (snd_pcm_ioplug_t* io, struct pollfd* descriptors, unsigned int, unsigned short* revents)
{
    auto& plugin = pluginOf (io);
    *revents = static_cast<unsigned short> (descriptors[0].revents & ~(POLLIN | POLLOUT));

    if ((descriptors[0].revents & POLLIN) == 0)
        return 0;

    // As pipewire's 0.3 plugin: woken without a period's room, the wait goes on.
    if (snd_pcm_ioplug_avail (io, static_cast<snd_pcm_uframes_t> (position (io)), io->appl_ptr) < io->period_size)
    {
        // Reading resets the eventfd's counter. Left set, it would make the next poll return at
        // once, and the wait would become a busy loop.
        eventfd_t value = 0;
        ::eventfd_read (plugin.fd, &value);
        return 0;
    }

    *revents |= POLLOUT;
    return 0;
}

const snd_pcm_ioplug_callback_t callbacks = []
{
    snd_pcm_ioplug_callback_t made {};
    made.start = startOrStop;
    made.stop = startOrStop;
    made.pointer = position;
    made.transfer = transfer;
    made.poll_revents = reventsByRoom;
    return made;
}();
} // namespace

QVXStalledAlsaPcm::QVXStalledAlsaPcm (double sampleRate, int periodFrames)
    : plugin (std::make_unique<Plugin>())
{
    auto& io = plugin->io;
    plugin->fd = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    io.version = SND_PCM_IOPLUG_VERSION;
    io.name = "stalled";
    // With this flag libasound takes positions up to its boundary, not modulo the buffer. With
    // periods of 256 frames, draining a full buffer moves the position from 0 to 1024; modulo 1024
    // that would look like no movement.
    io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;
    io.callback = &callbacks;
    io.private_data = plugin.get();
    io.poll_fd = plugin->fd;
    io.poll_events = POLLIN;

    // On failure open stays false, and the destructor releases whatever was made.
    if (plugin->fd < 0 || snd_pcm_ioplug_create (&io, "stalled", SND_PCM_STREAM_PLAYBACK, 0) < 0)
        return;

    // Noted before the parameters are set, so the destructor's closed() has its match even if the
    // setup below fails.
    QVXAlsaOpenedPcms::opened (io.pcm);
    plugin->open = true;
    const unsigned int access[] = { SND_PCM_ACCESS_RW_INTERLEAVED };
    const unsigned int format[] = { SND_PCM_FORMAT_FLOAT };
    // Bytes, not frames: 256 frames of two 4-byte floats make 2048.
    const auto periodBytes = static_cast<unsigned int> (periodFrames * 2 * static_cast<int> (sizeof (float)));
    const auto rate = static_cast<unsigned int> (sampleRate);
    snd_pcm_ioplug_set_param_list (&io, SND_PCM_IOPLUG_HW_ACCESS, 1, access);
    snd_pcm_ioplug_set_param_list (&io, SND_PCM_IOPLUG_HW_FORMAT, 1, format);
    snd_pcm_ioplug_set_param_minmax (&io, SND_PCM_IOPLUG_HW_CHANNELS, 2, 2);
    snd_pcm_ioplug_set_param_minmax (&io, SND_PCM_IOPLUG_HW_RATE, rate, rate);
    snd_pcm_ioplug_set_param_minmax (&io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, periodBytes, periodBytes);
    snd_pcm_ioplug_set_param_minmax (&io, SND_PCM_IOPLUG_HW_PERIODS, 4, 4);

    // Started once its buffer is full, as JUCE's ALSA device sets it up.
    const auto bufferUs = static_cast<unsigned int> (4.0 * periodFrames * 1.0e6 / sampleRate) + 1;
    // The latency is in microseconds: four periods of 480 frames at 48000 Hz give 40000, plus one
    // to make up for the fraction the cast drops.
    plugin->open = snd_pcm_set_params (io.pcm, SND_PCM_FORMAT_FLOAT, SND_PCM_ACCESS_RW_INTERLEAVED, 2, rate, 0, bufferUs) == 0;
}

QVXStalledAlsaPcm::~QVXStalledAlsaPcm()
{
    if (plugin->io.pcm != nullptr)
    {
        QVXAlsaOpenedPcms::closed (plugin->io.pcm);
        snd_pcm_close (plugin->io.pcm);
    }

    // Closed after the PCM, which polls this descriptor.
    if (plugin->fd >= 0)
        ::close (plugin->fd);
}

bool QVXStalledAlsaPcm::isOpen() const noexcept
{
    return plugin->open;
}

long QVXStalledAlsaPcm::write (const float* frames, int numFrames)
{
    return snd_pcm_writei (plugin->io.pcm, frames, static_cast<snd_pcm_uframes_t> (numFrames));
}

void QVXStalledAlsaPcm::drain()
{
    // Set before the wake-up, so the woken thread finds room when it asks for the position.
    plugin->draining = true;
    ::eventfd_write (plugin->fd, 1);
}
