// Ogg and wave sounds on the player's own wave output (DirectSound off): the media layer decodes the
// file to PCM and one voice of the wave mixer plays it.
#pragma once

#include <memory>
#include <string>

#include "media/media_item.h"
#include "media/wav_out.h"

namespace vobe {

class TOggStream;
class TStream;

class TOggWaveItem : public TDMediaItem {
public:
    // Raises "サウンドデータが不正です" when the file holds no decodable sound.
    TOggWaveItem(TWavOut& output, const std::string& name);
    ~TOggWaveItem() override;

    bool GetAutoRepeat() override;
    void SetAutoRepeat(bool on) override;
    int32_t GetVolume() override { return FVolume; }
    void SetVolume(int32_t volume) override;
    int32_t GetPosition() override;
    void SetPosition(int32_t ms) override;
    int32_t GetLength() override;
    bool IsEnd() override;
    bool PeekEnd() override;
    bool IsPlaying() override;
    bool IsPaused() override { return FPaused; }
    void Play() override;
    void Pause() override;

    TWavBuffer* Voice() const { return FVoice; }

private:
    TWavOut& FOutput;
    std::unique_ptr<TOggStream> FDecoder;
    std::unique_ptr<TStream> FSource; // the decoder as the voice reads it
    TWavBuffer* FVoice = nullptr;
    bool FPaused = false;
    int32_t FVolume = 0;
    bool FEndReported = false;
};

// The one wave output of the Ogg manager: opened with its first item, closed at the end of media.
TWavOut& OwnWavOut();
void CloseOwnWavOut();

} // namespace vobe
