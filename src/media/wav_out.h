// The player's own wave output: a software mixer that sums any number of voices (one per playing
// sound, reading decoded PCM) into blocks of 44100 Hz, 16-bit stereo and writes them to the wave
// device from its own thread. The block length, and so the latency, is DelayTime.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "media/wave_device.h"
#include "media/wave_file.h"

namespace vobe {

class TStream;
class TMMTimer;
class TWavOut;

// dst[i] := dst[i] + src[i], kept within -32768..32767. The reference is the scalar loop; the fast
// path (packed saturating adds) gives the same samples.
void AddSaturatedRef(int16_t* dst, const int16_t* src, size_t count);
void AddSaturated(int16_t* dst, const int16_t* src, size_t count);

// One voice. Every operation takes the output's lock.
class TWavBuffer {
public:
    ~TWavBuffer();
    TWavBuffer(const TWavBuffer&) = delete;
    TWavBuffer& operator=(const TWavBuffer&) = delete;

    void Play();
    void Pause();
    void SetReadPosition(int32_t bytes);
    int32_t GetReadPosition();
    void SetGain(int32_t gain); // 0..256, 256 = unchanged
    int32_t GetGain();
    void SetLoop(bool loop);
    bool GetLoop();
    bool Started();
    bool Paused();
    bool Ended();
    // The voice has ended and its last block has been heard (or the device is closed).
    bool Finished();
    // The byte offset in the source that is being heard now.
    int32_t Position();
    const TWaveFormat& Format() const { return format_; }

private:
    friend class TWavOut;
    TWavBuffer(TWavOut& output, const TWaveFormat& format, TStream* source);
    // Reads up to `amount` bytes from the read position into raw_, wrapping when looping.
    int32_t ReadSource(int32_t amount);
    bool MixInto(int16_t* dest);

    TWavOut& output_;
    TWaveFormat format_;
    TStream* source_;              // not owned
    std::vector<uint8_t> raw_;     // the source bytes of one block
    std::vector<int16_t> samples_; // the same converted to the output format
    bool ended_ = false;
    bool stalled_ = false; // the source gave nothing before its end
    uint32_t lastMixTime_ = 0;
    int32_t readPosition_ = 0;
    int32_t gain_ = 256;
    bool started_ = false;
    bool paused_ = false;
    bool loop_ = false;
};

class TWavOut {
public:
    // The block length is DelayTime as it is now. Without a device the player's one block queue
    // (OwnWaveQueue) is used.
    explicit TWavOut(TWaveDevice* device = nullptr);
    ~TWavOut();
    TWavOut(const TWavOut&) = delete;
    TWavOut& operator=(const TWavOut&) = delete;

    // False when open already or when the device cannot be opened.
    bool Open();
    // Stops the thread, frees every voice and waits for the device to give back every block.
    void Close();
    bool IsOpen();

    TWavBuffer* AddVoice(const TWaveFormat& format, TStream* source);
    void RemoveVoice(TWavBuffer* voice);

    int32_t Delay() const { return delay_; }
    int32_t ChunkSize() const { return chunkSize_; }
    // Blocks handed to the device and not yet given back.
    size_t QueuedBlocks();
    int32_t WrittenCount();

    // One step of the mixing thread: releases the blocks the device has done with and, while at most
    // one is queued and a voice is active, mixes and writes another (twice at most).
    void Pump();
    // Fills the block of ChunkSize bytes with the sum of all voices; false when no voice mixed.
    bool MixChunk(int16_t* dest);

    std::recursive_mutex& Lock() { return lock_; }

private:
    friend class TWavBuffer;
    struct TMemData;
    struct TWavPrimary;
    void ReleaseDone();
    TMemData* TakeMem(TWavPrimary* user);

    TWaveDevice* device_;
    const int32_t delay_;
    const int32_t chunkSize_;
    std::recursive_mutex lock_;
    bool open_ = false;
    std::vector<std::unique_ptr<TWavBuffer>> voices_;
    std::vector<TWavBuffer*> active_;
    std::vector<std::unique_ptr<TWavPrimary>> blocks_;
    std::vector<std::unique_ptr<TMemData>> pool_;
    int32_t writtenCount_ = 0;
    std::unique_ptr<TMMTimer> thread_;
};

// The block queue that the audio output plays the own wave output from.
TWaveBlockQueue& OwnWaveQueue();

} // namespace vobe
