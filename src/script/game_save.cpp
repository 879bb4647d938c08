/*
 * Builds and parses entries of save.dat. A game save is a head followed by the scene, text
 * history, interpreter, variables and data tables. A status record is a tag carrying its version,
 * followed by status variables, read flags, a dither flag and status tables. Guarded turns every
 * loader failure into EVobeError, so callers catch one type. TGameSaver opens save.dat through
 * TSaveFile, replaces entries and writes the file back; FStartAfresh records that a damaged file
 * was kept aside and may be replaced by a new one.
 */
#include "script/game_save.h"

#include <cstring>
#include <exception>

#include "components/vask_man.h"
#include "components/vobe_mes.h"
#include "data/db_table.h"
#include "framework/scene_services.h"
#include "framework/vobe_base_list.h"
#include "platform/cp932.h"
#include "platform/file.h"
#include "platform/trace.h"
#include "script/call_man.h"
#include "script/save_file.h"
#include "values/param_collection.h"

namespace vobe {

namespace {

// The data-table record with no table (the record of a missing table manager).
void WriteNoTables(TStream& s, uint8_t status) {
    // An empty table record is version 100 and zero tables; the status form (status 1) leaves out
    // the trailing string.
    WriteInt32(s, 100);
    WriteInt32(s, 0);
    if (status == 0) WriteStr(s, std::string());
}

void WriteTables(TStream& s, const TSaveParts& parts, uint8_t status) {
    if (parts.Tables)
        parts.Tables->Save(s, status);
    else
        WriteNoTables(s, status);
}

void ReadTables(TStream& s, const TSaveParts& parts, uint8_t status) {
    if (parts.Tables) {
        parts.Tables->Load(s, status);
    } else {
        // Without a manager the record is still read into a scratch manager, so the stream ends up
        // past it.
        TDBManager scratch;
        scratch.Load(s, status);
    }
}

// Any failure of a loader (a damaged record may also ask for more memory than there is) becomes the
// player's error.
template <class F> void Guarded(F&& f) {
    try {
        f();
    } catch (const EVobeError&) {
        throw;
    } catch (const std::exception& e) {
        throw EVobeError(e.what());
    }
}

// A status record's first nine bytes are these six characters followed by a three-digit version.
const char StatusTag[] = "Status";

} // namespace

void WriteGameSave(TStream& s, const TSaveParts& parts, const std::string& caption, const std::string& page,
                   int32_t index) {
    WriteInt32(s, GameSaveVersion);
    WriteStr(s, caption);
    WriteStr(s, page);
    WriteInt32(s, index);
    // Absent parts write nothing, and ReadGameSave skips the same parts, so the reader must be
    // given the same set of parts as the writer.
    if (parts.Scene) parts.Scene->SaveToStream(s);
    if (parts.Text) parts.Text->SaveHistory(s);
    if (parts.Interpreter) parts.Interpreter->SaveToStream(s);
    if (parts.Params) parts.Params->SaveToStream(s);
    WriteTables(s, parts, 0);
}

TGameSaveHead ReadGameSaveHead(TStream& s) {
    TGameSaveHead h;
    // Only the version and the caption are read here; ReadGameSave reads the resume fields after
    // it.
    Guarded([&] {
        h.Version = ReadInt32(s);
        h.Caption = ReadStr(s);
    });
    return h;
}

void ReadGameSave(TStream& s, const TSaveParts& parts) {
    Guarded([&] {
        TGameSaveHead h = ReadGameSaveHead(s);
        // The version is checked before any part is read.
        if (h.Version < OldestGameSave || h.Version > GameSaveVersion)
            throw EVobeError("game save of version " + std::to_string(h.Version));
        h.ResumePage = ReadStr(s);
        h.ResumeIndex = ReadInt32(s);
        const int32_t v = h.Version;
        if (parts.Scene) parts.Scene->LoadFromStream(s, v);
        if (parts.Text) parts.Text->LoadHistory(s, v);
        if (parts.Interpreter) {
            parts.Interpreter->LoadFromStream(s, v);
            // The resume point is set only after the interpreter's state is read; an empty page
            // means there is nothing to resume.
            if (!h.ResumePage.empty()) parts.Interpreter->ResumeAt(h.ResumePage, h.ResumeIndex);
        }
        if (parts.Params) parts.Params->LoadFromStream(s, v);
        // Only saves of version 123 and up carry tables.
        if (v > 122) ReadTables(s, parts, 0);
        // Message windows are settled last, after the history and the interpreter are back.
        if (parts.Scene) RestoreMessageWindows(*parts.Scene);
    });
}

void WriteStatusSave(TStream& s, const TSaveParts& parts) {
    char tag[10];
    // With version 103 this gives "Status103": nine characters plus the terminator fit the
    // ten-byte buffer, and only the nine characters are written.
    std::snprintf(tag, sizeof(tag), "%s%.3d", StatusTag, StatusSaveVersion);
    s.WriteBuffer(tag, 9);
    if (parts.Params)
        parts.Params->SaveStatusToStream(s);
    else
        WriteInt32(s, 0);
    if (parts.Text) parts.Text->SaveReadFlags(s);
    // The dither flag is false when there is no picture part.
    WriteBool(s, parts.Pictures && parts.Pictures->Dither);
    WriteTables(s, parts, 1);
}

int32_t ReadStatusVersion(TStream& s) {
    const int64_t start = s.GetPosition();
    char tag[9];
    if (s.Read(tag, 9) != 9 || std::memcmp(tag, StatusTag, 6) != 0) {
        // Without the tag, the stream is put back so the record is read from its start as version
        // 0.
        s.SetPosition(start);
        return 0;
    }
    int32_t v = 0;
    for (int i = 6; i < 9; ++i) {
        if (tag[i] < '0' || tag[i] > '9') return 0;
        // Example: the digits '1', '0', '3' build 1, then 10, then 103.
        v = v * 10 + (tag[i] - '0');
    }
    return v;
}

int32_t ReadStatusSave(TStream& s, const TSaveParts& parts) {
    int32_t version = 0;
    Guarded([&] {
        version = ReadStatusVersion(s);
        if (parts.Params) {
            parts.Params->LoadStatusFromStream(s);
        } else {
            // A scratch collection still consumes the variables so the stream stays aligned.
            TParamCollection scratch;
            scratch.LoadStatusFromStream(s);
        }
        if (parts.Text) parts.Text->LoadReadFlags(s, version);
        if (parts.Pictures) {
            parts.Pictures->LoadFromStream(s, version);
        } else if (version > 100) {
            ReadBool(s);
        }
        // Status tables exist only from version 103.
        if (version > 102) ReadTables(s, parts, 1);
    });
    return version;
}

void ClearStatus(const TSaveParts& parts) {
    if (parts.Params)
        for (int32_t i = parts.Params->Count() - 1; i >= 0; --i) {
            TParamCollectionItem* item = parts.Params->Item(i);
            if (item->Status && !item->IsSystem()) parts.Params->DeleteItem(item);
        }
    if (parts.Text) parts.Text->ClearReadFlags();
    if (parts.Pictures) parts.Pictures->SetDither(false);
    if (parts.Tables) {
        TMemoryStream none;
        // The tables are cleared by loading an empty status-form record into them.
        WriteNoTables(none, 1);
        none.SetPosition(0);
        parts.Tables->Load(none, 1);
    }
}

void SetSlotCaption(TSlotCaptions& captions, int32_t slot, const std::string& caption) {
    // A slot already listed keeps its place and gets the new caption; a new slot is appended.
    for (auto& [c, s] : captions)
        if (s == slot) {
            c = caption;
            return;
        }
    captions.emplace_back(caption, slot);
}

// ---- TGameSaver ------------------------------------------------------------------------------------

TGameSaver::TGameSaver(std::string realPath) : FPath(std::move(realPath)) {}

void TGameSaver::Report(const std::string& line) {
    if (Warn)
        Warn(line);
    else
        VobeLogWrite(line);
}

void TGameSaver::StatusLoad(const TSaveParts& parts, TSlotCaptions& captions) {
    captions.clear();
    // When save.dat cannot be opened, a kept damaged copy lets the next write start a new file.
    RemoveLeftoverTemporaries(FPath);
    TSaveFile file(FPath);
    try {
        file.Open();
    } catch (const EVobeError& e) {
        const bool kept = file.KeepDamagedCopy();
        Report("save.dat: " + e.Message() + (kept ? " (kept as save.dat.damaged)" : ""));
        FStartAfresh = kept;
        return;
    }
    TMemoryStream data;
    try {
        // A missing status entry leaves the parts as they are.
        if (file.ReadEntry(StatusSaveName, data)) ReadStatusSave(data, parts);
    } catch (const EVobeError& e) {
        // A record read partway is reset to a fresh status.
        ClearStatus(parts);
        const bool kept = file.KeepDamagedCopy();
        Report(std::string("save.dat: ") + StatusSaveName + ": " + e.Message() +
               (kept ? " (a fresh status; the file is kept as save.dat.damaged)" : " (a fresh status)"));
    }
    // Only entries whose names parse as game-save slots are listed, and only the head of each is
    // read.
    for (int32_t i = 0; i < file.Entries().EntryCount(); ++i) {
        TVrFile* e = file.Entries().Entry(i);
        int32_t slot = 0;
        if (!ParseGameSaveName(e->GetName(), slot)) continue;
        try {
            file.Entries().LoadEntryData(*e, data);
            data.SetPosition(0);
            const TGameSaveHead h = ReadGameSaveHead(data);
            captions.emplace_back(h.Caption, slot);
        } catch (const EVobeError& err) {
            Report("save.dat: " + e->GetName() + ": " + err.Message() + " (left out of the slot list)");
        }
    }
}

namespace {

// Opens save.dat for a rewrite; a file kept aside as damaged at start is replaced by a new one.
void OpenForRewrite(TSaveFile& file, bool startAfresh) {
    try {
        file.Open();
    } catch (const EVobeError&) {
        // Without the start-afresh flag the open failure propagates: StatusSave reports it, and
        // SaveGame passes it to its caller.
        if (!startAfresh) throw;
        file.Entries().Clear();
    }
}

} // namespace

void TGameSaver::StatusSave(const TSaveParts& parts, bool enabled) {
    // The status is saved only when all four of these parts exist.
    if (!parts.Params || !parts.Text || !parts.Pictures || !parts.Tables) return;
    try {
        TSaveFile file(FPath);
        OpenForRewrite(file, FStartAfresh);
        TMemoryStream record;
        WriteStatusSave(record, parts);
        file.PutEntry(StatusSaveName, record);
        const size_t cut = FPath.rfind('/');
        // Examples: "game/save.dat" gives "game", "/save.dat" gives "/", and "save.dat" gives ".".
        const std::string folder = cut == std::string::npos ? "." : FPath.substr(0, cut == 0 ? 1 : cut);
        // The entry is already placed in memory, but the file is written only when enabled and the
        // folder exists.
        if (!enabled || !RealPathExists(folder)) return;
        file.Write();
        FStartAfresh = false;
    } catch (const EVobeError& e) {
        Report(std::string("save.dat: ") + StatusSaveName + " not written: " + e.Message());
    }
}

void TGameSaver::SaveGame(const TSaveParts& parts, int32_t slot, const std::string& page,
                          const std::string& caption, int32_t index, TSlotCaptions& captions) {
    // An empty caption saves nothing and leaves the list unchanged.
    if (caption.empty()) return;
    TSaveFile file(FPath);
    OpenForRewrite(file, FStartAfresh);
    TMemoryStream record;
    WriteGameSave(record, parts, caption, page, index);
    file.PutEntry(GameSaveName(slot), record);
    // A write error propagates from here, so the caption enters the list only after a successful
    // write.
    file.Write();
    FStartAfresh = false;
    SetSlotCaption(captions, slot, caption);
}

bool TGameSaver::LoadGame(const TSaveParts& parts, int32_t slot) {
    TSaveFile file(FPath);
    file.Open();
    TMemoryStream data;
    // A slot with no entry gives false; a failure to open the file propagates.
    if (!file.ReadEntry(GameSaveName(slot), data)) return false;
    ReadGameSave(data, parts);
    return true;
}

} // namespace vobe
