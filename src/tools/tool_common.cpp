/*
 * Turns Shift-JIS messages into one-line UTF-8 text on stderr. Fail and FailText print and return
 * exit status 1, and the two RaiseFile forms throw an EToolError that starts with the path.
 */
#include <cstdio>

#include "core/error.h"
#include "platform/cp932.h"
#include "tools/commands.h"

namespace vobe::tool {

std::string SystemText(const std::string& sjisMessage) {
    std::string line = SjisToUtf8(sjisMessage);
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
        // Converted text holds no trail byte 0x5C any more: every backslash is a separator.
        if (c == '\\') c = '/';
    }
    return line;
}

int FailText(const std::string& utf8Message) {
    std::fprintf(stderr, "vobetool: %s\n", utf8Message.c_str());
    return 1;
}

int Fail(const std::string& sjisMessage) {
    return FailText(SystemText(sjisMessage));
}

void RaiseFile(const std::string& utf8Path, const std::string& what, const EVobeError& cause) {
    // The cause's message is converted as well, so the whole EToolError text is UTF-8 on one line.
    throw EToolError(utf8Path + ": " + what + " (" + SystemText(cause.Message()) + ")");
}

void RaiseFile(const std::string& utf8Path, const std::string& what) {
    throw EToolError(utf8Path + ": " + what);
}

} // namespace vobe::tool
