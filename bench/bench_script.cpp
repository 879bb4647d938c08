// The interpreter: commands per second in tight script loops (a while with a calculation, a loop with
// an if chain, a loop of page calls), and system-function calls per second in a loop, in a store of
// game size.
#include <benchmark/benchmark.h>

#include <map>
#include <string>

#include "archive/stream.h"
#include "components/component_classes.h"
#include "platform/globals.h"
#include "script/call_man.h"
#include "script/page.h"
#include "tools/game_compiler.h"
#include "values/param_collection.h"
#include "values/sys_func_man.h"

namespace {

using namespace vobe;

constexpr int32_t Passes = 100000;

// The game: pages compiled from source, read by the interpreter from memory.
class TBenchGame {
public:
    explicit TBenchGame(const std::vector<std::pair<std::string, std::string>>& pages) {
        CreateParamCollection();
        for (int k = 0; k < 300; ++k) ParamCollection->AddNamedParam(PT_INT, "var" + std::to_string(k));
        TGameCompiler c;
        for (auto& [name, text] : pages) c.AddPage(name, name + ".vss", text);
        c.Link();
        for (auto& p : c.Pages()) {
            TMemoryStream s;
            p.Page->SaveToStream(s);
            FFiles[p.Name] = s.Bytes();
        }
        Man = std::make_unique<TCallMan>(FHost);
    }
    ~TBenchGame() {
        Man.reset();
        FreeParamCollection();
    }
    // One run of the main page to its end (every command continues in the same frame).
    void Run() {
        Man->StartPage("main.vsb");
        Man->RunFrame();
    }

    std::unique_ptr<TCallMan> Man;

private:
    // The compiled pages, as the player's files.
    struct THost : vobe::ICallManHost {
        explicit THost(std::map<std::string, std::vector<uint8_t>>& files) : Files(files) {}
        void LoadFile(const std::string& name, vobe::TMemoryStream& dest) override {
            const std::vector<uint8_t>& b = Files.at(name);
            dest.Clear();
            dest.WriteBuffer(b.data(), static_cast<int64_t>(b.size()));
        }
        bool FileAvailable(const std::string& name) override { return Files.count(name) > 0; }
        std::map<std::string, std::vector<uint8_t>>& Files;
    };
    std::map<std::string, std::vector<uint8_t>> FFiles;
    THost FHost{FFiles};
};

// items_per_second counts `itemsPerRun`: commands, or the system-function calls of a loop.
void RunBench(benchmark::State& state, const std::vector<std::pair<std::string, std::string>>& pages,
              int64_t itemsPerRun) {
    Terminating = false;
    TBenchGame game(pages);
    CreateSysFuncMan();
    for (auto _ : state) game.Run();
    FreeSysFuncMan();
    state.SetItemsProcessed(state.iterations() * itemsPerRun);
}

const std::string N = std::to_string(Passes);

// var, then per pass: while, calc, loop; the last while.
void BM_WhileCalc(benchmark::State& state) {
    RunBench(state,
             {{"main", "var int i = 0\n"
                       "while i < " +
                           N +
                           "\n"
                           "    calc i = i + 1\n"}},
             2 + 3 * int64_t{Passes});
}
BENCHMARK(BM_WhileCalc)->Unit(benchmark::kMillisecond);

// var, var, then per pass: while, if, (elseif,) calc, calc, loop; the last while.
void BM_IfChain(benchmark::State& state) {
    RunBench(state,
             {{"main", "var int i = 0\n"
                       "var int odd = 0\n"
                       "while i < " +
                           N +
                           "\n"
                           "    if i % 2 == 0\n"
                           "        calc odd = odd\n"
                           "    elseif i % 2 == 1\n"
                           "        calc odd = odd + 1\n"
                           "    calc i = i + 1\n"}},
             // even passes: while, if, calc, elseif (skips its body), calc, loop = 6; odd: while, if (which
             // tests the elseif itself and goes to its body), calc, calc, loop = 5
             3 + 6 * int64_t{Passes / 2} + 5 * int64_t{Passes - Passes / 2});
}
BENCHMARK(BM_IfChain)->Unit(benchmark::kMillisecond);

// var, then per pass: while, call, the callee's calc, calc, loop; the last while.
void BM_CallReturn(benchmark::State& state) {
    RunBench(state,
             {{"main", "var int i = 0\n"
                       "while i < " +
                           N +
                           "\n"
                           "    call sub\n"
                           "    calc i = i + 1\n"},
              {"sub", "calc var7 = var7 + 1\n"}},
             2 + 5 * int64_t{Passes});
}
BENCHMARK(BM_CallReturn)->Unit(benchmark::kMillisecond);

// The system functions in a script loop: items_per_second counts the calls (IntToStr, Copy, Length:
// three per pass), beside BM_WhileCalc's plain commands per second.
void BM_FunctionCalls(benchmark::State& state) {
    RunBench(state,
             {{"main", "var int i = 0\n"
                       "var int n = 0\n"
                       "var str s = \"\"\n"
                       "while i < " +
                           N +
                           "\n"
                           "    calc s = IntToStr(i)\n"
                           "    calc n = Length(Copy(s, 2, 3))\n"
                           "    calc i = i + 1\n"}},
             3 * int64_t{Passes});
}
BENCHMARK(BM_FunctionCalls)->Unit(benchmark::kMillisecond);

} // namespace

// Objects are made by type code, as in the player, whose context registers the classes at start-up.
static const bool ComponentClassesRegistered = [] {
    vobe::RegisterComponentClasses();
    return true;
}();

BENCHMARK_MAIN();
