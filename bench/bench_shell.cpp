// The window's own costs: start-up to the first presented frame, an idle frame with nothing to draw,
// and presenting a dirty rectangle; and the whole program started as a player starts it, with a game.
// With a display (DISPLAY set, e.g. under xvfb-run) the real window is measured too.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <vector>

#include "core/containers.h"
#include "platform/globals.h"
#include "platform/paths.h"
#include "platform/platform.h"
#include "platform/timer.h"
#include "shell/form_view.h"

namespace vobe {
namespace {

class TBenchProject : public IGameProject {
public:
    std::string Title() const override { return "bench"; }
    int32_t Width() const override { return 640; }
    int32_t Height() const override { return 480; }
    int32_t FullScreenWidth() const override { return 640; }
    int32_t FullScreenHeight() const override { return 480; }
    bool FrameWaitEnabled() const override { return false; }
    void RunFrame() override {}
    bool ProcessSaveLoad() override { return false; }
};

// An empty scene; DirtyNext marks one rectangle dirty in the next drawn frame.
class TBenchScene : public IGameScene {
public:
    void SetSize(int32_t, int32_t) override {}
    void ProcessInput() override {}
    void Update() override {}
    void Draw() override {
        if (DirtyNext) dirty_.AddRect({100, 100, 228, 164});
    }
    int32_t Scale() const override { return 100; }
    TRect PresentRect() const override { return TRect(); }
    const TClipList& FrontDirty() const override { return dirty_; }
    void ClearDirty() override { dirty_.Clear(); }
    void ReleaseSurfaces() override {}
    void RestoreSurfaces() override {}
    void MouseDown(TMouseButton) override {}
    void MouseUp() override {}
    void MouseMove(int32_t, int32_t) override {}
    void Wheel(bool) override {}
    void SetKeyState(int32_t, bool) override {}
    void SetKeyPressed(int32_t) override {}
    void ReleaseInput() override {}
    bool DirtyNext = false;

private:
    TClipList dirty_;
};

// The window's services: the bench scene (remembered in `scene`) and project.
class TBenchServices : public IGameServices {
public:
    explicit TBenchServices(TBenchScene** scene) : FScene(scene) {}
    std::unique_ptr<IGameScene> VobeInitialize(IDisplayHost&) override {
        auto sc = std::make_unique<TBenchScene>();
        *FScene = sc.get();
        return sc;
    }
    std::unique_ptr<IGameProject> CreateProject() override { return std::make_unique<TBenchProject>(); }

private:
    TBenchScene** FScene;
};

void Reset() {
    Terminating = false;
    GameClock = FrameDelta = FrameCount = 0;
}

// Start-up as the process does it: the platform (SDL, and the X connection with a display), sound
// settings, tool bar, services, the window, the display manager and its surface, the first frame and
// its presentation. Program loading and the shutdown are not counted.
void StartupToFirstPresent(benchmark::State& state, bool headless) {
    TPlayerOptions options;
    options.Headless = headless;
    options.SkipLogo = true;
    options.FixedDelta = 16;
    SetVirtualClock(true, 0);
    const std::string exeFolder = TempFolder();
    for (auto _ : state) {
        Reset();
        if (!InitPlatform(headless) && !headless) {
            state.SkipWithError("no display");
            break;
        }
        {
            TBenchScene* scene = nullptr;
            TBenchServices services(&scene);
            TFormView view(services, options, exeFolder);
            view.FormCreate();
            if (view.Window()) view.Window()->Show();
            view.ApplicationEventsActivate();
            view.ApplicationEventsIdle(); // the first frame presents the whole screen
            if (view.ScreenMan()->PresentCount() != 1) state.SkipWithError("no presentation");
            state.PauseTiming();
            view.FormClose();
        }
        ShutdownPlatform();
        state.ResumeTiming();
    }
    SetVirtualClock(false);
}

void BM_StartupToFirstPresent_Headless(benchmark::State& state) {
    StartupToFirstPresent(state, true);
}
void BM_StartupToFirstPresent_Window(benchmark::State& state) {
    StartupToFirstPresent(state, false);
}

// One frame of the idle loop with nothing dirty: the whole frame work of the window itself.
void IdleFrame(benchmark::State& state, bool headless, bool dirty) {
    if (!InitPlatform(headless) && !headless) {
        state.SkipWithError("no display");
        return;
    }
    Reset();
    TPlayerOptions options;
    options.Headless = headless;
    options.SkipLogo = true;
    options.FixedDelta = 16;
    SetVirtualClock(true, 0);
    TBenchScene* scene = nullptr;
    {
        TBenchServices services(&scene);
        TFormView view(services, options, TempFolder());
        view.FormCreate();
        view.ApplicationEventsActivate();
        view.ApplicationEventsIdle();
        scene->DirtyNext = dirty;
        for (auto _ : state) view.ApplicationEventsIdle();
        view.FormClose();
    }
    SetVirtualClock(false);
    ShutdownPlatform();
}

void BM_IdleFrame_Headless(benchmark::State& state) {
    IdleFrame(state, true, false);
}
void BM_IdleFrame_Window(benchmark::State& state) {
    IdleFrame(state, false, false);
}
void BM_Frame128x64Dirty_Window(benchmark::State& state) {
    IdleFrame(state, false, true);
}

// ---- the whole program -------------------------------------------------------------------------------
// The player started as a process, as a player starts it: the program loaded and linked, the platform
// and the window brought up, the game (project, start page and its first commands) loaded, the first
// frame run, drawn and presented; `--frames 1` then closes it the normal way, which is counted too (it
// is the short part). The time is the wall time from the spawn to the exit; the counter cpu_ms is the
// process's own processor time, which a loaded machine disturbs far less.

extern "C" char** environ;

// A path of the source tree: __FILE__ is absolute, or relative to the build folder (bin's parent).
std::filesystem::path SourcePath(const std::string& relative) {
    std::filesystem::path self(__FILE__);
    if (self.is_relative())
        self = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / self;
    return self.parent_path().parent_path() / relative;
}

std::filesystem::path ProgramPath(const char* name) {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / name;
}

// Runs the program to its end: the exit status (-1 when it could not run) and its processor time.
int RunProgram(std::vector<std::string> args, double& wallMs, double& cpuMs) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // What the program prints (the sound system's complaints on a machine without a sound card) would
    // drown the table.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    const int spawned = posix_spawn(&pid, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return -1;
    wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
            (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The game source compiled once per run into a temporary folder (removed at exit); empty when that
// failed.
std::string BuiltGame(const std::string& source) {
    static struct TBuilt : std::map<std::string, std::string> {
        ~TBuilt() {
            std::error_code ignored;
            for (auto& [from, to] : *this)
                if (!to.empty()) std::filesystem::remove_all(to, ignored);
        }
    } built;
    auto it = built.find(source);
    if (it != built.end()) return it->second;
    const std::filesystem::path out =
        std::filesystem::temp_directory_path() /
        ("vobe-bench-" + std::to_string(getpid()) + "-" + std::filesystem::path(source).filename().string());
    double wall, cpu;
    const bool ok =
        RunProgram({ProgramPath("vobetool").string(), "build", SourcePath(source).string(), out.string()},
                   wall, cpu) == 0;
    return built[source] = ok ? out.string() : std::string();
}

void ProgramStartToFirstFrame(benchmark::State& state, const std::string& source, bool headless) {
    if (!headless && !std::getenv("DISPLAY")) {
        state.SkipWithError("no display");
        return;
    }
    const std::string game = BuiltGame(source);
    if (game.empty()) {
        state.SkipWithError("the game did not build");
        return;
    }
    std::vector<std::string> args = {
        ProgramPath("vobeplayer").string(), "--skip-logo", "--fixed-delta", "16", "--frames", "1", game};
    if (headless) args.insert(args.begin() + 1, "--headless");
    double cpuTotal = 0;
    for (auto _ : state) {
        double wall = 0, cpu = 0;
        if (RunProgram(args, wall, cpu) != 0) {
            state.SkipWithError("the player failed");
            break;
        }
        state.SetIterationTime(wall / 1e3);
        cpuTotal += cpu;
    }
    state.counters["cpu_ms"] = benchmark::Counter(cpuTotal / std::max<double>(1, state.iterations()));
}

void BM_ProgramStartToFirstFrame_Demo_Window(benchmark::State& state) {
    ProgramStartToFirstFrame(state, "demo", false);
}
void BM_ProgramStartToFirstFrame_Demo_Headless(benchmark::State& state) {
    ProgramStartToFirstFrame(state, "demo", true);
}
// A game of two plain pages: nothing but the program, the window and the script.
void BM_ProgramStartToFirstFrame_Small_Window(benchmark::State& state) {
    ProgramStartToFirstFrame(state, "tests/games/start", false);
}

BENCHMARK(BM_StartupToFirstPresent_Headless)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartupToFirstPresent_Window)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_IdleFrame_Headless)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleFrame_Window)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Frame128x64Dirty_Window)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ProgramStartToFirstFrame_Demo_Window)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(BM_ProgramStartToFirstFrame_Demo_Headless)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK(BM_ProgramStartToFirstFrame_Small_Window)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

} // namespace
} // namespace vobe

BENCHMARK_MAIN();
