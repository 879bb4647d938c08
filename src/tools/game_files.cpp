/*
 * Gives the tools one view of a game's files and a place to write new ones. The TGameFiles
 * constructor accepts either a folder or an archive file: it lists the loose files first, then
 * loads the archive and appends only those entries whose name, ignoring case, no loose file
 * already has. Load looks for a loose file before the archive entry, in the same order.
 * TOutputFolder writes everything under an "OUT.partial" sibling and renames it into place only in
 * Commit. Its destructor deletes that temporary folder whenever Commit did not set FDone.
 */
#include "tools/game_files.h"

#include <set>

#include "platform/cp932.h"
#include "platform/file.h"
#include "platform/file_info.h"
#include "platform/paths.h"
#include "tools/commands.h"

namespace vobe::tool {

TGameFiles::TGameFiles(const std::string& utf8Game) : FShown(utf8Game) {
    const std::string path = PlayerPath(utf8Game);
    std::string archive;
    if (DirectoryExists(path)) {
        FBase = IncludeTrailingBackslash(path);
        // game.dat is left out of the list, in any letter case, because its entries are added
        // below.
        for (const std::string& rel : ListFilesRecursive(FBase))
            if (!AnsiSameText(rel, "game.dat")) FNames.push_back(rel);
        if (FileExists(FBase + "game.dat")) archive = FBase + "game.dat";
    } else if (FileExists(path)) {
        archive = path;
    } else {
        RaiseFile(utf8Game, "no such file or folder");
    }
    // A folder without game.dat has loose files only, so FArchive stays empty and FHasArchive
    // stays false.
    if (archive.empty()) return;
    try {
        FArchive.LoadFromFile(archive);
    } catch (const EVobeError& e) {
        // When the game is a folder, the message names the game.dat inside it; otherwise it names
        // the file given.
        RaiseFile(FBase.empty() ? utf8Game : utf8Game + "/game.dat", "not a readable archive", e);
    }
    FHasArchive = true;
    std::set<std::string> loose;
    // Names are upper-cased so the check ignores case. A loose "a.txt" hides the archive entry
    // "A.TXT", which keeps each file in FNames once.
    for (const std::string& n : FNames) loose.insert(AnsiUpperCase(n));
    for (int32_t i = 0; i < FArchive.EntryCount(); ++i) {
        const std::string& n = FArchive.Entry(i)->GetName();
        if (loose.insert(AnsiUpperCase(n)).second) FNames.push_back(n);
    }
}

bool TGameFiles::Has(const std::string& name) const {
    for (const std::string& n : FNames)
        if (AnsiSameText(n, name)) return true;
    return false;
}

void TGameFiles::Load(const std::string& name, TMemoryStream& dest) {
    try {
        // A loose file wins over an archive entry of the same name. For an archive file FBase is
        // "", so only the archive is searched.
        if (!FBase.empty() && FileExists(FBase + name)) {
            dest.LoadFromFile(FBase + name);
        } else if (TVrFile* e = FArchive.FindEntry(name)) {
            FArchive.LoadEntryData(*e, dest);
        } else {
            RaiseFile(Shown(name), "no such file in the game");
        }
    } catch (const EVobeError& e) {
        // Read failures from the file or the archive are reported under the "GAME:NAME" form.
        RaiseFile(Shown(name), "cannot be read", e);
    }
    // The stream is rewound so callers read from the start, whichever source filled it.
    dest.SetPosition(0);
}

std::string TGameFiles::Shown(const std::string& name) const {
    return FShown + ":" + SystemText(name);
}

TOutputFolder::TOutputFolder(const std::string& utf8Out) : FShown(utf8Out), FPath(PlayerPath(utf8Out)) {
    if (FileExists(FPath) || (DirectoryExists(FPath) && !ListFilesRecursive(FPath).empty()))
        RaiseFile(utf8Out, "is there already; give a new folder");
    const std::string folder = IncludeTrailingBackslash(FPath);
    // The trailing backslash is dropped before the suffix is added, so "C:\out\" gives
    // "C:\out.partial".
    FTemp = folder.substr(0, folder.size() - 1) + ".partial";
    // Leftovers of an earlier unfinished run are removed so none of their files end up in the
    // result.
    RemoveTree(FTemp);
}

TOutputFolder::~TOutputFolder() {
    if (!FDone) RemoveTree(FTemp);
}

void TOutputFolder::Write(const std::string& rel, const TMemoryStream& data) {
    // Every write goes under the temporary folder, so nothing appears at FPath before Commit.
    const std::string target = FTemp + "\\" + rel;
    if (!ForceDirectories(ExtractFilePath(target)))
        RaiseFile(FShown, "cannot create a folder for " + SystemText(rel));
    try {
        data.SaveToFile(target);
    } catch (const EVobeError& e) {
        RaiseFile(FShown, "cannot write " + SystemText(rel), e);
    }
}

void TOutputFolder::Write(const std::string& rel, const std::string& bytes) {
    TMemoryStream m;
    // WriteBuffer is skipped for empty text; the empty stream still saves as an empty file.
    if (!bytes.empty()) m.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
    Write(rel, m);
}

void TOutputFolder::Commit() {
    // The constructor let through only a missing or empty folder; an empty one is removed so the
    // rename can take its name.
    if (DirectoryExists(FPath)) RemoveEmptyFolder(FPath);
    if (!RenamePath(FTemp, FPath)) RaiseFile(FShown, "cannot be made (renaming the finished folder failed)");
    // This is set only after the rename succeeded. If the rename fails, RaiseFile leaves FDone
    // false and the destructor deletes the temporary folder.
    FDone = true;
}

} // namespace vobe::tool
