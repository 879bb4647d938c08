// Game saves and the status record: what goes into an entry of save.dat and how it comes back, and
// the saver that rewrites save.dat for the project (the game save and load commands, the status at
// start and at the end).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "archive/stream.h"

namespace vobe {

class TVobeBaseList;
class ITextRecords;
class TCallMan;
class TParamCollection;
class TDBManager;
class TVaskCollection;

constexpr int32_t GameSaveVersion = 134;
constexpr int32_t OldestGameSave = 107; // older game saves are refused
constexpr int32_t StatusSaveVersion = 103;

// The records a save carries; a null part is written as its empty record and skipped when read.
struct TSaveParts {
    TVobeBaseList* Scene = nullptr;
    ITextRecords* Text = nullptr;
    TCallMan* Interpreter = nullptr;
    TParamCollection* Params = nullptr;
    TDBManager* Tables = nullptr;
    TVaskCollection* Pictures = nullptr; // the dither flag
};

// The head of a game save: version, caption, resume page and index.
struct TGameSaveHead {
    int32_t Version = 0;
    std::string Caption;
    std::string ResumePage;
    int32_t ResumeIndex = 0;
};

// Writes a whole game save (version 134).
void WriteGameSave(TStream& s, const TSaveParts& parts, const std::string& caption, const std::string& page,
                   int32_t index);
// Reads the version and the caption (and the resume fields); raises EVobeError for a save older than
// 107 or a damaged head.
TGameSaveHead ReadGameSaveHead(TStream& s);
// Reads a whole game save into the parts: scene, history, interpreter (then the resume page),
// variables, tables; then the message windows settle against the history. Raises EVobeError
// when the save is refused or damaged.
void ReadGameSave(TStream& s, const TSaveParts& parts);

// Writes the status record ("Status103", status variables, read list, dither flag, status tables).
void WriteStatusSave(TStream& s, const TSaveParts& parts);
// Reads a status record; returns its version (0 for a record without the tag). Raises EVobeError
// when it is damaged.
int32_t ReadStatusSave(TStream& s, const TSaveParts& parts);
// The version of a status record, from its first nine bytes (the stream stands after them, or at 0
// for version 0).
int32_t ReadStatusVersion(TStream& s);
// A fresh status: no status variable, no read flag, no dither, no status table.
void ClearStatus(const TSaveParts& parts);

// The captions of the saved slots, in the order the save file lists them: (caption, slot).
using TSlotCaptions = std::vector<std::pair<std::string, int32_t>>;

// save.dat for one running game.
class TGameSaver {
public:
    // realPath: save.dat's real path.
    explicit TGameSaver(std::string realPath);

    // Problems that do not stop the game (a damaged status record or slot at start, a status that
    // could not be written): one line, Shift-JIS. Default: the trace log.
    std::function<void(const std::string&)> Warn;

    // At start: the status record into the parts and the slot list. A damaged status record gives a
    // fresh status, and the damaged file is kept as save.dat.damaged; an unreadable slot is left out.
    void StatusLoad(const TSaveParts& parts, TSlotCaptions& captions);
    // The status record into save.dat; written only when `enabled` and the folder exists; failures are
    // reported through Warn only.
    void StatusSave(const TSaveParts& parts, bool enabled);
    // A game save into slot `slot` (nothing for an empty caption). The caption enters the list only
    // after the file was written; raises EVobeError with the system's error when it cannot be.
    void SaveGame(const TSaveParts& parts, int32_t slot, const std::string& page, const std::string& caption,
                  int32_t index, TSlotCaptions& captions);
    // Loads slot `slot`: false when there is no such save (or no file); raises EVobeError when the
    // save is refused or damaged.
    bool LoadGame(const TSaveParts& parts, int32_t slot);

    const std::string& RealFilePath() const { return FPath; }

private:
    void Report(const std::string& line);
    std::string FPath;
    // save.dat could not be read at start and was kept aside: the next write starts a new file.
    bool FStartAfresh = false;
};

// Sets the caption of a slot in the list (replacing its caption, else appending it).
void SetSlotCaption(TSlotCaptions& captions, int32_t slot, const std::string& caption);

} // namespace vobe
