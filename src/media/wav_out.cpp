/*
 * A software mixer for the player's own wave output. AddVoice makes voices (TWavBuffer) that the
 * output owns; Play puts a voice into active_ and Pause takes it out. A TMMTimer calls Pump every
 * quarter of the block delay. Pump releases the blocks the device has marked done and, while fewer
 * than two are queued, mixes a new block and writes it to the device. MixChunk calls each voice's
 * MixInto, which reads raw bytes, converts them to 44100 Hz 16-bit stereo, applies the gain and
 * adds with saturation. One recursive mutex guards all of this state and is taken again by the
 * voices and by MixChunk.
 */
#include "media/wav_out.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "archive/stream.h"
#include "media/mm_timer.h"
#include "platform/globals.h"
#include "platform/timer.h"

namespace vobe {

// ---- saturating sum ------------------------------------------------------------------------------

void AddSaturatedRef(int16_t* dst, const int16_t* src, size_t count) {
    // Each sum is widened to 32 bits before clamping, so 30000 + 10000 = 40000 is stored as 32767.
    for (size_t i = 0; i < count; ++i)
        dst[i] = static_cast<int16_t>(std::clamp(int32_t{dst[i]} + int32_t{src[i]}, -32768, 32767));
}

void AddSaturated(int16_t* dst, const int16_t* src, size_t count) {
    size_t i = 0;
#if defined(__SSE2__)
    // Eight samples per 128-bit load; _mm_adds_epi16 saturates just like the scalar loop, and the
    // remaining count mod 8 samples go to that loop.
    for (; i + 8 <= count; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_adds_epi16(a, b));
    }
#endif
    AddSaturatedRef(dst + i, src + i, count - i);
}

TWaveBlockQueue& OwnWaveQueue() {
    // A function-local static, created on first use and shared by every TWavOut built without a
    // device.
    static TWaveBlockQueue queue;
    return queue;
}

// ---- blocks and their memory ---------------------------------------------------------------------

// One reusable sample block; User is the queued block that holds it (none when free).
struct TWavOut::TMemData {
    std::vector<int16_t> Samples;
    TWavPrimary* User = nullptr;
};

// One block handed to the device.
struct TWavOut::TWavPrimary {
    TWaveHeader Header;
    TMemData* Mem = nullptr;
    // Set once the block has been mixed, just before it is offered to the device.
    bool Written = false;
};

// ---- the voice -----------------------------------------------------------------------------------

TWavBuffer::TWavBuffer(TWavOut& output, const TWaveFormat& format, TStream* source)
    : output_(output), format_(format), source_(source), raw_(static_cast<size_t>(output.ChunkSize())),
      samples_(static_cast<size_t>(output.ChunkSize()) / 2) {}

TWavBuffer::~TWavBuffer() = default;

void TWavBuffer::Play() {
    std::lock_guard g(output_.lock_);
    // Every voice operation that changes playing state does nothing while the output is closed.
    if (!output_.open_) return;
    started_ = true;
    paused_ = false;
    ended_ = false;
    stalled_ = false;
    auto& a = output_.active_;
    // A voice is listed in active_ only once, however often Play is called. Play does not reset
    // readPosition_, so it resumes where reading stopped.
    if (std::find(a.begin(), a.end(), this) == a.end()) a.push_back(this);
}

void TWavBuffer::Pause() {
    std::lock_guard g(output_.lock_);
    if (!output_.open_) return;
    paused_ = true;
    auto& a = output_.active_;
    // Pausing only removes the voice from active_; the read position is kept, and MixInto also
    // checks paused_.
    a.erase(std::remove(a.begin(), a.end(), this), a.end());
}

void TWavBuffer::SetReadPosition(int32_t bytes) {
    std::lock_guard g(output_.lock_);
    // Setting the position does not clear ended_; only Play does that.
    readPosition_ = bytes;
}

int32_t TWavBuffer::GetReadPosition() {
    std::lock_guard g(output_.lock_);
    return readPosition_;
}

void TWavBuffer::SetGain(int32_t gain) {
    std::lock_guard g(output_.lock_);
    // Out-of-range gains are clamped: 300 becomes 256 and -5 becomes 0.
    gain_ = std::clamp(gain, 0, 256);
}

int32_t TWavBuffer::GetGain() {
    std::lock_guard g(output_.lock_);
    return gain_;
}

