// The player's window on a real (virtual) X display: its client area is the game screen plus the
// tool-bar dock, the tool bar is drawn, and the scene reaches the panel. The window is captured from
// the X server with ImageMagick's import.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "components/vobe_box.h"
#include "framework/vobe_base_list.h"
#include "graphics/png_writer.h"
#include "platform/keys.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "platform/timer.h"
#include "platform/window.h"
#include "shell/display_surface.h"
#include "shell/fakes.h"
#include "shell/form_view.h"
#include "shell/scene_host.h"

namespace vobe {
namespace {

constexpr uint32_t kFill = 0x3366CC;

// A scene whose drawing fills the display surface with one colour.
class TFillScene : public test::TFakeScene {
public:
    using TFakeScene::TFakeScene;
    void Draw() override {
        TDisplaySurface* s = Display().GetDisplaySurface();
        if (!s || painted_) return;
        for (int32_t y = 0; y < s->Height(); ++y)
            for (int32_t x = 0; x < s->Width(); ++x) {
                uint8_t* p = s->Row(y) + size_t(x) * s->BytesPerPixel();
                if (s->BitCount() == 32) {
                    p[0] = kFill & 0xFF;
                    p[1] = (kFill >> 8) & 0xFF;
                    p[2] = kFill >> 16;
                    p[3] = 0;
                } else {
                    uint16_t v = s->BitCount() == 16 ? uint16_t(0x33 >> 3 << 11 | 0x66 >> 2 << 5 | 0xCC >> 3)
                                                     : uint16_t(0x33 >> 3 << 10 | 0x66 >> 3 << 5 | 0xCC >> 3);
                    p[0] = v & 0xFF;
                    p[1] = v >> 8;
                }
            }
        Dirty.AddRect({0, 0, s->Width(), s->Height()});
        painted_ = true;
    }

private:
    bool painted_ = false;
};

bool Near(uint32_t a, uint32_t b) {
    for (int sh = 0; sh <= 16; sh += 8)
        if (std::abs(int((a >> sh) & 0xFF) - int((b >> sh) & 0xFF)) > 8) return false;
    return true;
}

// The program itself in a window: a start without a game never crashes; it ends with status 2 and a
// message naming the folder (printed here, where the desktop has no box to show it in).
TEST(RealWindow, StartsWithoutAGameEndWithAMessage) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    const std::filesystem::path dir = std::filesystem::path(VOBE_BINARY_DIR) / "test-tmp" / "window-nogame";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "empty");
    std::filesystem::create_directories(dir / "run");
    std::ofstream(dir / "file.txt") << "x";
    const std::string exe = std::string(VOBE_BINARY_DIR) + "/bin/vobeplayer";
    if (!std::filesystem::exists(exe)) GTEST_SKIP() << "vobeplayer is not built here";
    for (const char* name : {"missing", "empty", "file.txt"}) {
        const std::string err = (dir / "stderr.txt").string();
        std::string cmd = "XDG_RUNTIME_DIR='" + (dir / "run").string() + "' timeout 30 '" + exe + "' '" +
                          (dir / name).string() + "' 2>'" + err + "'";
        int r = std::system(cmd.c_str());
        EXPECT_TRUE(WIFEXITED(r) && WEXITSTATUS(r) == 2) << name << ": status " << r;
        std::ifstream in(err);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_NE(text.find((dir / name).string()), std::string::npos) << text;
    }
    std::filesystem::remove_all(dir);
}

// A window the user makes larger: the tool bar keeps its height across the new width, the game is
// scaled by a whole multiple between bars, and a click lands on the game pixel under the pointer.
// The player's own words follow the user's language in a window; a headless run keeps the system's.
TEST(RealWindow, ThePlayersOwnWordsInEnglish) {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no X display";
    if (std::system("command -v msgfmt >/dev/null 2>&1") != 0) GTEST_SKIP() << "msgfmt is missing";
    const std::filesystem::path dir = std::filesystem::path(VOBE_BINARY_DIR) / "test-tmp" / "window-words";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "run");
    const std::string exe = std::string(VOBE_BINARY_DIR) + "/bin/vobeplayer";
    if (!std::filesystem::exists(exe)) GTEST_SKIP() << "vobeplayer is not built here";
    const std::string err = (dir / "stderr.txt").string();
    auto run = [&](const std::string& options) {
        std::string cmd = "LANGUAGE= LC_ALL= LC_MESSAGES= LANG=en_GB.UTF-8 XDG_RUNTIME_DIR='" +
                          (dir / "run").string() + "' timeout 30 '" + exe + "' " + options + " '" +
                          (dir / "missing").string() + "' 2>'" + err + "'";
        std::system(cmd.c_str());
        std::ifstream in(err);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(run(""), "Warning: No such folder: " + (dir / "missing").string() + "\n");
    EXPECT_EQ(run("--headless"), "警告: フォルダがありません: " + (dir / "missing").string() + "\n");
    std::filesystem::remove_all(dir);
}

