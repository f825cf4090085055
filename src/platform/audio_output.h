#pragma once
// Where the kit's mixed music goes: the sound device, or a sink that renders on demand. An output
// pulls its frames from the module player and knows which frame is being heard.
#include <cstdint>

#include "platform/module_player.h"

namespace platform {

class AudioOutput {
public:
    virtual ~AudioOutput() = default;
    // Opens at the asked rate or the nearest the output takes; false when there is no output.
    virtual bool Open(int rate, int bufferFrames, ModulePlayer& player) = 0;
    virtual int Rate() const = 0;
    virtual void Start() = 0;  // frames begin to flow
    virtual void Stop() = 0;
    virtual void Close() = 0;
    // The frame being heard now, counted from the first frame of the stream.
    virtual std::uint64_t HeardFrame() = 0;
};

}  // namespace platform
