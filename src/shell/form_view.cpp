/*
 * Runs the player's main window: it reads sound and desktop settings, builds the window and tool
 * bar, mounts the game folders and starts the game services, then drives the message loop in which
 * each idle pass advances the game clock and steps one frame. Platform events and scripted input
 * take the same routing methods, which send them to the two tool-bar buttons or to the game panel
 * and the scene. Start-up and shutdown keep a fixed order: values, scene, project and media are
 * created in FormCreate and InitializeGame, and freed in reverse by FinalizeGame or, when the loop
 * never ran, by the destructor. The full-screen switch releases and restores surfaces around the
 * display-mode change.
 */
#include "shell/form_view.h"

#include <algorithm>
#include <exception>

#include "core/error.h"
#include "graphics/png_writer.h"
#include "media/mm_timer.h"
#include "platform/audio_output.h"
#include "platform/catalog.h"
#include "platform/cp932.h"
#include "platform/file.h"
#include "platform/globals.h"
#include "platform/ini_file.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "platform/timer.h"
#include "platform/trace.h"
#include "platform/user_dirs.h"
#include "shell/player_files.h"

namespace vobe {

// Rounds a delay to whole hundreds and clamps it to 100..500 ms: 250 gives 200, 50 gives 0 and
// then 100, 730 gives 700 and then 500, and -150 gives -100 and then 100.
int32_t NormalizeDelayTime(int32_t ms) {
    int32_t v = ms / 100 * 100; // C++ division truncates toward zero
    if (v < 100) v = 100;
    if (v > 500) v = 500;
    return v;
}

// A missing ini file leaves both sound globals as they were; a missing DelayTime key keeps the
// current DelayTime, though still normalized.
void LoadSoundSettings(const std::string& iniPlayerPath) {
    if (!FileExists(iniPlayerPath)) return;
    TIniFile ini(iniPlayerPath);
    UseDirectSound = ini.ReadBool("Sound", "DirectSound", true);
    DelayTime = NormalizeDelayTime(ini.ReadInteger("Sound", "DelayTime", DelayTime));
}

void LoadDesktopSettings(const std::string& iniPlayerPath) {
    // Cleared first so that a missing file or key leaves the wallpaper off rather than keeping an
    // earlier value.
    AllowDesktopWallpaper = false;
    if (!FileExists(iniPlayerPath)) return;
    TIniFile ini(iniPlayerPath);
    AllowDesktopWallpaper = ini.ReadBool("Desktop", "Wallpaper", false);
}

// Only the first view constructed registers itself here; the destructor clears it only if it is
// still that view.
TFormView* FormView = nullptr;

TFormView::TFormView(IGameServices& services, const TPlayerOptions& options, std::string exeFolder)
    : services_(services), options_(options), exeFolder_(std::move(exeFolder)),
      headless_(options.Headless || !HasDisplay()) {
    caption_ = "VobePlayer";
    splashDone_ = options.SkipLogo;
    if (!FormView) FormView = this;
}

TFormView::~TFormView() {
    // A window whose loop never ran (the game did not start) still frees what it made, in the order of
    // FinalizeGame, but without the close steps.
    project_.reset();
    // Values are freed only if FormCreate made them and FinalizeGame has not freed them already,
    // since it clears valuesCreated_.
    if (valuesCreated_) {
        services_.FreeSysFuncs();
        services_.FreeParams();
        valuesCreated_ = false;
    }
    if (scene_) {
        scene_.reset();
        services_.VobeFinalize();
    }
    // FinalizeGame sets finalized_, so the media library is shut down exactly once between the two
    // paths.
    if (!finalized_) {
        screenMan_.reset();
        services_.MediaFinal();
    }
    logo_.reset();
    window_.reset();
    if (FormView == this) FormView = nullptr;
}

// ---- start-up and shutdown --------------------------------------------------------------------------

void TFormView::FormCreate() {
    // The message-box count is taken now so that, if start-up ends without a game, ExplainNoGame
    // runs only when no earlier step has shown a message.
    const int boxesBefore = MessageBoxCount();
    DeleteFile(exeFolder_ + "vobeplay.log");
    Trace("FormCreate");
    // With a fixed frame delta the seed is 0, so a run with the same input repeats; otherwise it
    // is drawn from the current time.
    RandSeed = options_.FixedDelta >= 0 ? 0u : TimeGetTime() * 2654435761u;

    LoadSoundSettings(GameIniToRead(exeFolder_));
    // The desktop wallpaper is changed only with the player's consent, a setting of the player's own.
    LoadDesktopSettings(PlayerSettingsPath());

    if (!headless_) window_ = TPlatformWindow::Create(caption_, 640, 480 + DockHeight);
    // A failed window creation falls back to headless; everything after this tests window_ before
    // touching it.
    if (!window_) headless_ = true;
    if (window_) window_->SetSmoothScaling(LoadPlayerSettings().SmoothScaling);
    CreateToolBar();

    if (options_.Folders.empty()) {
        services_.MountOwnArchives();
    } else {
        std::vector<std::string> folders;
        for (const auto& f : options_.Folders)
            folders.push_back(IncludeTrailingBackslash(PlayerPath(AbsoluteRealPath(f))));
        // Each folder is made absolute with a trailing separator; the first one given is passed
        // separately as the main folder.
        services_.MountFolders(folders.front(), folders);
    }

    Trace("TBasePanel.Create");
    panelRect_ = {0, DockHeight, 0, DockHeight};

    // The parameter and system-function stores must exist before InitializeGame; valuesCreated_
    // tells both shutdown paths to free them.
    services_.CreateParams();
    services_.CreateSysFuncs();
    valuesCreated_ = true;

    try {
        InitializeGame();
    } catch (const EVobeError& e) {
        MessageBox(e.Message(), SJ(Tr("警告")), MB_OK | MB_ICONWARNING);
        startFailed_ = true;
        Close();
    } catch (const std::exception& e) {
        MessageBox(Utf8ToSjis(e.what()), SJ(Tr("警告")), MB_OK | MB_ICONWARNING);
        startFailed_ = true;
        Close();
    }

    // Terminating can be set by InitializeGame when no project exists, or by the Close calls
    // above; in either case the idle handler is never connected.
    if (Terminating) {
        startFailed_ = true;
        if (MessageBoxCount() == boxesBefore) ExplainNoGame();
        Close();
    } else {
        idleConnected_ = true;
    }
}

void TFormView::InitializeGame() {
    Trace("DXSound.Initialize");
    // A sound device that fails to start is ignored so the game can still run silently; with
    // DirectSound turned off it is never tried.
    if (UseDirectSound) {
        try {
            services_.InitializeSound();
        } catch (...) {
            // The game runs without the sound device.
        }
    }

    Trace("VobeInitialize");
    scene_ = services_.VobeInitialize(*this);

    Trace("TProject.Create");
    project_ = services_.CreateProject();
    if (!project_) Terminating = true; // without a project there is no game to run
    if (project_ && !project_->Title().empty()) {
        caption_ = project_->Title();
        if (window_) window_->SetCaption(caption_);
    }

    Trace("MediaInit");
    // Without a project the media arguments keep their defaults; the screen manager is made only
    // for a positive width and height.
    TMediaInitArgs media;
    if (project_) {
        media.Width = project_->Width();
        media.Height = project_->Height();
        media.FullScreenWidth = project_->FullScreenWidth();
        media.FullScreenHeight = project_->FullScreenHeight();
    }
    // MediaInitLibrary comes before the screen manager is built and MediaInit after it;
    // VobeInitColor then reads the depth from the screen manager's surface, or 32 without one.
    services_.MediaInitLibrary(media);
    if (media.Width > 0 && media.Height > 0) {
        Trace("MediaInit.TScreenManager.Create");
        screenMan_ =
            std::make_unique<TScreenManager>(window_.get(), media.Width, media.Height, media.FullScreenWidth,
                                             media.FullScreenHeight, options_.Depth);
    }
    services_.MediaInit(media);

    Trace("VobeInitColor");
    services_.VobeInitColor(DisplayDepth());

    // Sizing needs the scene size, so it comes after media set-up; the panel is placed last,
    // inside the final client area.
    SizeAndCentre();
    if (scene_) scene_->SetSize(SceneWidth(), SceneHeight());
    PlacePanel();
}

void TFormView::ExplainNoGame() {
    // The folder checked is the first one given on the command line, or the executable's folder
    // when none was given.
    const std::string folder =
        options_.Folders.empty() ? exeFolder_ : PlayerPath(AbsoluteRealPath(options_.Folders.front()));
    const std::string shown = Utf8ToSjis(RealPath(folder));
    std::string text;
    // A folder holding vobe.vpb or game.dat is reported as a game that failed to start; a folder
    // without them as lacking a project; otherwise the path is either not a folder or does not
    // exist.
    if (DirectoryExists(folder))
        text = FileExists(IncludeTrailingBackslash(folder) + "vobe.vpb") ||
                       FileExists(IncludeTrailingBackslash(folder) + "game.dat")
                   ? SJ(Tr("ゲームを開始できません: "))
                   : SJ(Tr("プロジェクトがありません: "));
    else if (FileExists(folder))
        text = SJ(Tr("フォルダではありません: "));
    else
        text = SJ(Tr("フォルダがありません: "));
    MessageBox(text + shown, SJ(Tr("警告")), MB_OK | MB_ICONWARNING);
}

void TFormView::SizeAndCentre() {
    if (SceneWidth() <= 0 || SceneHeight() <= 0) return; // no game: the window keeps its first size
    SetClientSize(SceneWidth(), SceneHeight() + DockHeight);
    // Smaller than half the game the picture says nothing; the two tool-bar buttons always fit.
    if (window_)
        window_->SetMinimumSize(std::max(SceneWidth() / 2, 2 * ButtonWidth + 4),
                                SceneHeight() / 2 + DockHeight);
    // Centred in the work area: for a 1000x800 work area at (0,0) and a 640x500 client the window
    // goes to (180, 150).
    TRect wa = WorkArea();
    windowX_ = wa.Left + (wa.Width() - clientWidth_) / 2;
    windowY_ = wa.Top + (wa.Height() - clientHeight_) / 2;
    if (window_) window_->SetPosition(windowX_, windowY_);
}

void TFormView::FormClose() {
    // Closing twice does nothing; Terminating is set before finalizing so that no further frame
    // runs on half-freed objects.
    if (closed_) return;
    Terminating = true;
    FinalizeGame();
    Trace("FormClose");
    closed_ = true;
    if (window_) window_->Hide();
}

void TFormView::FinalizeGame() {
    if (finalized_) return;
    finalized_ = true;
    Trace("Project.Free");
    // The project goes first; the variable dump sits between freeing the system functions and the
    // parameters so that it can still read the stored values.
    project_.reset();
    Trace("SysFuncMan.Free");
    if (valuesCreated_) services_.FreeSysFuncs();
    // The variable dump is taken before the store is freed.
    DumpVariables();
    Trace("ParamMan.Free");
    if (valuesCreated_) services_.FreeParams();
    valuesCreated_ = false;
    Trace("VobeFinalize");
    logo_.reset();
    if (scene_) {
        scene_.reset();
        services_.VobeFinalize();
    }
    // The screenshot is taken after the scene is finalized but before the screen manager, whose
    // surface it reads, is released.
    TakeScreenshot();
    Trace("MediaFinal");
    Trace("ScreenMan.Free");
    screenMan_.reset();
    services_.MediaFinal();
}

void TFormView::TakeScreenshot() {
    // Runs only when a screenshot file was asked for; a missing surface or a failed write is added
    // to shutdownError_ instead of being thrown.
    if (options_.ScreenshotFile.empty()) return;
    TDisplaySurface* s = GetDisplaySurface();
    if (!s || s->Width() <= 0 || s->Height() <= 0) {
        shutdownError_ += "no screen to write to " + options_.ScreenshotFile + "\n";
        return;
    }
    try {
        std::vector<uint8_t> png = EncodePng24(s->Bits(), s->Pitch(), s->BitCount(), s->Width(), s->Height());
        auto f = TPlatformFile::Open(options_.ScreenshotFile, TFileAccess::Write, true, true);
        // A short write counts as a failure just as a file that cannot be opened does.
        if (!f || f->Write(png.data(), static_cast<int64_t>(png.size())) != static_cast<int64_t>(png.size()))
            shutdownError_ += "cannot write " + options_.ScreenshotFile + "\n";
    } catch (const EVobeError& e) {
        shutdownError_ += SjisToUtf8(e.Message()) + "\n";
    }
}

void TFormView::SaveScreenshotPicture() {
    TDisplaySurface* s = GetDisplaySurface();
    if (!s || s->Width() <= 0 || s->Height() <= 0) return;
    // "<title> <date> <time>.png": the title as the game gives it, without characters a file name
    // cannot hold.
    std::string title = SjisToUtf8(TitleText());
    // Slashes and control characters become underscores; bytes of 0x80 and above are kept, so
    // multi-byte UTF-8 characters survive.
    for (char& c : title)
        if (c == '/' || (static_cast<unsigned char>(c) < 0x20)) c = '_';
    if (title.empty()) title = "VobePlayer";
    const std::string stamp = LocalTimeStamp(); // "2026-12-13 06-40-00"
    const std::string folder = UserPicturesFolder();
    if (!MakeUserFolder(folder)) return;
    std::string path = folder + "/" + title + " " + stamp + ".png";
    // An existing name gets a number from " (2)" up to " (99)"; the stamp keeps names from
    // different seconds apart.
    for (int n = 2; FileExists(PlayerPath(path)) && n < 100; ++n)
        path = folder + "/" + title + " " + stamp + " (" + std::to_string(n) + ").png";
    try {
        std::vector<uint8_t> png = EncodePng24(s->Bits(), s->Pitch(), s->BitCount(), s->Width(), s->Height());
        auto f = TPlatformFile::Open(path, TFileAccess::Write, true, true);
        if (f) f->Write(png.data(), static_cast<int64_t>(png.size()));
    } catch (const EVobeError&) {
        // A picture that cannot be made is no reason to stop the game.
    }
}

void TFormView::DumpVariables() {
    // The dump file is closed even when the values are already gone, in which case nothing is
    // written.
    if (!dumpFile_) return;
    if (valuesCreated_) {
        std::string text = SjisToUtf8(services_.DumpVariables());
        if (dumpFile_->Write(text.data(), static_cast<int64_t>(text.size())) !=
            static_cast<int64_t>(text.size()))
            shutdownError_ += "cannot write the variable dump\n";
    }
    dumpFile_.reset();
}

// ---- the message loop ---------------------------------------------------------------------------------

void TFormView::Run() {
    // A frame count of zero asks to close before the first frame, so the loop only shuts the game
    // down.
    if (options_.Frames == 0) Close();
    if (window_) {
        window_->Show();
        window_->Raise();
        window_->Focus();
        PaintToolBar(); // shows the window's content too
        if (screenMan_) screenMan_->Expose();
    }
    // Nobody activates a window that is not shown.
    if (headless_) ApplicationEventsActivate();
    // Each pass drains pending events, stops as soon as a close is requested, then lets the idle
    // handler run one frame; false from it means there is more to do, so the loop goes round again
    // at once.
    while (!closed_) {
        TPlatformEvent ev;
        while (!closeRequested_ && PollPlatformEvent(ev)) DispatchEvent(ev);
        if (closeRequested_) {
            FormClose();
            break;
        }
        TakeRaiseRequests();
        bool done = idleConnected_ ? ApplicationEventsIdle() : true;
        if (closeRequested_ || !done) continue;
        // A headless game that stands still can never be closed by anyone: close it the normal way.
        if (headless_ && (Terminating || !idleConnected_ || !screenMan_)) {
            Close();
            continue;
        }
        // Otherwise wait up to 100 ms for an event, so an idle window does not spin.
        if (WaitPlatformEvent(ev, 100)) DispatchEvent(ev);
    }
}

void TFormView::TakeRaiseRequests() {
    // Only a shown window with an instance mutex takes raise requests, which are coming from
    // another player instance.
    if (!window_ || !instanceMutex_ || !TakeRaiseRequest(*instanceMutex_)) return;
    window_->Show();
    window_->Raise();
}

bool TFormView::ApplicationEventsIdle() {
    // Returns true when there is nothing to run, which lets Run wait for events; every path that
    // ran or skipped a frame returns false.
    if (Terminating || !active_ || closed_ || !screenMan_) return true;
    const uint32_t now = TimeGetTime();
    int32_t delta;
    if (options_.FixedDelta >= 0) {
        // Deterministic runs: every frame, the first included, adds exactly the fixed delta.
        delta = options_.FixedDelta;
        AdvanceVirtualClock(static_cast<uint32_t>(delta));
    } else {
        // The subtraction is done in unsigned 32-bit arithmetic before the cast, so a wrap of the
        // millisecond counter still gives the right small delta.
        delta = static_cast<int32_t>(now - last_);
        // Example: after a 5000 ms pause the frame is skipped and last_ moves to now, so the next
        // frame sees only the usual small delta.
        if (delta > 3000) {
            // A stall longer than three seconds is not replayed.
            last_ = now;
            return false;
        }
    }
    GameClock += delta;
    FrameDelta = delta;
    last_ = now;

    // Deterministic runs: the mixer's and the sequencer's timers run their ticks up to the new time
    // now, before the frame looks at what is playing.
    TMMTimer::StepAll();

    ++framesRun_;
    // Scripted input is keyed by frame number, so it is applied after the counter moves and before
    // the frame that should see it.
    for (const TInputEvent& e : input_.EventsOf(framesRun_)) ApplyInput(e);
    try {
        StepFrame();
    } catch (const EVobeError& e) {
        // An error that escapes a frame ends that frame; the next one runs normally.
        MessageBox(e.Message(), TitleText(), MB_OK | MB_ICONERROR);
        // Audio is consumed even for a failed frame so the output clock keeps pace with GameClock.
        ConsumeAudio();
        return false;
    } catch (const std::exception& e) {
        MessageBox(Utf8ToSjis(e.what()), TitleText(), MB_OK | MB_ICONERROR);
        ConsumeAudio();
        return false;
    }
    ConsumeAudio();
    // A negative frame limit means no limit; reaching the limit closes the view after the frame
    // has been consumed.
    if (options_.Frames >= 0 && framesRun_ >= options_.Frames) Close();

    if (options_.FixedDelta < 0 && project_ && project_->FrameWaitEnabled()) {
        int32_t spent = static_cast<int32_t>(TimeGetTime() - now);
        // Sleeps out what is left of the frame wait, but never less than 2 ms: with FrameWait 16
        // and 5 ms spent it sleeps 11 ms, and with 20 ms spent it sleeps 2 ms.
        SleepMs(std::max(2, FrameWait - spent));
    }
    return false;
}

// Without a device the sound output is consumed here, frame by frame: what started in this frame is
// heard from the first sample of the frame's span.
void TFormView::ConsumeAudio() {
    // With no audio output there is nothing to advance.
    if (AudioOut) AudioOut->AdvanceTo(GameClock);
}

void TFormView::StepFrame() {
    if (!project_) return;
    if (scene_) scene_->ProcessInput();
    // The logo is created on the first frame that needs it; with SkipLogo, no scene or no logo
    // from the services, the splash is marked done at once.
    if (!splashDone_ && !logo_) {
        if (!options_.SkipLogo && scene_) logo_ = services_.CreateLogo();
        if (!logo_) splashDone_ = true; // no logo to show: the project runs from the first frame
    }
    if (splashDone_) {
        project_->RunFrame();
    } else if (logo_->Step(*scene_)) {
        // The logo has gone; the project runs from the next frame.
        splashDone_ = true;
        logo_.reset();
    }
    // A frame that set Terminating stops before updating or drawing the scene.
    if (Terminating) return;
    if (scene_) scene_->Update();
    ++FrameCount;
    // A save or load sets one skipped draw; the counter falls back to zero on that frame, so the
    // next frame draws as usual.
    if (project_->ProcessSaveLoad()) skipDraw_ = 1;
    if (skipDraw_ >= 1) {
        --skipDraw_;
        return;
    }
    if (scene_) {
        scene_->Draw();
        if (screenMan_) screenMan_->Present(scene_.get());
    }
    // The input-method state follows the scene's edit field only on frames that drew.
    FollowTextEntry();
}

void TFormView::ApplicationEventsActivate() {
    active_ = true;
    // Resetting last_ keeps the inactive time out of the next frame's delta.
    last_ = TimeGetTime(); // the inactive time is not added to the game clock
    services_.ResumeMedia();
}

void TFormView::ApplicationEventsDeactivate() {
    active_ = false;
    services_.SuspendMedia();
    // Input held in the scene is released so that a key or button held while the focus left does
    // not stay down.
    if (scene_) scene_->ReleaseInput();
}

// ---- input --------------------------------------------------------------------------------------------

void TFormView::BasePanelMouseDown(TMouseButton button, int32_t, int32_t) {
    // Presses are ignored while the window is inactive; releases below still get through so that
    // nothing stays pressed.
    if (!active_ || !scene_) return;
    scene_->MouseDown(button);
}

void TFormView::BasePanelMouseUp(TMouseButton, int32_t, int32_t) {
    if (scene_) scene_->MouseUp();
}

void TFormView::BasePanelMouseMove(int32_t x, int32_t y) {
    panelMouseX_ = x;
    panelMouseY_ = y;
    if (scene_) scene_->MouseMove(x, y);
}

void TFormView::FormMouseMove(int32_t, int32_t) {}

void TFormView::FullScreenPointer(int32_t realY) {
    if (!IsFullScreen()) return;
    // In full screen the tool bar appears when the pointer reaches the top two rows and stays
    // while the pointer is over it.
    SetToolBarVisible(realY <= 2 || (toolBarVisible_ && pointerInChrome_));
}

bool TFormView::OverToolBar(int32_t cy) const {
    if (!toolBarVisible_) return false;
    // In full screen the bar lies over the picture: only the window knows what the pointer is over.
    return IsFullScreen() ? pointerInChrome_ : cy >= 0 && cy < DockHeight;
}

void TFormView::FormMouseWheelDown() {
    if (scene_) scene_->Wheel(true);
}

void TFormView::FormMouseWheelUp() {
    if (scene_) scene_->Wheel(false);
}

void TFormView::BasePanelKeyDown(int32_t vk) {
    // Codes outside 0..255 are dropped because the scene's key state is kept per code in that
    // range.
    if (vk < 0 || vk >= 256 || !active_ || !scene_) return;
    scene_->SetKeyState(vk, true);
    scene_->SetKeyPressed(vk);
}

void TFormView::BasePanelKeyUp(int32_t vk) {
    if (vk < 0 || vk >= 256 || !scene_) return;
    scene_->SetKeyState(vk, false);
}

void TFormView::WMKeyDown(int32_t vk, bool autoRepeat) {
    // Auto-repeat key-downs are dropped here, so the scene sees one press per physical press.
    if (autoRepeat) return;
    BasePanelKeyDown(vk);
}

void TFormView::WMKeyUp(int32_t vk) {
    BasePanelKeyUp(vk);
}

void TFormView::RouteKeyDown(int32_t vk, bool autoRepeat, bool alt, bool shift, bool ctrl) {
    // The player's own keys: Alt+Enter and F11 switch full screen, F12 keeps a picture of the screen.
    if ((alt && vk == VK_RETURN) || vk == VK_F1 + 10) {
        if (!autoRepeat) ToggleFullScreen();
        return;
    }
    if (vk == VK_F1 + 11) {
        if (!autoRepeat) SaveScreenshotPicture();
        return;
    }
    // With Alt held, and for Alt and F10 themselves, the system sends menu keys, not key-down messages.
    if (alt || vk == VK_MENU || vk == VK_F1 + 9) return;
    // Shift and Control are also tracked from their own key events, alongside the event flags.
    if (vk == VK_SHIFT) shiftDown_ = true;
    if (vk == VK_CONTROL) ctrlDown_ = true;
    // An edit field with the focus takes every key-down itself, auto-repeats included.
    if (active_ && scene_ && scene_->EntryKeyDown(vk, shift || shiftDown_, ctrl || ctrlDown_)) {
        const bool ctrlHeld = ctrl || ctrlDown_;
        // Records whether a text event will follow for this key, so RouteText does not post that
        // character a second time; with Control held no character key counts.
        typedKeyDown_ =
            !ctrlHeld && (vk == VK_SPACE || (vk >= '0' && vk <= 'Z') ||
                          (vk >= VK_NUMPAD0 && vk <= VK_DIVIDE) || (vk >= VK_OEM_1 && vk <= VK_OEM_102));
        return;
    }
    // Keys go to the panel once it has been clicked, and to the form path, which drops
    // auto-repeats, before that.
    if (panelFocused_)
        BasePanelKeyDown(vk);
    else
        WMKeyDown(vk, autoRepeat);
}

void TFormView::RouteKeyUp(int32_t vk, bool alt) {
    // The modifier state is cleared before the filter below, so Shift or Control released while
    // Alt is held do not stay set.
    if (vk == VK_SHIFT) shiftDown_ = false;
    if (vk == VK_CONTROL) ctrlDown_ = false;
    if (alt || vk == VK_MENU || vk == VK_F1 + 9 || vk == VK_F1 + 10 || vk == VK_F1 + 11) return;
    if (panelFocused_)
        BasePanelKeyUp(vk);
    else
        WMKeyUp(vk);
}

TToolButton* TFormView::ToolButtonAt(int32_t cx, int32_t cy) {
    // Button hits are tested only while the pointer is over the visible tool bar.
    if (!OverToolBar(cy)) return nullptr;
    if (quitButton_.Contains(cx, cy)) return &quitButton_;
    if (screenButton_.Contains(cx, cy)) return &screenButton_;
    return nullptr;
}

void TFormView::RouteMouseMove(int32_t cx, int32_t cy) {
    mouseClientX_ = cx;
    mouseClientY_ = cy;
    // Tool-bar buttons light up under the pointer.
    bool changed = false;
    for (TToolButton* b : {&quitButton_, &screenButton_}) {
        // While one button holds the capture only that button can light up.
        bool hot = OverToolBar(cy) && b->Contains(cx, cy) && (!toolCapture_ || toolCapture_ == b);
        if (hot != b->Hot) b->Hot = hot, changed = true;
    }
    if (changed) PaintToolBar();
    // A captured tool-bar press keeps the pointer away from the game.
    if (toolCapture_) return;
    bool overToolBar = OverToolBar(cy);
    // The panel gets moves while it holds the capture, even outside its rectangle, in panel
    // coordinates.
    if (panelCapture_ || (!overToolBar && panelRect_.Contains(cx, cy)))
        BasePanelMouseMove(cx - panelRect_.Left, cy - panelRect_.Top);
    else
        FormMouseMove(cx, cy);
}

void TFormView::RouteMouseDown(TMouseButton b, int32_t cx, int32_t cy) {
    mouseClientX_ = cx;
    mouseClientY_ = cy;
    if (TToolButton* t = ToolButtonAt(cx, cy)) {
        // Only the left button presses a tool-bar button, and not while the panel holds the
        // capture; other presses on the bar are simply swallowed.
        if (b == mbLeft && !panelCapture_) {
            toolCapture_ = t;
            t->Pressed = true;
            PaintToolBar();
        }
        return;
    }
    // Presses on the bar or outside the game picture go nowhere; a press on the picture captures
    // the pointer and gives the panel the key focus.
    if (OverToolBar(cy) || !panelRect_.Contains(cx, cy)) return;
    panelCapture_ = true;
    panelFocused_ = true;
    BasePanelMouseDown(b, cx - panelRect_.Left, cy - panelRect_.Top);
}

void TFormView::RouteMouseUp(TMouseButton b, int32_t cx, int32_t cy) {
    mouseClientX_ = cx;
    mouseClientY_ = cy;
    // The captured button acts only when the left button is released over it while the bar is
    // still shown, as an ordinary push-button does.
    if (toolCapture_) {
        if (b != mbLeft) return;
        TToolButton* t = toolCapture_;
        toolCapture_ = nullptr;
        t->Pressed = false;
        PaintToolBar();
        if (t->Contains(cx, cy) && OverToolBar(cy)) {
            if (t == &quitButton_)
                ConfirmQuit();
            else
                ToggleFullScreen();
        }
        return;
    }
    // A release reaches the panel if the panel holds the capture or the pointer is over the
    // picture; either way the capture ends.
    if (panelCapture_ || panelRect_.Contains(cx, cy)) {
        panelCapture_ = false;
        BasePanelMouseUp(b, cx - panelRect_.Left, cy - panelRect_.Top);
    }
}

void TFormView::DispatchEvent(const TPlatformEvent& ev) {
    switch (ev.Kind) {
    case TPlatformEvent::evClose:
    case TPlatformEvent::evQuit: Close(); break;
    case TPlatformEvent::evActivate: ApplicationEventsActivate(); break;
    case TPlatformEvent::evDeactivate: ApplicationEventsDeactivate(); break;
    case TPlatformEvent::evMouseMove:
        // Whether the pointer is over the window's chrome is stored before routing, since
        // OverToolBar reads it in full screen.
        pointerInChrome_ = ev.InChrome;
        FullScreenPointer(ev.RealY);
        RouteMouseMove(ev.X, ev.Y);
        break;
    case TPlatformEvent::evMouseDown:
        pointerInChrome_ = ev.InChrome;
        RouteMouseDown(ev.Button, ev.X, ev.Y);
        break;
    case TPlatformEvent::evMouseUp:
        pointerInChrome_ = ev.InChrome;
        RouteMouseUp(ev.Button, ev.X, ev.Y);
        break;
    case TPlatformEvent::evWheel:
        if (ev.Wheel < 0)
            FormMouseWheelDown();
        else
            FormMouseWheelUp();
        break;
    case TPlatformEvent::evKeyDown: RouteKeyDown(ev.VK, ev.Repeat, ev.Alt, ev.Shift, ev.Ctrl); break;
    case TPlatformEvent::evKeyUp: RouteKeyUp(ev.VK, ev.Alt); break;
    case TPlatformEvent::evText: RouteText(ev.Text, false); break;
    case TPlatformEvent::evComposition: RouteComposition(ev.Text); break;
    case TPlatformEvent::evExpose:
        if (window_) {
            PaintToolBar(); // shows the window's content too
            if (screenMan_) screenMan_->Expose();
            // The last frame is shown again after an expose, without stepping the game.
            if (scene_ && screenMan_) screenMan_->Present(scene_.get());
        }
        break;
    case TPlatformEvent::evFrameRequest: StepFrame(); break;
    default: break;
    }
}

void TFormView::ApplyInput(const TInputEvent& e) {
    // Scripted input takes the same way as the real one: panel coordinates become client coordinates.
    switch (e.Kind) {
    case TInputEvent::ieMove: RouteMouseMove(e.X + panelRect_.Left, e.Y + panelRect_.Top); break;
    // Scripted presses and releases happen at the last pointer position, set by the latest move,
    // real or scripted.
    case TInputEvent::ieDown: RouteMouseDown(e.Button, mouseClientX_, mouseClientY_); break;
    case TInputEvent::ieUp: RouteMouseUp(e.Button, mouseClientX_, mouseClientY_); break;
    case TInputEvent::ieKeyDown: RouteKeyDown(e.VK, false, false); break;
    case TInputEvent::ieKeyUp: RouteKeyUp(e.VK, false); break;
    case TInputEvent::ieText: RouteText(e.Text, true); break;
    case TInputEvent::ieCompose: RouteComposition(e.Text); break;
    case TInputEvent::ieWheel:
        if (e.WheelDown)
            FormMouseWheelDown();
        else
            FormMouseWheelUp();
        break;
    }
}

void TFormView::RouteText(const std::string& utf8, bool scripted) {
    // A character key's own text follows its key-down, which already posted the key event; a commit
    // of the input method (or scripted text) comes without key-downs and posts one per character.
    const bool fromKey = !scripted && typedKeyDown_;
    typedKeyDown_ = false;
    if (active_ && scene_) scene_->EntryText(utf8, !fromKey);
}

void TFormView::RouteComposition(const std::string& utf8) {
    if (active_ && scene_) scene_->EntryComposition(utf8);
}

void TFormView::FollowTextEntry() {
    TRect caret;
    // The scene reports whether an edit field has the caret; the platform text input is started or
    // stopped only when that changes.
    const bool on = scene_ && scene_->EntryCaret(caret);
    if (on != textEntryOn_) {
        textEntryOn_ = on;
        if (on)
            StartTextInput();
        else
            StopTextInput();
    }
    if (on && caret != entryCaret_) {
        entryCaret_ = caret;
        // The caret rectangle is moved from panel to client coordinates for the input method.
        SetTextInputRect(TRect{caret.Left + panelRect_.Left, caret.Top + panelRect_.Top,
                               caret.Right + panelRect_.Left, caret.Bottom + panelRect_.Top});
    }
}

void TFormView::MoveCursorX(int32_t panelX) {
    // Only the horizontal position is moved; the real vertical position is read from the window,
    // or the last known one is kept without a window.
    int32_t y = mouseClientY_;
    if (window_) {
        int32_t x;
        window_->GetMouse(x, y);
        window_->WarpMouse(panelX + panelRect_.Left, y);
    }
    RouteMouseMove(panelX + panelRect_.Left, y);
}

void TFormView::MoveCursorY(int32_t panelY) {
    int32_t x = mouseClientX_;
    if (window_) {
        int32_t y;
        window_->GetMouse(x, y);
        window_->WarpMouse(x, panelY + panelRect_.Top);
    }
    RouteMouseMove(x, panelY + panelRect_.Top);
}

int32_t TFormView::DisplayDepth() const {
    if (screenMan_ && screenMan_->Surface()) return screenMan_->Surface()->BitCount();
    // Without a screen surface 32 bits are assumed.
    return 32;
}

void TFormView::GetCursorPos(int32_t& x, int32_t& y) const {
    int32_t cx = mouseClientX_, cy = mouseClientY_;
    if (window_) window_->GetMouse(cx, cy); // where the pointer really is
    x = cx - panelRect_.Left;
    y = cy - panelRect_.Top;
}

// ---- tool bar, panel and full screen -------------------------------------------------------------------

void TFormView::CreateToolBar() {
    quitButton_.Caption = SJ(Tr("終了"));
    // The buttons sit side by side, 2 pixels from the left and 1 from the top, each ButtonWidth
    // wide.
    quitButton_.Bounds = {2, 1, 2 + ButtonWidth, 1 + ButtonHeight};
    screenButton_.Caption = SJ(Tr("画面切替"));
    screenButton_.Bounds = {2 + ButtonWidth, 1, 2 + 2 * ButtonWidth, 1 + ButtonHeight};
    toolBarVisible_ = true;
}

void TFormView::PaintToolBar() {
    if (!window_) return;
    // The bar spans the window however wide the user made it; it keeps its height.
    int32_t realW = 0, realH = 0;
    window_->GetClientSize(realW, realH);
    // The canvas is at least as wide as the logical client and the real client size: with
    // clientWidth_ 640 and the window stretched to 900, the bar is 900 wide.
    int32_t w = std::max({1, clientWidth_, realW});
    if (toolBarCanvas_.Width() != w || toolBarCanvas_.Height() != DockHeight)
        toolBarCanvas_.Resize(w, DockHeight);
    toolBarCanvas_.FillRect({0, 0, w, DockHeight}, clBtnFace);
    quitButton_.Paint(toolBarCanvas_);
    screenButton_.Paint(toolBarCanvas_);
    // The dock's bound line along its bottom.
    toolBarCanvas_.HLine(0, w, DockHeight - 2, clBtnShadow);
    toolBarCanvas_.HLine(0, w, DockHeight - 1, clBtnHighlight);
    // The chrome is uploaded even when hidden; the visibility flag tells the window whether to
    // show it.
    window_->SetChrome(0, 0, w, DockHeight, toolBarVisible_);
    window_->UploadChrome(toolBarCanvas_.Pixels(), toolBarCanvas_.PitchBytes(), {0, 0, w, DockHeight});
    window_->Render();
}

void TFormView::SetToolBarVisible(bool on) {
    if (on == toolBarVisible_) return;
    toolBarVisible_ = on;
    if (!on) {
        // A hidden bar has no lit buttons, so none shows lit when it comes back.
        quitButton_.Hot = screenButton_.Hot = false;
    }
    PaintToolBar();
}

void TFormView::SetClientSize(int32_t w, int32_t h) {
    clientWidth_ = w;
    clientHeight_ = h;
    if (window_) window_->SetClientSize(w, h);
    // Repaints the bar at once, since its width follows the client width.
    PaintToolBar();
}

void TFormView::PlacePanel() {
    // The client is the game picture (under the dock in a window); the window scales it to its real
    // size, the whole screen in full screen.
    const int32_t sw = SceneWidth(), sh = SceneHeight();
    // In full screen the logical client is exactly the game size, so the panel is centred at
    // (0,0); in a window it sits under the dock, centred horizontally.
    if (IsFullScreen()) {
        clientWidth_ = sw;
        clientHeight_ = sh;
    }
    const int32_t left = (clientWidth_ - sw) / 2;
    const int32_t top = IsFullScreen() ? (clientHeight_ - sh) / 2 : DockHeight;
    panelRect_ = {left, top, left + sw, top + sh};
    if (window_) {
        window_->SetBand(DockHeight);
        window_->SetPanel({panelRect_.Left, panelRect_.Top, panelRect_.Right, panelRect_.Bottom});
    }
}

std::string TFormView::TitleText() const {
    return project_ ? project_->Title() : caption_;
}

void TFormView::ConfirmQuit() {
    const bool old = Terminating;
    // The previous value is restored if the player answers No, so a game already terminating stays
    // so.
    Terminating = true; // the game stands still while the question is open
    std::string title = TitleText();
    const std::string form = Tr("「%s」を終了しますか？");
    const size_t at = form.find("%s");
    std::string text =
        SJ(form.substr(0, at)) + title + SJ(form.substr(at == std::string::npos ? form.size() : at + 2));
    if (MessageBox(text, title, MB_YESNO | MB_ICONQUESTION) == IDYES)
        Close();
    else
        Terminating = old;
}

void TFormView::ReleaseForSwitch() {
    if (scene_) scene_->ReleaseSurfaces();
    services_.SuspendVideo();
}

void TFormView::RestoreAfterSwitch() {
    PlacePanel();
    PaintToolBar();
    if (scene_) scene_->RestoreSurfaces();
    services_.ResumeVideo();
    if (screenMan_) screenMan_->Expose();
}

void TFormView::RestoreFramed() {
    if (!window_) return;
    window_->SetBordered(true);
    SetClientSize(SceneWidth(), SceneHeight() + DockHeight);
    // Without a saved placement the window keeps the game size and its current position.
    if (placement_.Saved) {
        // As the user left it: its own size and place.
        window_->SetRealSize(placement_.W, placement_.H);
        window_->SetPosition(placement_.X, placement_.Y);
    }
}

void TFormView::SetFullScreen(bool on) {
    if (on == IsFullScreen()) return;
    // Full screen needs a screen manager with a display and a selected mode; leaving full screen
    // needs only the manager and the window.
    if (on && (!screenMan_ || !screenMan_->HasDisplay() || screenMan_->SelectedMode() < 0)) return;
    if (!screenMan_ || !window_) return;
    // Scene surfaces and video are released before the mode change and restored by
    // RestoreAfterSwitch afterwards on every path.
    ReleaseForSwitch();
    if (on) {
        toolBarVisible_ = false;
        screenMan_->ReleaseSurfaces();
        // The framed position and client size are saved for RestoreFramed before the mode changes.
        window_->GetPosition(placement_.X, placement_.Y);
        window_->GetClientSize(placement_.W, placement_.H);
        placement_.Saved = true;
        clientWidth_ = SceneWidth();
        clientHeight_ = SceneHeight();
        const int32_t selected = screenMan_->SelectedMode();
        screenMan_->SetMode(selected);
        // If the display refused the selected mode, the view goes back to the framed window with
        // its tool bar.
        if (screenMan_->CurrentMode() != selected) {
            toolBarVisible_ = true;
            RestoreFramed();
        }
    } else {
        toolBarVisible_ = true;
        screenMan_->ReleaseSurfaces();
        RestoreFramed();
        // Mode -1 is set after the frame is restored.
        screenMan_->SetMode(-1);
    }
    RestoreAfterSwitch();
}

// Applies a newly selected mode while already in full screen; nothing happens when no mode is
// selected or it is already in use.
void TFormView::ReapplyDisplayMode() {
    if (!screenMan_ || !window_ || !IsFullScreen()) return;
    const int32_t selected = screenMan_->SelectedMode();
    if (selected < 0 || selected == screenMan_->CurrentMode()) return;
    ReleaseForSwitch();
    screenMan_->SetMode(selected);
    if (screenMan_->CurrentMode() != selected) {
        toolBarVisible_ = true;
        RestoreFramed();
    }
    RestoreAfterSwitch();
}

} // namespace vobe
