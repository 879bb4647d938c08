// The player context: the one place that makes the process-wide instances in the system's start-up
// order and frees them in its shutdown order, at the window's steps (IGameServices), and that hands
// each layer the narrow interfaces it needs. A subsystem plugs in by giving the context its
// implementation of the seam below (see docs/architecture.md); a seam left alone does nothing.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "archive/file_manager.h"
#include "components/text_history.h"
#include "components/vask_man.h"
#include "framework/scene_services.h"
#include "framework/scene_wipe.h"
#include "media/sound_items.h"
#include "shell/game_services.h"
#include "values/param_collection.h"

namespace vobe {

// The player's own MIDI sequencer and wave output, as the media managers take them.
class TPlayerOwnAudio : public IOwnAudio {
public:
    std::unique_ptr<TMediaManager> CreateMidiManager() override;
    std::unique_ptr<TDMediaItem> CreateWaveOutItem(TOggManager& manager, const std::string& name) override;
};

class TPlayerContext : public IGameServices {
public:
    // Registers the component classes with the object tree's factory.
    TPlayerContext();
    ~TPlayerContext() override;
    TPlayerContext(const TPlayerContext&) = delete;
    TPlayerContext& operator=(const TPlayerContext&) = delete;

    // The seams the subsystems fill (set before the window starts; never null). Media: the sound
    // switch and pausing of the media managers (the player's own unless replaced); Wipes: the
    // scene's transitions; Text: the text history and read flags.
    IMediaManagers* Media = &FNoMedia;
    IWipeFactory* Wipes = &FNoWipes;
    ITextRecords* Text = &FNoText;

    void CreateFileManager() override;
    void FreeFileManager() override;
    void MountOwnArchives() override;
    void MountFolders(const std::string& baseFolder, const std::vector<std::string>& folders) override;
    void CreateParams() override;
    void FreeParams() override;
    std::string DumpVariables() override;
    std::unique_ptr<IGameScene> VobeInitialize(IDisplayHost& display) override;
    void VobeFinalize() override;
    std::unique_ptr<IGameProject> CreateProject() override;
    void MediaInitLibrary(const TMediaInitArgs& args) override;
    void MediaInit(const TMediaInitArgs& args) override;
    void MediaFinal() override;
    void VobeInitColor(int32_t depth) override;
    void CreateSysFuncs() override;
    void FreeSysFuncs() override;
    void SuspendMedia() override { Media->SuspendAll(); }
    void ResumeMedia() override { Media->ResumeAll(); }
    void SuspendVideo() override { Media->SuspendVideo(); }
    void ResumeVideo() override { Media->ResumeVideo(); }
    // The logo of the archive the program carries (none when it carries no logo archive).
    std::unique_ptr<IGameLogo> CreateLogo() override;

private:
    IMediaManagers FNoMedia;
    IWipeFactory FNoWipes;
    TTransitionFactory FTransitions; // the graphics layer's transitions
    TPlayerOwnAudio FOwnAudio;
    ITextRecords FNoText;
    TTextRecords FText; // the text history and the read flags of the message windows
    TVaskManPictures FPictures;
    std::unique_ptr<IVrFileManagerHost> FFileHost;
    std::unique_ptr<ISysProjectValues> FProjectValues;
    std::unique_ptr<ISysDisplayValues> FDisplayValues;
    std::unique_ptr<IMediaManagers> FMedia; // the player's media managers
    // The player was started with game folders: the project then skips finding its data.
    bool FGameFolderGiven = false;
};

} // namespace vobe