void TWavBuffer::SetLoop(bool loop) {
    std::lock_guard g(output_.lock_);
    loop_ = loop;
}

bool TWavBuffer::GetLoop() {
    std::lock_guard g(output_.lock_);
    return loop_;
}

bool TWavBuffer::Started() {
    std::lock_guard g(output_.lock_);
    return started_;
}

bool TWavBuffer::Paused() {
    std::lock_guard g(output_.lock_);
    return paused_;
}

bool TWavBuffer::Ended() {
    std::lock_guard g(output_.lock_);
    return ended_;
}

bool TWavBuffer::Finished() {
    std::lock_guard g(output_.lock_);
    if (!output_.open_) return true;
    if (!ended_) return false;
    // The voice counts as finished only twice the delay plus 10 ms after its last mix, so the
    // blocks already queued have played. With a delay of 200 that is 410 ms. The unsigned
    // subtraction stays right across a TimeGetTime wrap.
    return TimeGetTime() - lastMixTime_ > static_cast<uint32_t>(output_.delay_ * 2 + 10);
}

int32_t TWavBuffer::Position() {
    std::lock_guard g(output_.lock_);
    const int32_t elapsed = std::max(static_cast<int32_t>(TimeGetTime() - lastMixTime_), 0);
    // Once more than twice the delay has passed since the last mix, everything read has been
    // heard, so the read position is the answer.
    if (output_.delay_ * 2 < elapsed) return readPosition_;
    const double perMs = double(format_.BitsPerSample) * format_.Channels * format_.SamplesPerSec;
    // perMs is in bits per second, so multiplying by milliseconds and dividing by 8000 gives
    // bytes. For 16-bit stereo at 44100 Hz it is 1411200; a delay of 200 gives 35280 queued bytes,
    // and 50 ms elapsed gives 8820 heard, so the result is readPosition_ - 35280 + 8820, clamped
    // to 0..size.
    const int64_t queued = static_cast<int64_t>(std::nearbyint(perMs * output_.delay_ / 8000.0));
    const int64_t heard = static_cast<int64_t>(std::nearbyint(perMs * elapsed / 8000.0));
    const int64_t size = source_ ? source_->GetSize() : 0;
    return static_cast<int32_t>(std::clamp<int64_t>(int64_t{readPosition_} - queued + heard, 0, size));
}

int32_t TWavBuffer::ReadSource(int32_t amount) {
    const int64_t size = source_->GetSize();
    // Reading always starts from readPosition_, so a SetReadPosition takes effect at the next mix.
    int64_t pos = source_->Seek(readPosition_, soBeginning);
    int32_t got = 0;
    while (got < amount) {
        if (pos >= size) {
            // A non-looping voice stops short at the end; a looping one rewinds and keeps filling
            // the same block.
            if (!loop_) break;
            pos = source_->Seek(0, soBeginning);
        }
        const int64_t n = source_->Read(raw_.data() + got, amount - got);
        if (n <= 0) {
            // A decoder that gives nothing before its end would keep this loop going: the voice is
            // taken as ended where it stands.
            stalled_ = true;
            break;
        }
        got += static_cast<int32_t>(n);
        pos += n;
    }
    // The next read starts at the stream's own position, clamped to the int32 range.
    readPosition_ = static_cast<int32_t>(std::clamp<int64_t>(source_->GetPosition(), 0, INT32_MAX));
    return got;
}

