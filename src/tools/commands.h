// The command groups of vobetool. Each takes the arguments after its group name (UTF-8, as given on
// the command line) and returns the exit status.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <cstdint>

namespace vobe {
class EVobeError;
class TVaskFrame;
} // namespace vobe

namespace vobe::tool {

using Args = std::vector<std::string>;

int ArchiveCommand(const Args& args);   // archive list|cat|extract|pack|verify
int ExprCommand(const Args& args);      // expr ops|eval
int PageCommand(const Args& args);      // page dump
int ImageCommand(const Args& args);     // image info|topng|frompng
int BuildCommand(const Args& args);     // build SRC OUT
int ProjectCommand(const Args& args);   // project dump
int DecompileCommand(const Args& args); // decompile GAME SRC
int TextCommand(const Args& args);      // text layout|export|import
int SaveCommand(const Args& args);      // save list

// A failure of the tool itself, its text already UTF-8 (real paths, English, the system's message
// beside it where there is one).
class EToolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One error line on standard error (the message is Shift-JIS; '\' separators are shown as '/');
// returns 1.
int Fail(const std::string& sjisMessage);
// One error line on standard error, already UTF-8; returns 1.
int FailText(const std::string& utf8Message);
// A system message as the terminal shows it: UTF-8, '\' separators turned into '/', on one line.
std::string SystemText(const std::string& sjisMessage);
// The tool's error for a file: "PATH: WHAT (SYSTEM MESSAGE)"; path as the user gave it (UTF-8).
[[noreturn]] void RaiseFile(const std::string& utf8Path, const std::string& what, const EVobeError& cause);
[[noreturn]] void RaiseFile(const std::string& utf8Path, const std::string& what);

// A frame of a layered image as a PNG, its colours as a 32-bit display shows them: with the mask as
// alpha (255 everywhere without one when alwaysAlpha), else 24-bit.
std::vector<uint8_t> FramePng(const TVaskFrame& frame, bool alwaysAlpha);

} // namespace vobe::tool
