#include "media/midi_item.h"

#include <algorithm>

#include "archive/file_manager.h"
#include "archive/stream.h"
#include "media/sound_source.h"
#include "platform/audio_output.h"
#include "platform/cp932.h"

namespace vobe {

namespace {

// The MIDI master volume at full level, sent before every start.
const uint8_t kMasterVolumeFull[8] = {0xF0, 0x7F, 0x7F, 0x04, 0x01, 0x00, 0x7F, 0xF7};

} // namespace

// ---- the item ------------------------------------------------------------------------------------

TMidiItem::TMidiItem(TMidiManager& manager, const std::string& name) : FManager(manager), FName(name) {}

TMidiItem::~TMidiItem() {
    if (!IsCurrent()) return;
    TMidiPlayV& seq = FManager.Sequencer();
    if (seq.IsRunning()) seq.Stop();
    seq.ClosePort();
    FManager.FCurrent = nullptr;
}

bool TMidiItem::IsCurrent() const {
    return FManager.FCurrent == this;
}

std::vector<uint8_t> TMidiItem::ReadFile() const {
    TMemoryStream s;
    if (IsFullPath(FName))
        s.LoadFromFile(FName);
    else if (FileManager)
        FileManager->LoadToStream(s, FName);
    return s.Bytes();
}

void TMidiItem::Load() {
    const std::vector<uint8_t> data = ReadFile();
    TMidiPlayV& seq = FManager.Sequencer();
    if (seq.IsRunning()) seq.Stop();
    // An empty file loads as an empty song: the item then plays nothing and ends at once, instead of
    // playing on whatever song the sequencer held before.
    FManager.FCurrent = this;
    seq.Load(data.data(), data.size());
    FLength = seq.Length();
}

void TMidiItem::Play() {
    if (!FManager.Enabled()) {
        ResumeMark = true;
    } else {
        TMidiPlayV& seq = FManager.Sequencer();
        if (!IsCurrent()) Load();
        if (!seq.PortOpened()) seq.OpenPort(FManager.FSelected - 1);
        seq.SendLong(kMasterVolumeFull, sizeof kMasterVolumeFull);
        FManager.FCurrent = this;
        seq.PlayFrom(0, FResumePosition, -1);
        SetVolume(GetVolume());
        FEndReported = false;
    }
    FPaused = false;
}

void TMidiItem::Pause() {
    if (IsCurrent()) {
        TMidiPlayV& seq = FManager.Sequencer();
        FResumePosition = seq.Position();
        seq.Stop();
    }
    FPaused = true;
}

bool TMidiItem::IsPlaying() {
    return IsCurrent() && FManager.Sequencer().IsRunning();
}

// Reported once per end, as the media-player items do: the sound component posts its play-end
// event every time it is told.
bool TMidiItem::IsEnd() {
    if (!PeekEnd()) return false;
    FEndReported = true;
    return true;
}

bool TMidiItem::PeekEnd() {
    return !FEndReported && IsCurrent() && FManager.Sequencer().AtEnd();
}

int32_t TMidiItem::GetPosition() {
    return IsCurrent() ? FManager.Sequencer().Position() : 0;
}

void TMidiItem::SetPosition(int32_t ms) {
    ms = std::max(ms, 0);
    FEndReported = false;
    if (IsCurrent() && !FPaused)
        FManager.Sequencer().PlayFrom(0, ms, -1);
    else
        FResumePosition = ms;
}

bool TMidiItem::GetAutoRepeat() {
    return IsCurrent() && FManager.Sequencer().GetLoop();
}

void TMidiItem::SetAutoRepeat(bool on) {
    if (IsCurrent()) FManager.Sequencer().SetLoop(on);
}

void TMidiItem::SetVolume(int32_t volume) {
    FVolume = volume;
    // The song's own channel volumes are sent scaled: 0 gives 100 %, -5000 gives 50 %.
    if (IsCurrent()) FManager.Sequencer().SetControllerScale(7, volume / 100 + 100);
}

int32_t TMidiItem::GetLength() {
    if (FLength == 0) {
        const std::vector<uint8_t> data = ReadFile();
        TMidiV song;
        song.LoadFromMemory(data.data(), data.size());
        FLength = song.SongLength;
    }
    return FLength;
}

// ---- the manager ---------------------------------------------------------------------------------

TMidiManager::TMidiManager(TMidiPlayV::TPortOpener opener, std::vector<std::string> devices)
    : FSequencer(std::make_unique<TMidiPlayV>(opener)) {
    FPorts.push_back(SJ("MIDIマッパー"));
    if (!opener) devices = MidiOutDeviceNames();
    FPorts.insert(FPorts.end(), devices.begin(), devices.end());
    if (ParamCollection) ParamCollection->Sources.Media = this;
    // The synthesiser is heard through the player's one output.
    if (!opener && AudioOut) {
        FOutput = AudioOut;
        FOutput->AddSource(&MidiSynthSource());
    }
}

TMidiManager::~TMidiManager() {
    Clear(); // the items leave the sequencer before it goes
    FSequencer.reset();
    if (FOutput && FOutput == AudioOut) FOutput->RemoveSource(&MidiSynthSource());
    if (ParamCollection && ParamCollection->Sources.Media == this) ParamCollection->Sources.Media = nullptr;
}

TDMediaItem* TMidiManager::Add(const std::string& name) {
    return Append(std::make_unique<TMidiItem>(*this, name));
}

std::string TMidiManager::PortName(int32_t i) const {
    if (i < 0 || i >= PortCount()) return SJ("MIDIマッパー");
    return FPorts[static_cast<size_t>(i)];
}

void TMidiManager::SelectPort(int32_t i) {
    FSelected = std::clamp(i, 0, PortCount() - 1);
    TMidiPlayV& seq = *FSequencer;
    if (!seq.IsRunning()) {
        // A port left open by a stopped song would otherwise serve the next start too.
        seq.ClosePort();
        return;
    }
    const int32_t at = seq.Position();
    seq.Stop();
    seq.ClosePort();
    seq.OpenPort(FSelected - 1);
    seq.PlayFrom(0, at, -1);
}

void TMidiManager::SelectPortByName(const std::string& name) {
    const auto it = std::find(FPorts.begin(), FPorts.end(), name);
    SelectPort(it == FPorts.end() ? 0 : static_cast<int32_t>(it - FPorts.begin()));
}

} // namespace vobe
