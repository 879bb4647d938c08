// vobetool project dump VPB: every field of a project file, one FIELD<TAB>VALUE line each, the fields
// named by their keys in the game source's project.ini.
#include <cstdio>

#include "platform/cp932.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "script/project.h"
#include "tools/commands.h"
#include "values/param.h"

namespace vobe::tool {

namespace {

// Shift-JIS text as one UTF-8 field: control characters, which would break the line, as escapes.
std::string Text(const std::string& sjis) {
    // Converts first and escapes afterwards, byte by byte. Bytes of multi-byte UTF-8 characters
    // are never 0x09, 0x0A or 0x0D, so only real tabs and line breaks are replaced. For example, a
    // title holding a line break comes out on one line with \n in it.
    std::string out;
    for (char c : SjisToUtf8(sjis)) {
        switch (c) {
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    return out;
}

const char* Flag(bool b) {
    return b ? "true" : "false";
}

} // namespace

// The file is read whole and parsed inside one try, so any read or parse failure is reported as a
// damaged project file. A version newer than ProjectVersion is refused rather than printed.
int ProjectCommand(const Args& args) {
    if (args.size() != 2 || args[0] != "dump") return FailText("usage: vobetool project dump VPB");
    const std::string path = PlayerPath(args[1]);
    if (!FileExists(path)) RaiseFile(args[1], "no such file");
    TProjectFile p;
    try {
        TMemoryStream data;
        data.LoadFromFile(path);
        data.SetPosition(0);
        p.LoadFromStream(data);
    } catch (const EVobeError& e) {
        RaiseFile(args[1], "damaged project file", e);
    }
    if (p.NewerThanPlayer())
        RaiseFile(args[1], "project version " + std::to_string(p.Version) +
                               " is newer than this tool reads (up to " + std::to_string(ProjectVersion) +
                               ")");
    std::string out;
    auto field = [&](const char* key, const std::string& value) {
        out += std::string(key) + "\t" + value + "\n";
    };
    field("version", std::to_string(p.Version));
    field("title", Text(p.Title));
    field("width", std::to_string(p.Width));
    field("height", std::to_string(p.Height));
    field("fullscreen_width", std::to_string(p.FullWidth));
    field("fullscreen_height", std::to_string(p.FullHeight));
    field("start", Text(p.StartPage));
    // Some fields are printed only from a given project version on and are left out for older
    // files: exit from 110, save_status from 104, frame_wait from 106, media_extensions from 109.
    if (p.Version >= 110) field("exit", Text(p.ExitPage));
    field("registry_key", Text(p.RegistryKey));
    field("image_key", std::to_string(p.ImageKey));
    if (p.Version >= 104) field("save_status", Flag(p.SaveStatusEnabled));
    if (p.Version >= 106) field("frame_wait", Flag(p.FrameWaitEnabled));
    if (p.Version >= 109) field("media_extensions", Text(p.MediaExtensions));
    field("disk_message", Text(p.DiskMessage));
    field("quit_message", Text(p.QuitMessage));
    // Each variable is one line of four tab-separated fields. Type codes 1 to 4 carry a value; any
    // other code is printed as its number with an empty value field.
    for (const TDeclaredVar& v : p.Variables) {
        std::string type, value;
        switch (v.Type) {
        case 1: type = "int", value = std::to_string(v.IntValue); break;
        case 2: type = "float", value = FloatToStr(v.FloatValue); break;
        case 3: type = "bool", value = Flag(v.BoolValue); break;
        case 4: type = "str", value = Text(v.StrValue); break;
        default: type = std::to_string(v.Type); break; // a type without a value
        }
        out += "var\t" + Text(v.Name) + "\t" + type + "\t" + value + "\n";
    }
    for (const TFolderDisk& f : p.Folders)
        out += "folder\t" + Text(f.Folder) + "\t" + std::to_string(f.Disk) + "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    // The exit status is 1 when flushing stdout fails, so a failed write is not reported as
    // success.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace vobe::tool
