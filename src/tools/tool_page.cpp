// vobetool page dump PAGE | page dump ARCHIVE NAME: a readable listing of a compiled script page, from
// a page file or from an entry of a game archive.
#include <cstdio>

#include "archive/vf_archive.h"
#include "platform/cp932.h"
#include "platform/file.h"
#include "platform/paths.h"
#include "script/command_factory.h"
#include "script/page.h"
#include "script/page_dump.h"
#include "tools/commands.h"
#include "tools/page_check.h"

namespace vobe::tool {

// Reads the first four bytes as a little-endian int32 without moving the stream position. Returns
// an empty string only for a version from OldestPageVersion to PageVersion that also lies within
// 100 to 199. The checks run in order: too old, then too new, then out of range. So 250 or 42 is
// reported as not a page at all, not as a newer or older one.
std::string PageVersionProblem(TMemoryStream& data) {
    if (data.GetSize() < 4) return "not a script page (too short)";
    const uint8_t* p = data.Memory();
    const int32_t v = static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    const std::string range = " (this tool reads versions " + std::to_string(OldestPageVersion) + " to " +
                              std::to_string(PageVersion) + ")";
    // Pages of this system have always been numbered from 100 up.
    if (v >= 100 && v < OldestPageVersion)
        return "page version " + std::to_string(v) + " is older than this tool reads" + range +
               "; the authoring tool rebuilds such pages";
    if (v > PageVersion && v < 200)
        return "page version " + std::to_string(v) + " is newer than this tool" + range;
    if (v < 100 || v >= 200)
        return "not a script page (it starts with " + std::to_string(v) + ", not a page version)";
    return "";
}

// Re-reads the page from byte 0 only to find where each command starts. It skips the int32 version
// and one byte, then a property-mask block of rows × rowSize bytes, and appends the position of
// each command's type byte before that command is read. The mask size is checked in 64 bits before
// the seek, so a negative or oversized mask raises instead of jumping past the end.
void WalkCommands(TMemoryStream& data, TPage& page, std::vector<int64_t>& offsets) {
    data.SetPosition(0);
    ReadInt32(data);
    ReadByte(data);
    const int32_t rows = ReadInt32(data), rowSize = ReadInt32(data);
    if (rows < 0 || rowSize < 0 || static_cast<int64_t>(rows) * rowSize > data.Remaining())
        throw EStreamError(SJ("プロパティマスクの大きさが不正です"));
    data.Seek(static_cast<int64_t>(rows) * rowSize, soCurrent);
    const int32_t count = ReadInt32(data);
    for (int32_t i = 0; i < count; ++i) {
        offsets.push_back(data.GetPosition());
        // Only the low seven bits of the type byte choose the command class.
        auto c = CreateCommand(ReadByte(data) & 0x7F, &page);
        c->LoadFromStream(data);
    }
}

namespace {

// Where reading a damaged page stops: the command and its byte offset, or the part before the commands.
std::string DamagePlace(TMemoryStream& data, TPage& page) {
    std::vector<int64_t> offsets;
    try {
        WalkCommands(data, page, offsets);
        return "";
    } catch (const EVobeError&) {
        if (offsets.empty()) return " before its commands";
        // Offsets are pushed before each command is read, so the last one belongs to the failing
        // command: a failure in the third command leaves three offsets and reports command 2.
        return " at command " + std::to_string(offsets.size() - 1) + " (byte offset " +
               std::to_string(offsets.back()) + ")";
    }
}

} // namespace

// The version is checked first, so a wrong-version file gets a version message rather than a parse
// error. Reading then restarts at byte 0. When loading fails, DamagePlace walks the same bytes
// again to name where it stopped.
void LoadPageChecked(TPage& page, TMemoryStream& data, const std::string& shown) {
    const std::string problem = PageVersionProblem(data);
    if (!problem.empty()) RaiseFile(shown, problem);
    data.SetPosition(0);
    try {
        page.LoadFromStream(data);
    } catch (const EVobeError& e) {
        RaiseFile(shown, "damaged page" + DamagePlace(data, page), e);
    }
}

// Accepts either a page file or an archive plus an entry name, and messages name an entry as
// ARCHIVE:NAME. The page takes the entry name, or the file name without its folder, and the dump
// goes to stdout as it is.
int PageCommand(const Args& args) {
    if ((args.size() != 2 && args.size() != 3) || args[0] != "dump")
        return FailText("usage: vobetool page dump PAGE | page dump ARCHIVE NAME");
    const std::string path = PlayerPath(args[1]);
    TMemoryStream data;
    TPage page;
    std::string shown = args[1];
    if (args.size() == 3) {
        // The entry is looked up as the player looks it up.
        const std::string name = PlayerPath(args[2]);
        TVrFileCollection archive;
        if (!FileExists(path)) RaiseFile(args[1], "no such file");
        try {
            archive.LoadFromFile(path);
        } catch (const EVobeError& e) {
            RaiseFile(args[1], "not a readable archive", e);
        }
        shown = args[1] + ":" + args[2];
        try {
            archive.ReadEntry(data, name);
        } catch (const EVobeError& e) {
            RaiseFile(shown, "cannot be read", e);
        }
        page.SetName(name);
    } else {
        if (!FileExists(path)) RaiseFile(args[1], "no such file");
        try {
            data.LoadFromFile(path);
        } catch (const EVobeError& e) {
            RaiseFile(args[1], "cannot be read", e);
        }
        page.SetName(ExtractFileName(path));
    }
    LoadPageChecked(page, data, shown);
    std::string text = DumpPage(page);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

} // namespace vobe::tool
