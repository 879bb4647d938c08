// Shared pieces of the media tests: PCM sources made at test time, a recording wave device, and a
// fixture that runs on the virtual clock.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "archive/stream.h"
#include "media/wave_device.h"
#include "platform/globals.h"
#include "platform/timer.h"

namespace vobe::test {

// Little-endian PCM bytes of the given 16-bit samples.
inline std::vector<uint8_t> Pcm16(const std::vector<int16_t>& samples) {
    std::vector<uint8_t> b(samples.size() * 2);
    std::memcpy(b.data(), samples.data(), b.size());
    return b;
}

// A memory stream holding bytes (the decoded source of a voice).
inline std::unique_ptr<TMemoryStream> PcmStream(const std::vector<uint8_t>& bytes) {
    auto s = std::make_unique<TMemoryStream>();
    s->Write(bytes.data(), static_cast<int64_t>(bytes.size()));
    s->SetPosition(0);
    return s;
}

// Keeps a copy of every block written; blocks come back done only when the test says so.
class TRecordingWaveDevice : public TWaveDevice {
public:
    bool Open() override {
        open = opens++ < allowOpens;
        return open;
    }
    void Close() override { open = false; }
    bool Write(TWaveHeader& block) override {
        written.emplace_back(block.Data, block.Data + block.BufferLength / 2);
        queued.push_back(&block);
        return true;
    }
    void Reset() override {
        for (TWaveHeader* b : queued) b->Flags.fetch_or(WHDR_DONE);
        queued.clear();
    }
    // The device has played the oldest queued block.
    void Done() {
        queued.front()->Flags.fetch_or(WHDR_DONE);
        queued.erase(queued.begin());
    }

    std::vector<std::vector<int16_t>> written;
    std::vector<TWaveHeader*> queued;
    bool open = false;
    int opens = 0;
    int allowOpens = 1000;
};

// Runs the test on the virtual clock at a known start and with DelayTime 100 (blocks of 4410 frames).
class VirtualClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedDelay_ = DelayTime;
        DelayTime = 100;
        SetVirtualClock(true, 100000);
    }
    void TearDown() override {
        SetVirtualClock(false);
        DelayTime = savedDelay_;
    }
    static void Advance(uint32_t ms) { AdvanceVirtualClock(ms); }

private:
    int32_t savedDelay_ = 500;
};

} // namespace vobe::test
