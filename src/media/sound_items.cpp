/*
 * Builds the sound items and their managers. Windows Media files, and Ogg or wave files played as
 * with DirectSound, are decoded by OpenSound into a TPcmSource that a TSoundPlayer mixes into
 * AudioOut; a failed decode gives a null source and a silent item. When DirectSound is off,
 * TOggManager first asks the installed IOwnAudio for a wave-output item. CD items only parse a
 * track number and report their end. TOggStream turns decoded float samples into little-endian
 * 16-bit bytes for the own wave output.
 */
#include "media/sound_items.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "archive/file_manager.h"
#include "archive/stream.h"
#include "core/error.h"
#include "media/sound_source.h"
#include "platform/cp932.h"
#include "platform/globals.h"

namespace vobe {

namespace {
IOwnAudio gNoOwnAudio;
// Never null: SetOwnAudio falls back to the default instance.
IOwnAudio* gOwnAudio = &gNoOwnAudio;
} // namespace

IOwnAudio& OwnAudio() {
    return *gOwnAudio;
}

void SetOwnAudio(IOwnAudio* audio) {
    gOwnAudio = audio ? audio : &gNoOwnAudio;
}

namespace {

// The output's sound of a stream; a source that cannot be decoded gives a silent item (and a trace
// line) instead of an error.
std::unique_ptr<TPcmSource> PlayableSound(std::unique_ptr<TStream> stream, const std::string& name) {
    std::string error;
    // Decoded at the output's rate AudioRate.
    std::unique_ptr<TPcmSource> pcm = OpenSound(std::move(stream), AudioRate, error);
    // The null result is still returned: TSoundPlayer::Render ends a player without a source on
    // its first call, so the item reports its end.
    if (!pcm) TraceMediaError(name, error);
    return pcm;
}

} // namespace

// ---- TLibSoundItem -----------------------------------------------------------------------------------

TLibSoundItem::TLibSoundItem(TMediaManager& manager, std::unique_ptr<TPcmSource> pcm)
    : FManager(manager), FPlayer(std::move(pcm)) {}

void TLibSoundItem::SetPosition(int32_t ms) {
    // Negative times clamp to 0. Clearing the latch lets a seek after the end produce a new end.
    FPlayer.SetPosition(std::max(ms, 0));
    FEndReported = false;
}

bool TLibSoundItem::IsEnd() {
    // True only on the first poll after the player has ended.
    if (FEndReported || !FPlayer.IsEnd()) return false;
    FEndReported = true;
    return true;
}

void TLibSoundItem::Play() {
    if (!FManager.Enabled()) {
        // While the manager is disabled, Play only sets ResumeMark and leaves the player
        // untouched.
        ResumeMark = true;
        return;
    }
    if (FPlayer.IsEnd()) FEndReported = false; // a replay after the end can end again
    FPlayer.Play();
}

// ---- Windows Media audio -----------------------------------------------------------------------------

namespace {
std::unique_ptr<TPcmSource> LoadedSound(const std::string& name) {
    auto data = std::make_unique<TMemoryStream>();
    // Raised when no file manager exists.
    if (!FileManager) throw EVobeError(SJ("ファイルがありません"));
    FileManager->LoadToStream(*data, name);
    // Rewound after loading so decoding starts from the first byte.
    data->Seek(0, soBeginning);
    return PlayableSound(std::move(data), name);
}
} // namespace

TWmpItem::TWmpItem(TMediaManager& manager, const std::string& name)
    : TLibSoundItem(manager, LoadedSound(name)) {}

TDMediaItem* TWmpManager::Add(const std::string& name) {
    return Append(std::make_unique<TWmpItem>(*this, name));
}

// ---- Ogg and wave --------------------------------------------------------------------------------------

TOggItem::TOggItem(TMediaManager& manager, const std::string& name)
    : TLibSoundItem(manager, PlayableSound(OpenMediaStream(name), name)) {}

TDMediaItem* TOggManager::Add(const std::string& name) {
    // The default IOwnAudio returns null, which falls through to the DirectSound-style item.
    if (!UseDirectSound)
        if (std::unique_ptr<TDMediaItem> own = OwnAudio().CreateWaveOutItem(*this, name))
            return Append(std::move(own));
    return Append(std::make_unique<TOggItem>(*this, name));
}

// ---- CD audio ------------------------------------------------------------------------------------------

TCddaItem::TCddaItem(TMediaManager& manager, const std::string& name) : Name(name), FManager(manager) {
    // The track number follows "CD_"; -1 when it does not parse.
    const std::string digits = name.size() > 3 ? name.substr(3) : std::string();
    char* end = nullptr;
    // For example, "CD_12" gives 12; "CD_1a" leaves end at 'a', and "CD_" leaves the digits empty,
    // so both give -1. Negative numbers also give -1. The first three characters themselves are
    // not checked.
    const long n = digits.empty() ? -1 : std::strtol(digits.c_str(), &end, 10);
    Track =
        (!digits.empty() && end && *end == '\0' && n >= 0 && n <= INT32_MAX) ? static_cast<int32_t>(n) : -1;
}

void TCddaItem::Play() {
    if (!FManager.Enabled()) {
        ResumeMark = true;
    } else if (Track >= 0) {
        // Marked started only when enabled and the track parsed. IsEnd then reports the end at
        // once unless the item is paused or repeating.
        FStarted = true;
    }
    // Unpaused even when Play only set ResumeMark.
    FPaused = false;
}

TDMediaItem* TCddaManager::Add(const std::string& name) {
    return Append(std::make_unique<TCddaItem>(*this, name));
}

// ---- TOggStream ----------------------------------------------------------------------------------------

TOggStream::TOggStream(std::unique_ptr<TStream> source) {
    std::string error;
    FPcm = OpenSound(std::move(source), 0, error);
    // An undecodable source throws, so the item is never built.
    if (!FPcm) throw EVobeError(SJ("サウンドデータが不正です"));
    FChannels = static_cast<uint16_t>(FPcm->Channels());
    FRate = static_cast<uint32_t>(FPcm->Rate());
}

TOggStream::~TOggStream() = default;

int64_t TOggStream::Read(void* buffer, int64_t count) {
    const int64_t block = BlockAlign();
    const int64_t frames = count / block;
    // A count smaller than one block reads nothing: with stereo (block 4), a count of 3 gives 0
    // frames.
    if (count <= 0 || frames <= 0) return 0;
    int64_t done = 0;
    auto* out = static_cast<uint8_t*>(buffer);
    while (done < frames) {
        // Decoded in chunks of at most 4096 frames.
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(frames - done, 4096));
        FBuffer.resize(static_cast<size_t>(want) * FChannels);
        const int32_t got = FPcm->Read(FBuffer.data(), want);
        for (int32_t i = 0; i < got * FChannels; ++i) {
            // Each sample is rounded, clamped to the 16-bit range, and written low byte first. For
            // example, 40000.4 becomes 32767, and -1.6 becomes -2, written as FE FF.
            const float v = std::nearbyint(FBuffer[static_cast<size_t>(i)]);
            const int16_t s = static_cast<int16_t>(std::clamp(v, -32768.0f, 32767.0f));
            out[0] = static_cast<uint8_t>(s);
            out[1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
            out += 2;
        }
        done += got;
        // A short read means the source has ended.
        if (got < want) break;
    }
    // Advances by whole blocks only.
    FPos += done * block;
    return done * block;
}

int64_t TOggStream::Seek(int64_t offset, int origin) {
    // Origin 1 is relative to the current position and origin 2 to the end; any other origin is
    // absolute.
    int64_t target = offset;
    if (origin == 1) target += FPos;
    if (origin == 2) target += GetSize();
    const int64_t size = GetSize();
    target = std::max<int64_t>(target, 0);
    // A size of 0 leaves the upper bound open.
    if (size > 0) target = std::min(target, size);
    // Rounded down to a whole frame: with block 4, a target of 10 gives frame 2 and FPos 8. An
    // equal target or a failed seek keeps the old FPos.
    const int64_t frame = target / BlockAlign();
    if (target != FPos && FPcm->SeekFrame(frame)) FPos = frame * BlockAlign();
    return FPos;
}

int64_t TOggStream::GetSize() const {
    return FPcm->LengthFrames() * BlockAlign();
}

int32_t TOggStream::GetLength() const {
    // For example, 441000 frames at 44100 Hz give 10000 ms.
    return FRate == 0 ? 0 : static_cast<int32_t>(FPcm->LengthFrames() * 1000 / FRate);
}

} // namespace vobe
