// The project's host in the running player.
#include "script/project.h"

#include <cstdio>

#include "archive/file_manager.h"
#include "components/vask_man.h"
#include "data/db_table.h"
#include "framework/vobe_base_list.h"
#include "platform/cp932.h"
#include "platform/file.h"
#include "platform/globals.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "script/page.h"
#include "values/param_collection.h"

namespace vobe {

TProject* Project = nullptr;

// Returns quietly when there is no store, when the name already exists, when the type has no
// value, or when the store refuses the name. A new item is marked as a status variable and given
// the declared value.
void DeclareStatusVariable(const TDeclaredVar& v) {
    if (!ParamCollection || ParamCollection->FindItem(v.Name)) return;
    if (v.Type < 1 || v.Type > 4) return; // no value of its own: nothing to declare
    TParamCollectionItem* item = nullptr;
    try {
        // The declared type number is cast straight to TParamType, so 1 to 4 must mean the same in
        // both.
        item = ParamCollection->AddNamedParam(static_cast<TParamType>(v.Type), v.Name);
    } catch (const EVobeError&) {
        return; // a name the store refuses
    }
    if (!item) return;
    item->Status = true;
    switch (v.Type) {
    case 1: item->SetAsInt(v.IntValue); break;
    case 2: item->SetAsFloat(v.FloatValue); break;
    case 3: item->SetAsBool(v.BoolValue); break;
    case 4: item->SetAsStr(v.StrValue); break;
    }
}

// This and the other file steps below answer false, 0 or empty, or do nothing, when no FileManager
// exists.
bool TPlayerProjectHost::FileExists(const std::string& name) {
    return FileManager && FileManager->Exists(name);
}

bool TPlayerProjectHost::HasBaseFolder() {
    return FileManager && !FileManager->BaseFolder().empty();
}

void TPlayerProjectHost::SetBaseFolder(const std::string& folder) {
    if (FileManager) FileManager->SetBaseFolder(folder);
}

bool TPlayerProjectHost::MountArchive(const std::string& path) {
    // A negative result from MountFile counts as failure.
    return FileManager && FileManager->MountFile(path) >= 0;
}

int32_t TPlayerProjectHost::MountedCount() {
    return FileManager ? FileManager->ArchiveCount() : 0;
}

bool TPlayerProjectHost::RequestDisk(int32_t disk) {
    return FileManager && FileManager->RequestDisk(disk);
}

bool TPlayerProjectHost::RealFileExists(const std::string& path) {
    return vobe::FileExists(path);
}

void TPlayerProjectHost::LoadRealFile(const std::string& path, TMemoryStream& dest) {
    dest.Clear();
    dest.LoadFromFile(path);
    // Rewound after loading, so callers read from the start.
    dest.SetPosition(0);
}

std::string TPlayerProjectHost::ExeFolder() {
    return vobe::ExeFolder();
}

std::vector<std::string> TPlayerProjectHost::CDRoots() {
    return FileManager ? FileManager->CdRoots() : std::vector<std::string>();
}

TBoxAnswer TPlayerProjectHost::MessageBox(const std::string& text, const std::string& caption,
                                          TBoxKind kind) {
    uint32_t flags = MB_OK | MB_ICONINFORMATION;
    int headless = 0;
    switch (kind) {
    case bkWarning: flags = MB_OK | MB_ICONWARNING; break;
    case bkInformation: break;
    case bkOkCancelInformation: flags = MB_OKCANCEL | MB_ICONINFORMATION; break;
    case bkQuitQuestion:
        flags = MB_OKCANCEL | MB_ICONINFORMATION;
        // Only the quit question passes IDOK as the last argument to vobe::MessageBox; the other
        // kinds pass 0.
        headless = IDOK;
        break;
    }
    // Any result other than IDOK is read as Cancel.
    return vobe::MessageBox(text, caption, flags, headless) == IDOK ? baOk : baCancel;
}

std::unique_ptr<TGameSaver> TPlayerProjectHost::CreateSaver() {
    auto saver = std::make_unique<TGameSaver>(RealPath(SaveFolder() + "save.dat"));
    // Each warning goes to the trace log unchanged and to standard error after SjisToUtf8, with a
    // "vobeplayer: " prefix.
    saver->Warn = [](const std::string& line) {
        VobeLogWrite(line);
        const std::string text = "vobeplayer: " + SjisToUtf8(line) + "\n";
        std::fwrite(text.data(), 1, text.size(), stderr);
    };
    return saver;
}

TSaveParts TPlayerProjectHost::SaveParts() {
    TSaveParts parts;
    // Read from the process-wide objects at each call, so the parts always reflect the current
    // globals.
    parts.Scene = Bases;
    parts.Text = TextRecords();
    parts.Params = ParamCollection;
    parts.Tables = DBManager;
    parts.Pictures = VaskMan;
    return parts;
}

} // namespace vobe