// Runs a 320 x 240 game whose scene fills its screen with kFill in a real window for `frames` frames,
// calling onFrame at each (with the game, whose log it may clear); returns the scene's log.
std::string RunFillGame(int32_t frames, const std::function<void(int32_t, test::TFakeGame&)>& onFrame) {
    test::TFakeGame game;
    game.Width = 320;
    game.Height = 240;
    game.MakeScene = [&](IDisplayHost& d) {
        auto sc = std::make_unique<TFillScene>(game.Log, d);
        game.Scene = sc.get();
        return sc;
    };
    game.OnProject = [&](test::TFakeProject& p) { p.OnFrame = [&](int32_t n) { onFrame(n, game); }; };
    TPlayerOptions options;
    options.SkipLogo = true;
    options.FixedDelta = 16;
    options.Frames = frames;
    SetVirtualClock(true, 0);
    {
        TFormView view(game, options, PlayerPath(std::string(VOBE_BINARY_DIR) + "/test-tmp") + "\\");
        view.FormCreate();
        EXPECT_NE(view.Window(), nullptr);
        if (view.Window()) view.Run();
    }
    SetVirtualClock(false);
    ShutdownPlatform();
    std::string log = game.Log.Joined();
    test::ResetGlobals();
    return log;
}

TEST(RealWindow, AResizedWindowScalesTheGameAndMapsTheClick) {
    if (!InitPlatform(false)) GTEST_SKIP() << "no X display";
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    const std::string log = RunFillGame(12, [&](int32_t n, test::TFakeGame& game) {
        if (n == 3) FormView->Window()->SetRealSize(700, 502);
        if (n == 8) {
            FormView->Window()->ReadClient(px, w, h);
            game.Log.Calls.clear();
            // The real pixel (30 + 2 * 100 + 1, 22 + 2 * 50 + 1) shows game pixel (100, 50).
            const uint32_t id = FormView->Window()->Id();
            PostPointerEvent(id, TPlatformEvent::evMouseMove, 231, 123);
            PostPointerEvent(id, TPlatformEvent::evMouseDown, 231, 123);
            PostPointerEvent(id, TPlatformEvent::evMouseUp, 231, 123);
        }
    });

    ASSERT_EQ(w, 700);
    ASSERT_EQ(h, 502);
    auto at = [&](int32_t x, int32_t y) { return px[size_t(y) * w + x] & 0xFFFFFF; };
    EXPECT_TRUE(Near(at(690, 8), clBtnFace)) << std::hex << at(690, 8); // the bar spans the window
    EXPECT_TRUE(Near(at(30, 22), kFill));                               // the picture, twice its size
    EXPECT_TRUE(Near(at(669, 501), kFill));
    EXPECT_EQ(at(29, 300), 0u); // the bars beside it
    EXPECT_EQ(at(670, 300), 0u);
    EXPECT_NE(log.find("move 100,50 down.left"), std::string::npos) << log;
}

// Maximised by the window manager, the window shows the whole game at the largest whole multiple
// that fits below the tool bar's band, centred, and a click reaches the game pixel under it.
TEST(UnderAWindowManager, AMaximisedWindowShowsTheWholeGame) {
    if (!std::getenv("VOBE_TEST_WM")) GTEST_SKIP() << "runs with a window manager only";
    if (!InitPlatform(false)) GTEST_SKIP() << "no X display";
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0, clickX = 0, clickY = 0;
    bool maximised = false;
    int32_t settled = 0; // frames since the window took its maximised size
    const std::string log = RunFillGame(600, [&](int32_t n, test::TFakeGame& game) {
        TPlatformWindow* win = FormView->Window();
        if (n == 3) win->Maximize();
        if (n < 3 || settled > 5) return;
        int32_t cw = 0, ch = 0;
        win->GetClientSize(cw, ch);
        if (!maximised) {
            maximised = win->IsMaximized() && cw > 700;
            // The window manager answers in real time, not in the game's frames.
            if (!maximised) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            return;
        }
        if (++settled < 5) return;
        win->ReadClient(px, w, h);
        game.Log.Calls.clear();
        // Worked out from the size alone: band 22, scale the whole multiple that fits.
        const int32_t scale = std::min(w / 320, (h - 22) / 240);
        const int32_t left = (w - 320 * scale) / 2, top = 22 + (h - 22 - 240 * scale) / 2;
        clickX = left + scale * 100 + scale / 2;
        clickY = top + scale * 50 + scale / 2;
        const uint32_t id = win->Id();
        PostPointerEvent(id, TPlatformEvent::evMouseMove, clickX, clickY);
        PostPointerEvent(id, TPlatformEvent::evMouseDown, clickX, clickY);
        PostPointerEvent(id, TPlatformEvent::evMouseUp, clickX, clickY);
        settled = 6;
    });

    ASSERT_TRUE(maximised) << "the window manager did not maximise the window";
    ASSERT_GT(w, 900); // the screen is 1024 x 768
    const int32_t scale = std::min(w / 320, (h - 22) / 240);
    ASSERT_GE(scale, 2);
    const int32_t left = (w - 320 * scale) / 2, top = 22 + (h - 22 - 240 * scale) / 2;
    auto at = [&](int32_t x, int32_t y) { return px[size_t(y) * w + x] & 0xFFFFFF; };
    EXPECT_TRUE(Near(at(left, top), kFill));
    EXPECT_TRUE(Near(at(left + 320 * scale - 1, top + 240 * scale - 1), kFill));
    if (left > 0) {
        EXPECT_EQ(at(left - 1, top + 10), 0u); // the bars beside it
    }
    EXPECT_NE(log.find("move 100,50 down.left"), std::string::npos) << log;
}

