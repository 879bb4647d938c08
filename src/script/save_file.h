// The save file save.dat: a VF archive of game saves ("GAMESAVEDATA" + slot) and the status record
// ("STATUSSAVEDATA"). Nothing a player saved may be lost: the file is read whole, one entry is
// replaced in memory while every other entry is carried over as its stored bytes (a damaged one
// included, so that it never stops another save), and the new archive replaces the old file
// atomically, the previous file kept as save.dat.bak.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "archive/stream.h"
#include "archive/vf_archive.h"

namespace vobe {

extern const char* const StatusSaveName; // "STATUSSAVEDATA"
// "GAMESAVEDATA" + the slot in decimal.
std::string GameSaveName(int32_t slot);
// The slot of an entry named "GAMESAVEDATA" + a number >= 0 (any letter case); false otherwise.
bool ParseGameSaveName(const std::string& name, int32_t& slot);

class TSaveFile {
public:
    // realPath: the file (real path); the backup and the damaged copy lie beside it.
    explicit TSaveFile(std::string realPath);

    // Reads the file: a missing file is an empty archive. Raises EVobeError when the file cannot be
    // read or its directory is damaged.
    void Open();
    // Whether the file existed when it was opened.
    bool Existed() const { return FExisted; }
    TVrFileCollection& Entries() { return FEntries; }
    // The entry's content, decompressed: false when there is no such entry; raises EVobeError when it
    // is damaged.
    bool ReadEntry(const std::string& name, TMemoryStream& dest);
    // The entry of that name now holds `data` (a new memory entry at the end of the directory).
    void PutEntry(const std::string& name, const TMemoryStream& data);
    // The whole archive as it would be written.
    void WriteArchive(TMemoryStream& dest);
    // Writes the archive over the file (atomically, the old file kept as .bak). Raises EVobeError with
    // the system's error text when it cannot; the old file is then whole.
    void Write();
    // Keeps a copy of the file as save.dat.damaged (the status record could not be read); false when
    // the copy failed.
    bool KeepDamagedCopy();

    const std::string& RealFilePath() const { return FPath; }

private:
    std::string FPath;
    bool FExisted = false;
    TVrFileCollection FEntries;
};

} // namespace vobe
