#include "platform/desktop.h"

#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "platform/cp932.h"
#include "platform/globals.h"
#include "platform/paths.h"
#include "platform/platform.h"

extern char** environ;

namespace vobe {

namespace {

// Runs a program with its arguments and waits for it; true when it ended with status 0.
bool RunAndWait(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

bool SetDesktopWallpaper(const std::string& playerPath, int32_t style) {
    if (!AllowDesktopWallpaper || IsHeadless()) return false;
    const std::string uri = "file://" + RealPath(playerPath);
    const char* option = style == 0 ? "centered" : style == 1 ? "wallpaper" : "stretched";
    return RunAndWait({"gsettings", "set", "org.gnome.desktop.background", "picture-uri", uri}) &&
           RunAndWait({"gsettings", "set", "org.gnome.desktop.background", "picture-options", option});
}

bool OpenWebAddress(const std::string& sjisUrl) {
    if (IsHeadless()) return false;
    if (sjisUrl.compare(0, 7, "http://") != 0 && sjisUrl.compare(0, 8, "https://") != 0) return false;
    std::string url = SjisToUtf8(sjisUrl);
    // An address that could pass for an option is no address.
    if (url.empty() || url[0] == '-') return false;
    char program[] = "xdg-open";
    char* argv[] = {program, url.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
    // xdg-open hands the address on and ends quickly; reap it on a detached wait so no zombie stays.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

} // namespace vobe
