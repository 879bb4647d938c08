// Stand-ins for the project and the scene, recording what the window asks of them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/globals.h"
#include "shell/game_services.h"
#include "shell/scene_host.h"

namespace vobe::test {

struct TCallLog {
    std::vector<std::string> Calls;
    void Add(const std::string& s) { Calls.push_back(s); }
    // Puts the separator only between entries, and an empty log gives "". For example, {"run",
    // "draw"} joined with "," gives "run,draw".
    std::string Joined(const char* sep = " ") const {
        std::string out;
        for (const auto& c : Calls) out += (out.empty() ? "" : sep) + c;
        return out;
    }
};

// Reports one fixed size for both the window and full screen. Its destructor logs "project.free",
// so a test can see when the owner frees it.
class TFakeProject : public IGameProject {
public:
    TFakeProject(TCallLog& log, int32_t w, int32_t h) : log_(log), w_(w), h_(h) {}
    ~TFakeProject() override { log_.Add("project.free"); }
    std::string Title() const override { return TitleText; }
    std::string TitleText = "Game";
    int32_t Width() const override { return w_; }
    int32_t Height() const override { return h_; }
    int32_t FullScreenWidth() const override { return w_; }
    int32_t FullScreenHeight() const override { return h_; }
    bool FrameWaitEnabled() const override { return WaitFlag; }
    // Frames is incremented before OnFrame runs, so the callback sees 1 on the first frame.
    void RunFrame() override {
        log_.Add("run");
        ++Frames;
        if (OnFrame) OnFrame(Frames);
    }
    // Reports a load only while Frames equals LoadAt. The default of -1 never matches, because
    // Frames starts at 0 and only grows. With LoadAt = 1, this returns true after the first
    // RunFrame and false again after the second.
    bool ProcessSaveLoad() override {
        bool l = LoadAt == Frames;
        if (l) log_.Add("loaded");
        return l;
    }
    bool WaitFlag = false;
    int32_t LoadAt = -1;
    int32_t Frames = 0;
    // An optional hook, called at the end of each RunFrame with the new frame count.
    std::function<void(int32_t)> OnFrame;

private:
    // A reference to the log shared with the game services, so the log must outlive the project.
    TCallLog& log_;
    int32_t w_, h_;
};

class TFakeScene : public IGameScene {
public:
    explicit TFakeScene(TCallLog& log, IDisplayHost& display) : log_(log), display_(display) {}
    // Logs "scene.free", so a test can check that the scene is freed after the project and before
    // finalization.
    ~TFakeScene() override { log_.Add("scene.free"); }
    void SetSize(int32_t w, int32_t h) override {
        log_.Add("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void ProcessInput() override { log_.Add("input"); }
    void Update() override { log_.Add("update"); }
    // Rectangles queued in NextDirty become dirty only when a frame draws. Clearing NextDirty
    // afterwards adds each rectangle once, while Dirty keeps them until ClearDirty.
    void Draw() override {
        log_.Add("draw");
        for (const TRect& r : NextDirty) Dirty.AddRect(r);
        NextDirty.clear();
    }
    int32_t Scale() const override { return ScaleValue; }
    TRect PresentRect() const override { return Present; }
    const TClipList& FrontDirty() const override { return Dirty; }
    void ClearDirty() override { Dirty.Clear(); }
    void ReleaseSurfaces() override { log_.Add("release"); }
    void RestoreSurfaces() override { log_.Add("restore"); }
    // Any button other than mbLeft is logged as "down.right".
    void MouseDown(TMouseButton b) override { log_.Add(b == mbLeft ? "down.left" : "down.right"); }
    void MouseUp() override { log_.Add("up"); }
    void MouseMove(int32_t x, int32_t y) override {
        log_.Add("move " + std::to_string(x) + "," + std::to_string(y));
    }
    void Wheel(bool down) override { log_.Add(down ? "wheel.down" : "wheel.up"); }
    void SetKeyState(int32_t vk, bool down) override {
        log_.Add((down ? "keystate+" : "keystate-") + std::to_string(vk));
    }
    void SetKeyPressed(int32_t vk) override { log_.Add("pressed " + std::to_string(vk)); }
    void ReleaseInput() override { log_.Add("releaseinput"); }
    // Each Entry method logs only while EntryOn is set and returns EntryOn. When it is off, the
    // caller learns the input was not taken, and the log stays unchanged.
    bool EntryKeyDown(int32_t vk, bool shift, bool ctrl) override {
        if (EntryOn)
            log_.Add("entry.key " + std::to_string(vk) + (shift ? " shift" : "") + (ctrl ? " ctrl" : ""));
        return EntryOn;
    }
    bool EntryText(const std::string& utf8, bool postKeys) override {
        if (EntryOn) log_.Add("entry.text[" + utf8 + "]" + (postKeys ? " posts" : ""));
        return EntryOn;
    }
    bool EntryComposition(const std::string& utf8) override {
        if (EntryOn) log_.Add("entry.compose[" + utf8 + "]");
        return EntryOn;
    }

    bool EntryOn = false; // an edit field takes text entry
    int32_t ScaleValue = 100;
    // Empty by default. A test sets it to stand for a running transition's area.
    TRect Present;
    TClipList Dirty;
    // Rectangles to mark dirty at the next Draw.
    std::vector<TRect> NextDirty;
    IDisplayHost& Display() { return display_; }

private:
    TCallLog& log_;
    IDisplayHost& display_;
};

// The window's services with a fake scene and project of the given size; the pointers are filled as
// they are made. MakeScene, when given, makes the scene instead (the real one: StartScene, and then
// FinishScene ends it); OnProject sees every project made.
struct TFakeGame : IGameServices {
    TCallLog Log;
    // These pointers do not own their objects: the unique_ptr passes to the caller. Each is
    // overwritten by the next object made. Scene stays null when MakeScene makes the scene
    // instead.
    TFakeProject* Project = nullptr;
    TFakeScene* Scene = nullptr;
    int32_t Width = 64, Height = 48;
    bool FailStart = false;
    // One tab-separated line returned by DumpVariables.
    std::string Variables = "a\tint\t1\n";
    std::function<std::unique_ptr<IGameScene>(IDisplayHost&)> MakeScene;
    bool RealScene = false;
    std::function<void(TFakeProject&)> OnProject;

    void CreateParams() override { Log.Add("params"); }
    void CreateSysFuncs() override { Log.Add("sysfuncs"); }
    void FreeSysFuncs() override { Log.Add("sysfuncs.free"); }
    void FreeParams() override { Log.Add("params.free"); }
    std::string DumpVariables() override {
        Log.Add("dump");
        return Variables;
    }
    // The display host passed here is kept by the fake scene by reference, so it must outlive the
    // scene.
    std::unique_ptr<IGameScene> VobeInitialize(IDisplayHost& d) override {
        if (MakeScene) return MakeScene(d);
        auto sc = std::make_unique<TFakeScene>(Log, d);
        Scene = sc.get();
        return sc;
    }
    // With the real scene, FinishScene ends what StartScene began. Otherwise the call is only
    // logged.
    void VobeFinalize() override {
        if (RealScene)
            FinishScene();
        else
            Log.Add("vobefinalize");
    }
    std::unique_ptr<IGameProject> CreateProject() override {
        auto p = std::make_unique<TFakeProject>(Log, Width, Height);
        Project = p.get();
        // FailStart sets the global Terminating flag, but the project is still made, seen by
        // OnProject and returned, so the caller has something to free.
        if (FailStart) Terminating = true;
        if (OnProject) OnProject(*p);
        return p;
    }
    void MediaFinal() override { Log.Add("mediafinal"); }
    void SuspendMedia() override { Log.Add("suspend"); }
    void ResumeMedia() override { Log.Add("resume"); }
    // The real scene (the framework's Bases) in place of the fake one.
    void UseRealScene() {
        // Both fields must be set together. MakeScene makes the real scene, and RealScene makes
        // VobeFinalize end it.
        RealScene = true;
        MakeScene = [](IDisplayHost& d) { return StartScene(d); };
    }
};

// These globals outlive any single test, so tests reset them before and after use to the start
// values they expect.
inline void ResetGlobals() {
    Terminating = false;
    GameClock = 0;
    FrameDelta = 0;
    FrameCount = 0;
    UseDirectSound = true;
    DelayTime = 500;
}

} // namespace vobe::test
