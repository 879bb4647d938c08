// The output device of the player's own wave mixer: blocks of 44100 Hz, 16-bit stereo PCM are written
// to it in order and come back marked done once they have been heard.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

namespace vobe {

constexpr uint32_t WHDR_DONE = 1;
constexpr uint32_t WHDR_PREPARED = 2;

// One block handed to the device.
struct TWaveHeader {
    int16_t* Data = nullptr;
    uint32_t BufferLength = 0; // bytes
    std::atomic<uint32_t> Flags{0};
};

class TWaveDevice {
public:
    virtual ~TWaveDevice() = default;
    virtual bool Open() = 0;
    virtual void Close() = 0;
    // Queues the block; false when the device refuses it (it is then not queued).
    virtual bool Write(TWaveHeader& block) = 0;
    // Gives every queued block back done at once.
    virtual void Reset() = 0;
};

// The device that the audio output reads from: the queued blocks, sample for sample, and silence
// where none is queued. Render may run on the output's own thread.
class TWaveBlockQueue : public TWaveDevice {
public:
    bool Open() override;
    void Close() override;
    bool Write(TWaveHeader& block) override;
    void Reset() override;

    // Takes the next `frames` stereo frames into dst (left, right interleaved), marking each block
    // done when its last sample has been taken.
    void Render(int16_t* dst, size_t frames);
    size_t QueuedFrames();

private:
    std::mutex lock_;
    std::deque<TWaveHeader*> blocks_;
    size_t offset_ = 0; // samples of the front block already taken
    bool open_ = false;
};

} // namespace vobe
