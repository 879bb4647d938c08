// vobetool: archive, expression, page, project, image and game-build commands.
#include <cstdio>
#include <exception>

#include "core/error.h"
#include "platform/cp932.h"
#include "tools/commands.h"

namespace {

// Prints the forms of every command group on stderr and returns 1, the exit status for wrong
// usage.
int Usage() {
    std::fputs("usage: vobetool archive list|cat|extract|pack|verify ...\n"
               "       vobetool expr ops TEXT | expr eval [--var TYPE:NAME=VALUE]... TEXT...\n"
               "       vobetool page dump PAGE | page dump ARCHIVE NAME\n"
               "       vobetool project dump VPB\n"
               "       vobetool image info|topng|frompng ...\n"
               "       vobetool build SRC OUT\n"
               "       vobetool decompile [--png] GAME SRC\n"
               "       vobetool text layout [--width W] [--height H] [--font-size N] [--font NAME] "
               "[--line-space N] FILE\n"
               "       vobetool text export GAME OUT.po | text import GAME IN.po OUT\n"
               "       vobetool save list SAVE.DAT\n",
               stderr);
    return 1;
}

} // namespace

// The first argument picks the group, and the rest go to it unchanged. The group's return value
// becomes the exit status, and an unknown group falls through to the usage text.
int main(int argc, char** argv) {
    using namespace vobe::tool;
    if (argc < 2) return Usage();
    std::string group = argv[1];
    Args args(argv + 2, argv + argc);
    try {
        if (group == "archive") return ArchiveCommand(args);
        if (group == "expr") return ExprCommand(args);
        if (group == "page") return PageCommand(args);
        if (group == "project") return ProjectCommand(args);
        if (group == "image") return ImageCommand(args);
        if (group == "build") return BuildCommand(args);
        if (group == "decompile") return DecompileCommand(args);
        if (group == "text") return TextCommand(args);
        if (group == "save") return SaveCommand(args);
    } catch (const EToolError& e) {
        // Handlers are tried in this order. Tool errors and standard exceptions print their what()
        // text through FailText, while an EVobeError's Message goes through Fail.
        return FailText(e.what());
    } catch (const vobe::EVobeError& e) {
        return Fail(e.Message());
    } catch (const std::exception& e) {
        return FailText(e.what());
    }
    return Usage();
}