bool TWavBuffer::MixInto(int16_t* dest) {
    // A voice that was never started is not heard either.
    if (!source_ || !started_ || ended_ || paused_ || !output_.open_) return false;
    // An empty or unsized source is skipped.
    if (source_->GetSize() <= 0) return false;
    const int ch = format_.Channels;
    const int bits = format_.BitsPerSample;
    const uint32_t rate = format_.SamplesPerSec;
    // Only 1 or 2 channels, 8 or 16 bits and 44100 or 22050 Hz can be mixed; any other format is
    // silent.
    if ((ch != 1 && ch != 2) || (bits != 8 && bits != 16) || (rate != 44100 && rate != 22050)) return false;
    // Each 22050 Hz frame is written twice to reach the output's 44100 Hz.
    const int repeat = rate == 22050 ? 2 : 1;
    const int frameBytes = ch * bits / 8;
    // The byte count is chosen so that the converted samples fill exactly one block. With
    // chunkSize_ 35280: 16-bit stereo at 44100 Hz gives 4/4 = 1, so 35280 bytes are read; 8-bit
    // mono at 22050 Hz gives 8/1 = 8, so 4410 bytes are read, which become 4410 frames, doubled to
    // 8820 stereo frames = 35280 bytes.
    const int32_t got = ReadSource(output_.chunkSize_ / (4 * repeat / frameBytes));

    const int32_t frames = got / frameBytes;
    int16_t* out = samples_.data();
    const uint8_t* in = raw_.data();
    for (int32_t f = 0; f < frames; ++f) {
        int16_t left, right;
        if (bits == 16) {
            // 16-bit samples are little-endian; a mono sample is copied to both sides.
            left = static_cast<int16_t>(in[0] | in[1] << 8);
            right = ch == 2 ? static_cast<int16_t>(in[2] | in[3] << 8) : left;
        } else {
            // 8-bit samples are unsigned and centred at 128: 0 becomes -32768, 128 becomes 0 and
            // 255 becomes 32512.
            left = static_cast<int16_t>((in[0] - 128) * 256);
            right = ch == 2 ? static_cast<int16_t>((in[1] - 128) * 256) : left;
        }
        in += frameBytes;
        for (int r = 0; r < repeat; ++r) {
            *out++ = left;
            *out++ = right;
        }
    }
    // After a short read, count is less than the block. The rest of dest keeps only the other
    // voices' samples, or the zeros from MixChunk.
    const size_t count = static_cast<size_t>(out - samples_.data());

    // A looping voice that read up to the very end of its source wraps at the next read; marking it
    // ended would leave it silent until its item noticed and restarted it.
    ended_ = stalled_ || (!loop_ && readPosition_ >= source_->GetSize());
    if (gain_ < 255)
        for (size_t i = 0; i < count; ++i) samples_[i] = static_cast<int16_t>((samples_[i] * gain_) >> 8);
    AddSaturated(dest, samples_.data(), count);
    // Position and Finished measure from this time.
    lastMixTime_ = TimeGetTime();
    return true;
}

// ---- the output ----------------------------------------------------------------------------------

namespace {
int32_t BlockDelay() {
    // DelayTime is rounded down to whole hundreds of milliseconds and kept within 100..500: 250
    // becomes 200, 0 becomes 100 and 900 becomes 500.
    return std::clamp(DelayTime / 100 * 100, 100, 500);
}
} // namespace

TWavOut::TWavOut(TWaveDevice* device)
    : device_(device ? device : &OwnWaveQueue()), delay_(BlockDelay()), chunkSize_(delay_ * 176400 / 1000) {}

TWavOut::~TWavOut() {
    Close();
}

bool TWavOut::IsOpen() {
    std::lock_guard g(lock_);
    return open_;
}

bool TWavOut::Open() {
    std::lock_guard g(lock_);
    // A second Open returns false without touching the device.
    if (open_) return false;
    if (!device_->Open()) return false;
    open_ = true;
    // Memory for four blocks is prepared up front; TakeMem adds more if it is ever needed.
    while (pool_.size() < 4) {
        pool_.push_back(std::make_unique<TMemData>());
        pool_.back()->Samples.resize(static_cast<size_t>(chunkSize_) / 2);
    }
    // The timer period is a quarter of the delay (50 ms for a delay of 200), so Pump runs several
    // times per block.
    thread_ = std::make_unique<TMMTimer>(delay_ / 4, [this] { Pump(); });
    thread_->SetEnabled(true);
    thread_->Start();
    return true;
}

void TWavOut::Close() {
    {
        std::lock_guard g(lock_);
        if (!open_) return;
        // Reset, done under the lock, marks every queued block done before the thread stops.
        device_->Reset();
    }
    // Outside the lock, so that a Pump in progress can finish.
    if (thread_) thread_->Terminate();
    thread_.reset();
    std::lock_guard g(lock_);
    active_.clear();
    // Clearing voices_ destroys every voice, so any pointer returned by AddVoice is dangling after
    // Close.
    voices_.clear();
    for (size_t i = blocks_.size(); i-- > 0;)
        if (!blocks_[i]->Written) {
            blocks_[i]->Mem->User = nullptr;
            blocks_.erase(blocks_.begin() + static_cast<ptrdiff_t>(i));
        }
    // The device gave every block back at Reset; a device that keeps one is not waited for forever.
    for (int tries = 0; !blocks_.empty() && tries < 50; ++tries) {
        ReleaseDone();
        if (!blocks_.empty()) SleepMs(10);
    }
    // Any block still held is dropped anyway, and its memory goes back to the pool.
    for (auto& b : blocks_) b->Mem->User = nullptr;
    blocks_.clear();
    device_->Close();
    open_ = false;
}

