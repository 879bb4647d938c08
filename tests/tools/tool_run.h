// Runs the built vobetool for command-line tests: its standard output, standard error and status.
#pragma once

#include <cstdio>
#include <fstream>
#include <string>
#include <sys/wait.h>

namespace vobe::test {

struct TToolRun {
    int Status = -1;
    std::string Out, Err;
};

inline std::string ToolPath() {
    return std::string(VOBE_BINARY_DIR) + "/bin/vobetool";
}

inline bool ToolBuilt() {
    return std::ifstream(ToolPath()).good();
}

// `args` is shell text (quote paths yourself); standard error goes to a file beside the build.
inline TToolRun RunTool(const std::string& args) {
    TToolRun r;
    const std::string errFile =
        std::string(VOBE_BINARY_DIR) + "/tool_run_" + std::to_string(::getpid()) + ".err";
    const std::string cmd = "'" + ToolPath() + "' " + args + " 2>'" + errFile + "'";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.Out.append(buf, n);
    const int st = pclose(p);
    r.Status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    std::ifstream in(errFile, std::ios::binary);
    r.Err.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    std::remove(errFile.c_str());
    return r;
}

inline std::string Q(const std::string& s) {
    return "'" + s + "'";
}

} // namespace vobe::test
