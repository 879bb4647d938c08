// The sound items: Windows Media audio, Ogg and wave played through the audio output (the media
// library's role), and CD audio. Their managers are created by MediaInit.
#pragma once

#include <functional>
#include <memory>

#include "media/media_item.h"
#include "media/sound_player.h"

namespace vobe {

class TStream;

// An item played by the output: the end is reported once per end (a latch cleared by SetPosition and
// by a new start), Play waits for the manager while it is disabled.
class TLibSoundItem : public TDMediaItem {
public:
    TLibSoundItem(TMediaManager& manager, std::unique_ptr<TPcmSource> pcm);
    bool GetAutoRepeat() override { return FPlayer.GetAutoRepeat(); }
    void SetAutoRepeat(bool on) override { FPlayer.SetAutoRepeat(on); }
    int32_t GetPan() override { return FPlayer.GetPan(); }
    int32_t GetVolume() override { return FPlayer.GetVolume(); }
    void SetPan(int32_t pan) override { FPlayer.SetPan(pan); }
    void SetVolume(int32_t v) override { FPlayer.SetVolume(v); }
    int32_t GetPosition() override { return FPlayer.GetPosition(); }
    void SetPosition(int32_t ms) override;
    int32_t GetLength() override { return FPlayer.GetLength(); }
    bool IsEnd() override;
    bool PeekEnd() override { return !FEndReported && FPlayer.IsEnd(); }
    bool IsPlaying() override { return FPlayer.IsPlaying(); }
    bool IsPaused() override { return FPlayer.IsPaused(); }
    void Play() override;
    void Pause() override { FPlayer.Pause(); }

protected:
    TMediaManager& FManager;
    TSoundPlayer FPlayer;
    bool FEndReported = false;
};

// Windows Media audio: the whole file is read into memory first.
class TWmpItem : public TLibSoundItem {
public:
    TWmpItem(TMediaManager& manager, const std::string& name);
};

class TWmpManager : public TMediaManager {
public:
    TDMediaItem* Add(const std::string& name) override;
};

// Ogg or wave through the output (while DirectSound is in use).
class TOggItem : public TLibSoundItem {
public:
    TOggItem(TMediaManager& manager, const std::string& name);
    bool IsPlaying() override { return FPlayer.IsPlaying() && !FPlayer.IsPaused(); }
};

class TOggManager;
// What the player's own audio (its MIDI sequencer and wave output) adds to the media managers. The
// default adds nothing: no MIDI manager, and Ogg and wave play through the output as with DirectSound.
class IOwnAudio {
public:
    virtual ~IOwnAudio() = default;
    virtual std::unique_ptr<TMediaManager> CreateMidiManager() { return nullptr; }
    // The item of an Ogg or wave file when DirectSound is off; null plays it as with DirectSound.
    virtual std::unique_ptr<TDMediaItem> CreateWaveOutItem(TOggManager&, const std::string&) {
        return nullptr;
    }
};
// The one the player context set, else the default.
IOwnAudio& OwnAudio();
// Null goes back to the default.
void SetOwnAudio(IOwnAudio* audio);

class TOggManager : public TMediaManager {
public:
    TDMediaItem* Add(const std::string& name) override;
};

// An audio-CD track "CD_n". This platform offers no CD audio device: the track plays nothing and
// reports its end once it was started, so that games waiting for it go on.
class TCddaItem : public TDMediaItem {
public:
    TCddaItem(TMediaManager& manager, const std::string& name);
    bool GetAutoRepeat() override { return FRepeat; }
    void SetAutoRepeat(bool on) override { FRepeat = on; }
    int32_t GetVolume() override { return FVolume; }
    void SetVolume(int32_t v) override { FVolume = v; }
    void SetPosition(int32_t ms) override { FResume = std::max(0, ms / 1000); }
    bool IsEnd() override { return FStarted && !FPaused && !FRepeat; }
    bool PeekEnd() override { return IsEnd(); }
    bool IsPaused() override { return FPaused; }
    void Play() override;
    void Pause() override { FPaused = true; }

    std::string Name;
    int32_t Track = -1;

private:
    TMediaManager& FManager;
    int32_t FResume = 0, FVolume = 0;
    bool FPaused = false, FRepeat = false, FStarted = false;
};

class TCddaManager : public TMediaManager {
public:
    TDMediaItem* Add(const std::string& name) override;
};

// Decoded PCM of an Ogg or wave file for the player's own wave output: 16-bit samples at the file's
// own rate and channel count.
class TOggStream {
public:
    // Raises "サウンドデータが不正です" when the source holds no decodable sound.
    TOggStream(std::unique_ptr<TStream> source);
    ~TOggStream();
    // WAVEFORMATEX fields of the data.
    uint16_t Channels() const { return FChannels; }
    uint32_t SamplesPerSec() const { return FRate; }
    uint16_t BitsPerSample() const { return 16; }
    uint16_t BlockAlign() const { return static_cast<uint16_t>(FChannels * 2); }
    // Bytes read (0 at the end or for count <= 0).
    int64_t Read(void* buffer, int64_t count);
    // Byte position, clamped to the data; the new position.
    int64_t Seek(int64_t offset, int origin);
    int64_t GetSize() const;
    int32_t GetLength() const; // ms

private:
    std::unique_ptr<TPcmSource> FPcm;
    uint16_t FChannels = 2;
    uint32_t FRate = 44100;
    int64_t FPos = 0; // bytes
    std::vector<float> FBuffer;
};

} // namespace vobe
