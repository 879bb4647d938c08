// MIDI music: the items of the MIDI manager, all played by its one sequencer (only the current item is
// loaded in it), and the manager's list of output ports, which @MidiPort and @MidiPorts read and set.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "media/media_item.h"
#include "media/midi_play.h"
#include "values/param_collection.h"

namespace vobe {

class TAudioOutput;
class TMidiManager;

class TMidiItem : public TDMediaItem {
public:
    TMidiItem(TMidiManager& manager, const std::string& name);
    ~TMidiItem() override;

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

    const std::string& Name() const { return FName; }

private:
    bool IsCurrent() const;
    // Reads the file; empty when it cannot be read.
    std::vector<uint8_t> ReadFile() const;
    void Load();

    TMidiManager& FManager;
    std::string FName;
    int32_t FResumePosition = 0;
    bool FPaused = false;
    int32_t FVolume = 0;
    int32_t FLength = 0; // 0: not known yet
    bool FEndReported = false;
};

class TMidiManager : public TMediaManager, public ISysMediaValues {
public:
    // Without an opener the platform's ports are used; the port list then names the platform's
    // devices after the mapper.
    explicit TMidiManager(TMidiPlayV::TPortOpener opener = nullptr, std::vector<std::string> devices = {});
    ~TMidiManager() override;

    TDMediaItem* Add(const std::string& name) override;
    bool IsMidi() const override { return true; }

    int32_t PortCount() const { return static_cast<int32_t>(FPorts.size()); }
    // "MIDIマッパー" outside the list.
    std::string PortName(int32_t i) const;
    std::string CurrentPortName() const { return PortName(FSelected); }
    int32_t SelectedPort() const { return FSelected; }
    // Clamped to the list; a playing song moves to the new port from where it stood.
    void SelectPort(int32_t i);
    // The mapper (0) when the name is not in the list.
    void SelectPortByName(const std::string& name);

    // @MidiPort and @MidiPorts.
    std::string GetMidiPort() override { return CurrentPortName(); }
    void SetMidiPort(const std::string& name) override { SelectPortByName(name); }
    int32_t MidiPortCount() override { return PortCount(); }
    std::string MidiPortName(int32_t i) override { return PortName(i); }

    TMidiPlayV& Sequencer() { return *FSequencer; }
    TMidiItem* Current() const { return FCurrent; }

private:
    friend class TMidiItem;
    std::vector<std::string> FPorts;
    int32_t FSelected = 0;
    std::unique_ptr<TMidiPlayV> FSequencer;
    TMidiItem* FCurrent = nullptr;
    TAudioOutput* FOutput = nullptr; // the output the synthesiser was added to
};

} // namespace vobe
