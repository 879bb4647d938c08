/*
 * Names the save file's entries, and reads and rewrites save.dat as an archive held in memory.
 * Open loads the whole file into FEntries, where ReadEntry and PutEntry read and replace single
 * entries. Write serialises every entry through WriteArchive and puts the result in place of the
 * file, keeping the old file as .bak.
 */
#include "script/save_file.h"

#include <cstdlib>

#include "archive/big_stream.h"
#include "platform/cp932.h"
#include "platform/file.h"

namespace vobe {

const char* const StatusSaveName = "STATUSSAVEDATA";

namespace {
const std::string GamePrefix = "GAMESAVEDATA";
} // namespace

std::string GameSaveName(int32_t slot) {
    return GamePrefix + std::to_string(slot);
}

bool ParseGameSaveName(const std::string& name, int32_t& slot) {
    // Accepts 1 to 10 digits after the prefix: "gamesavedata12" gives slot 12, while the bare
    // prefix, a sign or any other non-digit fails.
    if (name.size() <= GamePrefix.size() || name.size() > GamePrefix.size() + 10) return false;
    if (!AnsiSameText(name.substr(0, GamePrefix.size()), GamePrefix)) return false;
    int64_t v = 0;
    for (size_t i = GamePrefix.size(); i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        v = v * 10 + (name[i] - '0');
    }
    // Ten digits can reach 9999999999, so the 64-bit value is checked against INT32_MAX before it
    // is narrowed.
    if (v > INT32_MAX) return false;
    slot = static_cast<int32_t>(v);
    return true;
}

TSaveFile::TSaveFile(std::string realPath) : FPath(std::move(realPath)) {}

void TSaveFile::Open() {
    FEntries.Clear();
    // Reset first, so a failed Open leaves an empty archive marked as not existing.
    FExisted = false;
    std::string content, error;
    if (!ReadRealFile(FPath, content, error)) {
        // A missing file is an empty archive; any other failure must not lead to overwriting it.
        if (!RealPathExists(FPath)) return;
        throw EVobeError(Utf8ToSjis(error));
    }
    FExisted = true;
    auto stream = std::make_unique<TTpBigMemoryStream>();
    stream->Stream().Bytes().assign(content.begin(), content.end());
    FEntries.LoadFromStream(std::move(stream), "save.dat");
}

bool TSaveFile::ReadEntry(const std::string& name, TMemoryStream& dest) {
    TVrFile* e = FEntries.FindEntry(name);
    if (!e) return false;
    FEntries.LoadEntryData(*e, dest);
    dest.SetPosition(0);
    return true;
}

void TSaveFile::PutEntry(const std::string& name, const TMemoryStream& data) {
    // Deleting first keeps one entry per name; the replacement goes at the end of the directory.
    FEntries.DeleteEntry(name);
    TVrFile* e = FEntries.AddMemoryEntry(name);
    e->Stream = std::make_unique<TTpMemoryStream>();
    e->Stream->Bytes() = data.Bytes();
}

void TSaveFile::WriteArchive(TMemoryStream& dest) {
    for (int32_t i = 0; i < FEntries.EntryCount(); ++i) {
        TVrFile* e = FEntries.Entry(i);
        // Entries that have no stream in memory are marked to be carried over as their stored
        // bytes.
        if (!e->Stream) e->CopyStored = true;
    }
    dest.Clear();
    FEntries.WriteArchive(dest);
}

void TSaveFile::Write() {
    TMemoryStream image;
    WriteArchive(image);
    const std::string error = ReplaceFileAtomically(FPath, image.Memory(), image.GetSize(), FPath + ".bak");
    if (!error.empty()) throw EVobeError(Utf8ToSjis(error));
}

bool TSaveFile::KeepDamagedCopy() {
    return CopyRealFile(FPath, FPath + ".damaged").empty();
}

} // namespace vobe