TEST(RealWindow, ClientAreaIsTheGamePlusTheToolBar) {
    if (std::system("command -v import >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's import is missing";
    if (!InitPlatform(false)) GTEST_SKIP() << "no X display";
    const std::string shot = std::string(VOBE_BINARY_DIR) + "/test-tmp/window-shot.png";
    std::filesystem::create_directories(std::filesystem::path(shot).parent_path());
    std::filesystem::remove(shot);

    test::TFakeGame game;
    game.Width = 320;
    game.Height = 240;
    game.MakeScene = [&](IDisplayHost& d) {
        auto sc = std::make_unique<TFillScene>(game.Log, d);
        game.Scene = sc.get();
        return sc;
    };
    int captureStatus = -1;
    // Full screen and back, as the screen button does: the panel is centred on the screen without the
    // tool bar, then the framed window comes back at its size.
    std::string fullScreen, framed;
    std::vector<uint32_t> screen;
    int32_t screenW = 0, screenH = 0;
    bool leftByKey = false, leftByBar = false;
    auto Switch = [&](bool on) {
        FormView->SetFullScreen(on);
        const TRect& p = FormView->PanelRect();
        return std::to_string(FormView->IsFullScreen()) + " " + std::to_string(FormView->ClientWidth()) +
               "x" + std::to_string(FormView->ClientHeight()) + " panel " + std::to_string(p.Left) + "," +
               std::to_string(p.Top) + " bar " + std::to_string(FormView->ToolBarVisible());
    };
    game.OnProject = [&](test::TFakeProject& p) {
        p.TitleText = "VobeWindowTest";
        p.OnFrame = [&](int32_t n) {
            if (n == 20)
                captureStatus = std::system(("import -window VobeWindowTest '" + shot + "'").c_str());
            if (n == 21) {
                fullScreen = Switch(true);
                FormView->Window()->ReadClient(screen, screenW, screenH);
            }
            if (n == 22) framed = Switch(false);
            // Full screen is left by F11 and by the tool bar's screen button, which slides in when the
            // pointer reaches the top of the screen.
            if (n == 23) FormView->SetFullScreen(true);
            if (n == 24) {
                TPlatformEvent key;
                key.Kind = TPlatformEvent::evKeyDown;
                key.VK = VK_F1 + 10;
                FormView->DispatchEvent(key);
                leftByKey = !FormView->IsFullScreen();
            }
            if (n == 25) FormView->SetFullScreen(true);
            if (n == 26) {
                const uint32_t id = FormView->Window()->Id();
                const int32_t bx = 2 + TFormView::ButtonWidth + 5;
                PostPointerEvent(id, TPlatformEvent::evMouseMove, bx, 0);
                PostPointerEvent(id, TPlatformEvent::evMouseMove, bx, 5);
                PostPointerEvent(id, TPlatformEvent::evMouseDown, bx, 5);
                PostPointerEvent(id, TPlatformEvent::evMouseUp, bx, 5);
            }
            if (n == 28) leftByBar = !FormView->IsFullScreen();
        };
    };
    TPlayerOptions options;
    options.SkipLogo = true;
    options.FixedDelta = 16;
    options.Frames = 30;
    SetVirtualClock(true, 0);
    {
        TFormView view(game, options, PlayerPath(std::string(VOBE_BINARY_DIR) + "/test-tmp") + "\\");
        view.FormCreate();
        ASSERT_NE(view.Window(), nullptr);
        ASSERT_FALSE(view.StartFailed());
        view.Run();
        EXPECT_EQ(view.FramesRun(), 30); // the window was activated by the X server
    }
    SetVirtualClock(false);
    ShutdownPlatform();
    test::ResetGlobals();

    ASSERT_EQ(captureStatus, 0);
    // Full screen fills the screen: the game three times its size (a whole multiple) between bars.
    EXPECT_EQ(fullScreen, "1 320x240 panel 0,0 bar 0");
    ASSERT_EQ(screenW, 1024);
    ASSERT_EQ(screenH, 768);
    auto onScreen = [&](int32_t x, int32_t y) { return screen[size_t(y) * screenW + x] & 0xFFFFFF; };
    EXPECT_TRUE(Near(onScreen(32, 24), kFill)) << std::hex << onScreen(32, 24);
    EXPECT_TRUE(Near(onScreen(991, 743), kFill));
    EXPECT_EQ(onScreen(31, 300), 0u); // the bars
    EXPECT_EQ(onScreen(500, 23), 0u);
    EXPECT_EQ(framed, "0 320x262 panel 0,22 bar 1");
    EXPECT_TRUE(leftByKey);
    EXPECT_TRUE(leftByBar);
    std::string png;
    {
        std::ifstream in(shot, std::ios::binary);
        png.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::vector<uint32_t> px;
    int32_t w = 0, h = 0;
    ASSERT_TRUE(DecodePngRgb(reinterpret_cast<const uint8_t*>(png.data()), png.size(), px, w, h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240 + TFormView::DockHeight);
    auto at = [&](int32_t x, int32_t y) { return px[size_t(y) * w + x]; };
    EXPECT_TRUE(Near(at(300, 8), clBtnFace)) << std::hex << at(300, 8); // the dock beside the buttons
    EXPECT_TRUE(Near(at(5, TFormView::DockHeight), kFill)) << std::hex << at(5, 22); // the panel's first row
    EXPECT_TRUE(Near(at(319, h - 1), kFill));
    int dark = 0; // the captions of the two buttons
    for (int32_t y = 2; y < 19; ++y)
        for (int32_t x = 2; x < 2 + 2 * TFormView::ButtonWidth; ++x) dark += (at(x, y) & 0xFF) < 0x40;
    EXPECT_GT(dark, 20);
}

} // namespace
} // namespace vobe

namespace vobe {
namespace {

// The real scene in the real window: presentation at 200 per cent shows the dirty rectangles at twice
// their size and place; at 150 the whole picture is stretched.
TEST(RealWindow, ScaledPresentationOfTheScene) {
    if (!InitPlatform(false)) GTEST_SKIP() << "no X display";
    test::TFakeGame game;
    game.Width = 160;
    game.Height = 120;
    game.UseRealScene();
    std::vector<uint32_t> at200, at150;
    int32_t w200 = 0, w150 = 0, h = 0;
    TFormView* view = nullptr;
    game.OnProject = [&](test::TFakeProject& p) {
        p.OnFrame = [&](int32_t n) {
            if (n == 1) {
                TVobeBox* b = NewVobeObject<TVobeBox>(Bases);
                b->SetParent(Bases->Base0);
                b->SetBounds(10, 10, 10, 10);
                b->SetColor(0x0000FF);
                Bases->Scale = 200;
            } else if (n == 8) {
                view->Window()->ReadClient(at200, w200, h);
                Bases->Scale = 150;
            } else if (n == 14) {
                view->Window()->ReadClient(at150, w150, h);
            }
        };
    };
    TPlayerOptions options;
    options.SkipLogo = true;
    options.FixedDelta = 16;
    options.Frames = 16;
    SetVirtualClock(true, 0);
    {
        TFormView v(game, options, PlayerPath(std::string(VOBE_BINARY_DIR) + "/test-tmp") + "\\");
        view = &v;
        v.FormCreate();
        ASSERT_NE(v.Window(), nullptr);
        v.Run();
    }
    SetVirtualClock(false);
    ShutdownPlatform();
    test::ResetGlobals();

    ASSERT_EQ(w200, 160);
    ASSERT_EQ(w150, 160);
    const int32_t top = TFormView::DockHeight;
    auto px = [&](const std::vector<uint32_t>& p, int32_t x, int32_t y) {
        return p[size_t(y + top) * 160 + size_t(x)] & 0xFFFFFF;
    };
    // 200: the box (10..19) covers 20..39 of the panel.
    EXPECT_EQ(px(at200, 20, 20), 0xFF0000u);
    EXPECT_EQ(px(at200, 39, 39), 0xFF0000u);
    EXPECT_EQ(px(at200, 19, 25), 0u);
    EXPECT_EQ(px(at200, 40, 25), 0u);
    // 150: about 15..29.
    EXPECT_EQ(px(at150, 16, 16), 0xFF0000u);
    EXPECT_EQ(px(at150, 28, 28), 0xFF0000u);
    EXPECT_EQ(px(at150, 13, 20), 0u);
    EXPECT_EQ(px(at150, 31, 20), 0u);
}

} // namespace
} // namespace vobe