TWavBuffer* TWavOut::AddVoice(const TWaveFormat& format, TStream* source) {
    std::lock_guard g(lock_);
    // The constructor is private, so make_unique cannot reach it; new is used here instead, where
    // TWavOut is a friend.
    voices_.push_back(std::unique_ptr<TWavBuffer>(new TWavBuffer(*this, format, source)));
    return voices_.back().get();
}

void TWavOut::RemoveVoice(TWavBuffer* voice) {
    std::lock_guard g(lock_);
    active_.erase(std::remove(active_.begin(), active_.end(), voice), active_.end());
    // This destroys the voice; a pointer the output does not know changes nothing.
    voices_.erase(
        std::remove_if(voices_.begin(), voices_.end(), [voice](auto& v) { return v.get() == voice; }),
        voices_.end());
}

size_t TWavOut::QueuedBlocks() {
    std::lock_guard g(lock_);
    return blocks_.size();
}

int32_t TWavOut::WrittenCount() {
    std::lock_guard g(lock_);
    return writtenCount_;
}

void TWavOut::ReleaseDone() {
    // The loop walks backwards so that erasing an element leaves the indexes still to be visited
    // valid.
    for (size_t i = blocks_.size(); i-- > 0;) {
        // Flags is atomic because the device sets WHDR_DONE from its own rendering thread.
        if (!(blocks_[i]->Header.Flags.load() & WHDR_DONE)) continue;
        blocks_[i]->Mem->User = nullptr;
        blocks_.erase(blocks_.begin() + static_cast<ptrdiff_t>(i));
    }
}

// The first free memory is reused; otherwise the pool grows. It never shrinks while the output
// exists.
TWavOut::TMemData* TWavOut::TakeMem(TWavPrimary* user) {
    for (auto& m : pool_)
        if (!m->User) {
            m->User = user;
            return m.get();
        }
    pool_.push_back(std::make_unique<TMemData>());
    pool_.back()->Samples.resize(static_cast<size_t>(chunkSize_) / 2);
    pool_.back()->User = user;
    return pool_.back().get();
}

void TWavOut::Pump() {
    std::lock_guard g(lock_);
    ReleaseDone();
    for (int i = 0; i < 2; ++i) {
        // The loop stops when the output is closed, when two or more blocks are queued, or when no
        // voice is active, so at most two blocks wait at the device and one Pump can refill an
        // empty queue.
        if (!open_ || blocks_.size() > 1 || active_.empty()) break;
        auto block = std::make_unique<TWavPrimary>();
        block->Mem = TakeMem(block.get());
        block->Header.Data = block->Mem->Samples.data();
        block->Header.BufferLength = static_cast<uint32_t>(chunkSize_);
        block->Header.Flags = WHDR_PREPARED;
        // When no voice mixed, the memory is freed and the block is destroyed at the continue.
        if (!MixChunk(block->Header.Data)) {
            block->Mem->User = nullptr;
            continue;
        }
        block->Written = true;
        // writtenCount_ also counts blocks that the device then refuses.
        ++writtenCount_;
        // A block the device refuses would never come back done: it is not kept.
        if (!device_->Write(block->Header)) {
            block->Mem->User = nullptr;
            continue;
        }
        blocks_.push_back(std::move(block));
    }
}

bool TWavOut::MixChunk(int16_t* dest) {
    std::lock_guard g(lock_);
    // Pump already holds the recursive mutex, so taking it again here does not deadlock.
    // chunkSize_ / 2 is the number of samples in a block.
    std::fill(dest, dest + chunkSize_ / 2, int16_t{0});
    bool any = false;
    // any comes second so that every voice is mixed; written first, the || would skip the rest
    // after the first voice that mixed.
    for (auto& v : voices_) any = v->MixInto(dest) || any;
    return any;
}

} // namespace vobe
