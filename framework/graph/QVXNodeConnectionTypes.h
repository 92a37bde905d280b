#pragma once

#include <vector>

/** Which side of a node a connection notice concerns. */
enum class QVXInputOutput
{
    input = 0,
    output = 1
};

/** Whether a connection was made or removed. */
enum class QVXAddOrRemove
{
    add = 0,
    remove = 1
};

/** The host transport as a node is told of it. */
enum class QVXPlaybackState
{
    stopped = 0,
    playing = 1
};

/** One end of a connection as a node records it. */
struct QVXNodeAndChannel
{
    int nodeId = 0;
    int channel = 0;

    bool operator== (const QVXNodeAndChannel& other) const noexcept
    {
        return nodeId == other.nodeId && channel == other.channel;
    }
    bool operator!= (const QVXNodeAndChannel& other) const noexcept { return ! operator== (other); }
};

/** A node's record of one of its channels: the other ends of its connections, in the order they were
    made (the sources for an input channel, the destinations for an output channel). */
struct QVXChannelDetails
{
    bool connected = false;
    std::vector<QVXNodeAndChannel> otherEnds;
};
