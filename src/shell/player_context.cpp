#include "shell/player_context.h"

#include "archive/file_manager.h"
#include "components/component_classes.h"
#include "data/db_table.h"
#include "framework/vobe_initialize.h"
#include "graphics/color_tables.h"
#include "media/media_managers.h"
#include "media/midi_item.h"
#include "media/ogg_wave_item.h"
#include "media/sound_items.h"
#include "media/video_item.h"
#include "platform/cp932.h"
#include "platform/message_box.h"
#include "platform/timer.h"
#include "script/install_set.h"
#include "script/page.h"
#include "script/project.h"
#include "shell/form_view.h"
#include "shell/game_logo.h"
#include "shell/scene_host.h"
#include "shell/sys_func_host.h"
#include "values/param_collection.h"

namespace vobe {

namespace {

// What the file manager asks of the project for its disk prompts.
class TFileManagerHost : public IVrFileManagerHost {
public:
    std::string ApplicationTitle() override { return Project ? Project->Title : std::string(); }
    // A refused disk prompt closes the window the normal way.
    void PostClose() override {
        if (FormView) FormView->Close();
    }
    std::string ProjectTitle() override { return Project ? Project->Title : std::string(); }
    std::string DiskMessage() override { return Project ? Project->DiskMessage : std::string(); }
    std::string QuitMessage() override { return Project ? Project->QuitMessage : std::string(); }
    bool ReadInstall(const std::string& path, std::string& title, int32_t& diskIndex) override {
        try {
            TFileStream f(path, fmOpenRead);
            TVobeInstallSet set;
            set.LoadFromStream(f);
            title = set.Title;
            diskIndex = set.DiskIndex;
            return true;
        } catch (const EVobeError&) {
            return false;
        }
    }
};

// A damaged archive is reported and left out; the game then finds what the others hold.
template <class F> void Mounting(F&& mount) {
    try {
        mount();
    } catch (const EVobeError& e) {
        MessageBox(e.Message(), SJ("警告"), MB_OK | MB_ICONWARNING);
    }
}

// @ScrWidth, @ScrHeight and @Title: the running project's (nothing before it has started).
class TProjectValues : public ISysProjectValues {
public:
    int32_t ScrWidth() override { return Project ? Project->Width : 0; }
    int32_t ScrHeight() override { return Project ? Project->Height : 0; }
    std::string Title() override { return Project ? Project->Title : std::string(); }
};

// @FullScr, the display modes and @PCTickCount: the main window's. The font lists come with text
// drawing (the default answers stand until then).
class TDisplayValues : public ISysDisplayValues {
public:
    bool GetFullScr() override { return FormView && FormView->IsFullScreen(); }
    void SetFullScr(bool on) override {
        if (FormView) FormView->SetFullScreen(on);
    }
    int32_t DisplayModeCount() override {
        TScreenManager* sm = FormView ? FormView->ScreenMan() : nullptr;
        return sm ? static_cast<int32_t>(sm->Modes().size()) : 0;
    }
    int32_t GetDisplayModeIndex() override {
        TScreenManager* sm = FormView ? FormView->ScreenMan() : nullptr;
        return sm ? sm->SelectedMode() : -1;
    }
    // The new choice takes effect at once in full screen, else at the next switch to it.
    void SetDisplayModeIndex(int32_t index) override {
        TScreenManager* sm = FormView ? FormView->ScreenMan() : nullptr;
        if (!sm) return;
        sm->SetSelectedMode(index);
        FormView->ReapplyDisplayMode();
    }
    int32_t PCTickCount() override { return static_cast<int32_t>(TimeGetTime()); }
};

// The running game as the window sees it.
// The project's host in the window: the player's, with the window's close request, the folder
// argument and the text history.
class TWindowProjectHost : public TPlayerProjectHost {
public:
    TWindowProjectHost(bool gameFolderGiven, ITextRecords& text)
        : FGameFolderGiven(gameFolderGiven), FText(text) {}
    bool HasGameFolderArgument() override { return FGameFolderGiven; }
    // The terminate command closes the window the normal way.
    void PostClose() override {
        if (FormView) FormView->Close();
    }
    // A page too old for this player asks for a rebuild and closes the window.
    void RebuildAndClose(const std::string& caption, const std::string& text) override {
        vobe::MessageBox(text, caption, MB_OK | MB_ICONWARNING);
        PostClose();
    }
    void ClearHistory() override { FText.ClearHistory(); }
    ITextRecords* TextRecords() override { return &FText; }
    // A game reset keeps only the status tables.
    void ClearTables() override {
        if (DBManager) DBManager->ClearGame();
    }

private:
    bool FGameFolderGiven;
    ITextRecords& FText;
};

class TPlayerProject : public IGameProject {
public:
    TPlayerProject(bool gameFolderGiven, ITextRecords& text) : FHost(gameFolderGiven, text) {
        FProject = std::make_unique<TProject>(FHost);
        Project = FProject.get();
    }
    ~TPlayerProject() override {
        FProject.reset(); // the end sequence: exit page, status
        Project = nullptr;
    }
    std::string Title() const override { return FProject->Title; }
    int32_t Width() const override { return FProject->Width; }
    int32_t Height() const override { return FProject->Height; }
    int32_t FullScreenWidth() const override { return FProject->FullWidth; }
    int32_t FullScreenHeight() const override { return FProject->FullHeight; }
    bool FrameWaitEnabled() const override { return FProject->FrameWaitEnabled; }
    void RunFrame() override { FProject->RunFrame(); }
    bool ProcessSaveLoad() override { return FProject->ProcessSaveLoad(); }

private:
    TWindowProjectHost FHost;
    std::unique_ptr<TProject> FProject;
};

// The media managers: suspended with the focus (video alone around a display switch); the scene's
// sound switch enables and disables the sound managers.
class TPlayerMedia : public IMediaManagers {
public:
    void SetSoundOn(bool on) override { SetMediaSoundOn(on); }
    void SuspendAll() override { SuspendMedia(); }
    void ResumeAll() override { ResumeMedia(); }
    void SuspendVideo() override {
        if (VideoMan) VideoMan->SuspendAll();
    }
    void ResumeVideo() override {
        if (VideoMan) VideoMan->ResumeAll();
    }
};

} // namespace

// MIDI through the player's own sequencer; Ogg and wave without DirectSound through its own wave
// output, opened with the first such item.
std::unique_ptr<TMediaManager> TPlayerOwnAudio::CreateMidiManager() {
    return std::make_unique<TMidiManager>();
}

std::unique_ptr<TDMediaItem> TPlayerOwnAudio::CreateWaveOutItem(TOggManager&, const std::string& name) {
    TWavOut& out = OwnWavOut();
    out.Open();
    return std::make_unique<TOggWaveItem>(out, name);
}

TPlayerContext::TPlayerContext()
    : FFileHost(std::make_unique<TFileManagerHost>()), FProjectValues(std::make_unique<TProjectValues>()),
      FDisplayValues(std::make_unique<TDisplayValues>()), FMedia(std::make_unique<TPlayerMedia>()) {
    Media = FMedia.get();
    Wipes = &FTransitions;
    Text = &FText;
    RegisterComponentClasses();
    SetOwnAudio(&FOwnAudio);
}

void TPlayerContext::CreateSysFuncs() {
    CreatePlayerSysFuncs();
}

void TPlayerContext::FreeSysFuncs() {
    FreePlayerSysFuncs();
}

TPlayerContext::~TPlayerContext() {
    SetOwnAudio(nullptr);
}

void TPlayerContext::CreateFileManager() {
    vobe::CreateFileManager(*FFileHost);
}

void TPlayerContext::FreeFileManager() {
    vobe::FreeFileManager();
}

void TPlayerContext::MountOwnArchives() {
    if (FileManager) Mounting([] { vobe::MountOwnArchives(*FileManager); });
}

void TPlayerContext::MountFolders(const std::string& base, const std::vector<std::string>& folders) {
    FGameFolderGiven = true;
    if (!FileManager) return;
    FileManager->SetBaseFolder(base);
    for (const std::string& folder : folders)
        Mounting([&] { vobe::MountFolders(*FileManager, base, {folder}); });
}

void TPlayerContext::CreateParams() {
    CreateParamCollection();
    ParamCollection->Sources.Project = FProjectValues.get();
    ParamCollection->Sources.Display = FDisplayValues.get();
}

void TPlayerContext::FreeParams() {
    FreeParamCollection();
}

std::string TPlayerContext::DumpVariables() {
    return ParamCollection ? vobe::DumpVariables(*ParamCollection) : std::string();
}

std::unique_ptr<IGameScene> TPlayerContext::VobeInitialize(IDisplayHost& display) {
    TSceneServices services;
    services.Pictures = &FPictures;
    services.Media = Media;
    services.Wipes = Wipes;
    services.Text = Text;
    return StartScene(display, services);
}

void TPlayerContext::VobeFinalize() {
    FinishScene();
}

std::unique_ptr<IGameProject> TPlayerContext::CreateProject() {
    return std::make_unique<TPlayerProject>(FGameFolderGiven, *Text);
}

// The media managers are made after the display manager and freed after it.
void TPlayerContext::MediaInitLibrary(const TMediaInitArgs&) {
    vobe::MediaInitLibrary();
}

void TPlayerContext::MediaInit(const TMediaInitArgs&) {
    vobe::MediaInit();
}

void TPlayerContext::MediaFinal() {
    vobe::MediaFinal();
}

void TPlayerContext::VobeInitColor(int32_t depth) {
    vobe::VobeInitColor(depth);
}

std::unique_ptr<IGameLogo> TPlayerContext::CreateLogo() {
    if (!FileManager || !TGameLogo::Available()) return nullptr;
    return std::make_unique<TGameLogo>();
}

} // namespace vobe
