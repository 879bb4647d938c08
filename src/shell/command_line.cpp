/*
 * Turns the player's argument list into a TPlayerOptions record and supplies the usage text.
 * ParseCommandLine resets the record and then walks the arguments once. Words that start with two
 * dashes are options; some take the next argument as their value, and numbers are checked through
 * ParseInt against a range. "-h" asks for help, and any other word is either the configuration
 * switch or a game folder. The first failure stops parsing and returns false with a message in
 * error; the one rule that spans options, that --audio-out needs --headless, is checked after the
 * walk.
 */
#include "shell/command_line.h"

#include <cerrno>
#include <cstdlib>

#include "platform/cp932.h"

namespace vobe {

namespace {

// Accepts only a whole decimal number that fits int32; empty text, trailing characters or an
// out-of-range value fail and leave v untouched. strtoll skips leading spaces and takes a sign, so
// " 12" and "+12" both give 12, while "12ms" fails.
bool ParseInt(const std::string& s, int32_t& v) {
    if (s.empty()) return false;
    // errno is cleared first because strtoll sets it only on a range error, so a value left over
    // from earlier would make a good number fail.
    errno = 0;
    char* end = nullptr;
    long long x = std::strtoll(s.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || x < INT32_MIN || x > INT32_MAX) return false;
    v = static_cast<int32_t>(x);
    return true;
}

} // namespace

// Returns a string literal, so the pointer stays valid for the whole run.
const char* PlayerUsage() {
    return "usage: vobeplayer                      play the game found beside the program\n"
           "       vobeplayer /config              the sound configuration dialog only\n"
           "       vobeplayer [OPTIONS] FOLDER...  play the game in FOLDER (every folder's game.dat is "
           "mounted)\n"
           "options:\n"
           "  --headless            no window and no audio device; boxes are printed and answered at once\n"
           "  --frames N            close the window the normal way after N frames\n"
           "  --skip-logo           do not show the start-up logo\n"
           "  --fixed-delta MS      every frame adds exactly MS milliseconds to the game clock; no pacing\n"
           "  --trace FILE          append the interpreter's trace lines to FILE\n"
           "  --dump-vars FILE      write the variables to FILE at shutdown\n"
           "  --screenshot FILE     write the game screen to FILE (PNG) at shutdown\n"
           "  --input FILE          scripted input: FRAME EVENT ARGS per line; events: move X Y,\n"
           "                        down left|right, up left|right, click X Y, keydown VK, keyup VK,\n"
           "                        key VK, wheel up|down, text STRING (typed, as an input method\n"
           "                        commits it), compose STRING (a composition in progress; none\n"
           "                        after it ends the composition)\n"
           "  --save-dir DIR        the folder that holds save.dat (default: the game folder)\n"
           "  --depth 15|16|32      pixel depth of the screen in a window (default: the desktop's)\n"
           "  --audio-out FILE      with --headless: the sound, mixed in step with the game clock, into "
           "FILE\n"
           "                        (WAVE, 44100 Hz, 16-bit stereo)\n"
           "  --scale-filter nearest|linear\n"
           "                        how a resized window or full screen scales the game: sharp whole\n"
           "                        multiples, or smooth (remembered for later runs)\n"
           "  --version             the player's version\n"
           "  -h, --help            this summary\n";
}

bool ParseCommandLine(const std::vector<std::string>& args, TPlayerOptions& o, std::string& error) {
    // The record is reset first, so options from an earlier call never carry over.
    o = TPlayerOptions();
    bool first = true;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Only words longer than two characters that start with two dashes are options; a bare
        // "--" is taken as a folder name.
        if (a.size() > 2 && a[0] == '-' && a[1] == '-') {
            // The value helper takes the next argument whatever it looks like, so "--trace
            // --headless" names a trace file called "--headless"; at the end of the list it fails
            // with a message.
            auto value = [&](std::string& out) {
                if (i + 1 >= args.size()) {
                    error = a + " needs a value";
                    return false;
                }
                out = args[++i];
                return true;
            };
            // The number helper reads a value and requires lo <= n <= hi, so "--frames -1" fails
            // even though -1 is the default.
            auto number = [&](int32_t& out, int32_t lo, int32_t hi) {
                std::string s;
                if (!value(s)) return false;
                if (!ParseInt(s, out) || out < lo || out > hi) {
                    error = a + ": not a valid number: " + s;
                    return false;
                }
                return true;
            };
            if (a == "--headless")
                o.Headless = true;
            else if (a == "--skip-logo")
                o.SkipLogo = true;
            else if (a == "--help")
                o.Help = true;
            else if (a == "--version")
                o.Version = true;
            else if (a == "--frames") {
                if (!number(o.Frames, 0, INT32_MAX)) return false;
            } else if (a == "--fixed-delta") {
                if (!number(o.FixedDelta, 0, 1000000)) return false;
            } else if (a == "--depth") {
                // The range check lets 0 to 32 through, and then only 15, 16 and 32 are accepted;
                // 24 gets the second message.
                if (!number(o.Depth, 0, 32)) return false;
                if (o.Depth != 15 && o.Depth != 16 && o.Depth != 32) {
                    error = "--depth must be 15, 16 or 32";
                    return false;
                }
            } else if (a == "--trace") {
                if (!value(o.TraceFile)) return false;
            } else if (a == "--dump-vars") {
                if (!value(o.DumpVarsFile)) return false;
            } else if (a == "--screenshot") {
                if (!value(o.ScreenshotFile)) return false;
            } else if (a == "--input") {
                if (!value(o.InputFile)) return false;
            } else if (a == "--audio-out") {
                if (!value(o.AudioOutFile)) return false;
            } else if (a == "--save-dir") {
                if (!value(o.SaveDir)) return false;
            } else if (a == "--scale-filter") {
                if (!value(o.ScaleFilter)) return false;
                // Only these exact lower-case words are accepted.
                if (o.ScaleFilter != "nearest" && o.ScaleFilter != "linear") {
                    error = "--scale-filter must be nearest or linear";
                    return false;
                }
            } else {
                // Any other double-dash word is an error rather than being skipped.
                error = "unknown option " + a;
                return false;
            }
            continue;
        }
        if (a == "-h") {
            o.Help = true;
            continue;
        }
        // The first argument that is not an option: "/config" in any letter case, or the base folder.
        if (first && AnsiSameText(a, "/config"))
            o.Config = true;
        else if (!a.empty())
            o.Folders.push_back(a);
        // Any non-option argument, even an empty one, ends the chance for /config, so a later
        // "/config" becomes a folder; options in between do not, so "--headless /CONFIG" still
        // sets Config.
        first = false;
    }
    // Checked after the walk, so --audio-out may come before or after --headless.
    if (!o.AudioOutFile.empty() && !o.Headless) {
        error = "--audio-out needs --headless";
        return false;
    }
    return true;
}

} // namespace vobe
