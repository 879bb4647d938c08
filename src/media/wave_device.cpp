/*
 * An in-memory wave device. Write queues pointers to the callers' blocks, Render copies their
 * samples out in order and marks each block done once it is used up, and Reset marks every block
 * done and empties the queue. The blocks are not copied, so a writer must keep each block's memory
 * until WHDR_DONE is set on it.
 */
#include "media/wave_device.h"

#include <algorithm>
#include <cstring>

namespace vobe {

bool TWaveBlockQueue::Open() {
    std::lock_guard g(lock_);
    open_ = true;
    return true;
}

void TWaveBlockQueue::Close() {
    Reset();
    std::lock_guard g(lock_);
    open_ = false;
}

bool TWaveBlockQueue::Write(TWaveHeader& block) {
    std::lock_guard g(lock_);
    // Refused when the device is closed, when there is no data, or when the block is shorter than
    // one stereo frame of 4 bytes.
    if (!open_ || !block.Data || block.BufferLength < 4) return false;
    // Clearing DONE makes a reused header read as pending until it has played.
    block.Flags.fetch_and(~WHDR_DONE);
    blocks_.push_back(&block);
    return true;
}

void TWaveBlockQueue::Reset() {
    std::lock_guard g(lock_);
    for (TWaveHeader* b : blocks_) b->Flags.fetch_or(WHDR_DONE);
    blocks_.clear();
    offset_ = 0;
}

void TWaveBlockQueue::Render(int16_t* dst, size_t frames) {
    std::lock_guard g(lock_);
    size_t want = frames * 2;
    while (want > 0 && !blocks_.empty()) {
        TWaveHeader* b = blocks_.front();
        // total counts samples of whole frames only: 35282 bytes give 8820 frames, which is 17640
        // samples.
        const size_t total = b->BufferLength / 4 * 2;
        const size_t n = std::min(want, total - offset_);
        std::memcpy(dst, b->Data + offset_, n * sizeof(int16_t));
        dst += n;
        want -= n;
        offset_ += n;
        if (offset_ >= total) {
            blocks_.pop_front();
            offset_ = 0;
            b->Flags.fetch_or(WHDR_DONE);
        }
    }
    // Whatever the queue could not fill is silence.
    std::fill(dst, dst + want, int16_t{0});
}

size_t TWaveBlockQueue::QueuedFrames() {
    std::lock_guard g(lock_);
    size_t n = 0;
    for (TWaveHeader* b : blocks_) n += b->BufferLength / 4;
    // offset_ counts samples, so halving it gives the frames already taken from the front block.
    return n - offset_ / 2;
}

} // namespace vobe
