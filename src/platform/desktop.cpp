#include "platform/desktop.h"

#include <spawn.h>
#include <thread>
#include <sys/wait.h>

#include "platform/cp932.h"
#include "platform/platform.h"

extern char** environ;

namespace vobe {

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
