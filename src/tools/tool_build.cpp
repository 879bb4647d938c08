// vobetool build SRC OUT: compiles a game source folder into a folder the player plays.
#include "core/error.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "tools/commands.h"
#include "tools/game_compiler.h"

namespace vobe::tool {

int BuildCommand(const Args& args) {
    if (args.size() != 2) return FailText("usage: vobetool build SRC OUT");
    const std::string src = PlayerPath(args[0]);
    if (!DirectoryExists(src)) RaiseFile(args[0], "no such folder");
    if (!FileExists(IncludeTrailingBackslash(src) + "project.ini"))
        RaiseFile(args[0], "holds no project.ini (every game source has one)");
    try {
        TGameCompiler::Build(args[0], args[1]);
    } catch (const ECompileError&) {
        throw; // names the source file and line itself
    } catch (const EVobeError& e) {
        RaiseFile(args[1], "cannot be written", e);
    }
    return 0;
}

} // namespace vobe::tool
