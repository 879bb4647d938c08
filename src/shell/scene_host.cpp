/*
 * Connects the window to the framework's scene. StartScene keeps a file-scope TWindowPanel over
 * the display host and passes it and the services to VobeInitialize. It then returns a TSceneHost
 * that forwards each frame step and input event straight to Bases, with no null check. FinishScene
 * finalizes the framework before freeing the panel, so the panel lives as long as the framework
 * that was handed it.
 */
#include "shell/scene_host.h"

#include <algorithm>
#include <vector>

#include "archive/file_manager.h"
#include "archive/stream.h"
#include "core/error.h"
#include "framework/vobe_base_list.h"
#include "framework/vobe_initialize.h"
#include "graphics/cursor_file.h"
#include "shell/display_surface.h"
#include "shell/form_view.h"

namespace vobe {

namespace {

// The window's drawing panel as the scene sees it.
class TWindowPanel : public TBasePanel {
public:
    explicit TWindowPanel(IDisplayHost& display) : FDisplay(display) {}
    TCustomDIBX* GetDisplaySurface() override { return FDisplay.GetDisplaySurface(); }
    int32_t DisplayDepth() override { return FDisplay.DisplayDepth(); }
    TPoint GetCursorPos() override {
        TPoint p;
        FDisplay.GetCursorPos(p.X, p.Y);
        return p;
    }
    // Cursor moves go through the main window, not the display host. Without FormView they are
    // dropped.
    void MoveCursorX(int32_t x) override {
        if (FormView) FormView->MoveCursorX(x);
    }
    void MoveCursorY(int32_t y) override {
        if (FormView) FormView->MoveCursorY(y);
    }
    // A cursor file of the game; one that cannot be read leaves the arrow.
    void LoadCustomCursor(const std::string& name) override {
        TPlatformWindow* window = FormView ? FormView->Window() : nullptr;
        // Without a window or a file manager nothing happens, and the cursor already shown stays.
        if (!window || !FileManager) return;
        try {
            TTpMemoryStream data;
            FileManager->LoadToStream(data, name);
            const TCursorAnimation a = DecodeCursorFile(data.Memory(), static_cast<size_t>(data.GetSize()));
            std::vector<TCursorFrame> frames;
            for (const TCursorImage& img : a.Frames)
                frames.push_back({img.Pixels, img.Width, img.Height, img.HotX, img.HotY});
            std::vector<TCursorStep> steps;
            // Each step pairs a frame index from Sequence with the Rates entry at the same index,
            // turned into milliseconds. For example, 6 jiffies gives 6*1000/60 = 100 ms. The
            // product is taken in 64 bits and capped at 2^30, so a huge rate cannot overflow the
            // 32-bit field.
            for (size_t i = 0; i < a.Sequence.size(); ++i)
                // Rates are in jiffies of 1/60 second.
                steps.push_back({a.Sequence[i], static_cast<int32_t>(std::min<int64_t>(
                                                    int64_t{a.Rates[i]} * 1000 / 60, 1 << 30))});
            window->SetCursorFrames(std::move(frames), std::move(steps));
        } catch (const EVobeError&) {
            // A load or decode error installs an empty frame list instead of leaving a partial
            // one.
            window->SetCursorFrames({});
        }
    }
    void ShowCustomCursor(bool custom) override {
        if (TPlatformWindow* window = FormView ? FormView->Window() : nullptr)
            window->ShowCursorImage(custom);
    }

private:
    IDisplayHost& FDisplay;
};

// The window's frame steps on Bases.
class TSceneHost : public IGameScene {
public:
    void SetSize(int32_t width, int32_t height) override {
        Bases->SetWidth(width);
        Bases->SetHeight(height);
    }
    void ProcessInput() override { Bases->ProcessInput(); }
    void Update() override { Bases->Update(); }
    void Draw() override { Bases->Draw(); }
    int32_t Scale() const override { return Bases->Scale; }
    TRect PresentRect() const override { return Bases->PresentRect; }
    // Only the front base's dirty list is reported, but ClearDirty empties both bases.
    const TClipList& FrontDirty() const override { return Bases->FrontBase()->Dirty; }
    void ClearDirty() override {
        Bases->Base0->Dirty.Clear();
        Bases->Base1->Dirty.Clear();
    }
    void ReleaseSurfaces() override { Bases->ReleaseSurfaces(); }
    void RestoreSurfaces() override { Bases->RestoreSurfaces(); }
    void MouseDown(TMouseButton button) override { Bases->PanelMouseDown(button); }
    void MouseUp() override { Bases->PanelMouseUp(); }
    void MouseMove(int32_t x, int32_t y) override { Bases->PanelMouseMove(x, y); }
    void Wheel(bool down) override { Bases->PanelMouseWheel(down); }
    void SetKeyState(int32_t vk, bool down) override { Bases->SetKeyState(vk, down); }
    void SetKeyPressed(int32_t vk) override { Bases->SetKeyPressed(vk); }
    void ReleaseInput() override { Bases->ReleaseInput(); }
    // The four entry methods return whether a text entry is active. With none, nothing is
    // forwarded and the caret is left untouched.
    bool EntryKeyDown(int32_t vk, bool shift, bool ctrl) override {
        ITextEntry* e = Bases->TextEntry();
        if (e) e->EntryKeyDown(vk, shift, ctrl);
        return e != nullptr;
    }
    bool EntryText(const std::string& utf8, bool postKeys) override {
        ITextEntry* e = Bases->TextEntry();
        if (e) e->EntryText(utf8, postKeys);
        return e != nullptr;
    }
    bool EntryComposition(const std::string& utf8) override {
        ITextEntry* e = Bases->TextEntry();
        if (e) e->EntryComposition(utf8);
        return e != nullptr;
    }
    bool EntryCaret(TRect& caret) override {
        ITextEntry* e = Bases->TextEntry();
        if (e) caret = e->EntryCaret();
        return e != nullptr;
    }
};

// Holds the panel between StartScene and FinishScene. A second StartScene replaces the earlier
// panel.
std::unique_ptr<TWindowPanel> Panel;

} // namespace

std::unique_ptr<IGameScene> StartScene(IDisplayHost& display, const TSceneServices& services) {
    Panel = std::make_unique<TWindowPanel>(display);
    VobeInitialize(Panel.get(), services);
    return std::make_unique<TSceneHost>();
}

void FinishScene() {
    VobeFinalize();
    Panel.reset();
}

} // namespace vobe
