// The system functions: TSysFuncMan performs every function of the table (sys_func_table.h). The
// functions on text, numbers, dates, arrays and variables work here alone; those that reach the scene,
// the running game, the game's files and the data tables go through the narrow interfaces below, which
// the layers above hand in. A piece not handed in answers as a missing component, file or table does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "values/sys_func_table.h"

namespace vobe {

class TMemoryStream;

// The scene's components (looked up by name; a missing one gives false, and the function returns
// nothing).
class ISysFuncScene {
public:
    virtual ~ISysFuncScene() = default;
    virtual bool Exists(const std::string&) { return false; }
    // D receives the property (its type is the property's).
    virtual bool GetProp(const std::string&, int32_t, TCustomParam&) { return false; }
    virtual void SetProp(const std::string&, int32_t, const TCustomParam&) {}
    enum TItemFlag { ifCheck, ifEnabled, ifVisible };
    // The flag of one item; `item` is the function's item argument (an index, or for a preview menu
    // possibly an item's name).
    virtual bool GetItemFlag(const std::string&, TItemFlag, const TCustomParam&, bool&) { return false; }
    virtual void SetItemFlag(const std::string&, TItemFlag, const TCustomParam&, bool) {}
    // The trimmed item texts of a component; false when it does not exist.
    virtual bool ItemTexts(const std::string&, std::vector<std::string>&) { return false; }
    // Names of the components of type code `type` (0: any) under `parent` ("": the whole scene).
    virtual void ListCompo(uint8_t, const std::string&, std::vector<std::string>&) {}
    // Screen point to the component's coordinates and back; false when it does not exist.
    virtual bool ScreenToClient(const std::string&, int32_t&, int32_t&) { return false; }
    virtual bool ClientToScreen(const std::string&, int32_t&, int32_t&) { return false; }
    virtual bool InPrimary(const std::string&) { return false; }
    // The scene's size.
    virtual bool SceneSize(int32_t&, int32_t&) { return false; }
    // A capture of the active base (or the other one) resampled to width x height, as a layered
    // image: into the stream, or into the file (a player path). False when it could not be made.
    virtual bool CaptureToStream(bool, int32_t, int32_t, TMemoryStream&) { return false; }
    virtual bool CaptureToFile(bool, int32_t, int32_t, const std::string&) { return false; }
    // The active base's picture as a Windows bitmap file (a player path).
    virtual bool WriteBaseBitmap(const std::string&) { return false; }
    // A picture the picture cache can make (a game image) as a Windows bitmap file (a player path).
    virtual bool WritePictureBitmap(const std::string&, const std::string&) { return false; }
    // Forget a cached copy of a picture.
    virtual void PurgePicture(const std::string&) {}
};

// The running game: the interpreter, saves, the project's file search, the display and the desktop.
class ISysFuncGame {
public:
    virtual ~ISysFuncGame() = default;
    virtual bool DeleteStack(int32_t) { return false; }
    virtual std::string GetSaveCaption(int32_t) { return std::string(); }
    // The saved games the project lists: captions and slot numbers.
    virtual void ListSaves(std::vector<std::string>&, std::vector<int32_t>&) {}
    // Width, height, depth and frequency of display mode i.
    virtual bool GetDisplayMode(int32_t, int32_t (&)[4]) { return false; }
    // The project finds the file (archive, folder or another disk of the set).
    virtual bool FileAvailable(const std::string&) { return false; }
    // The whole file through the file manager; false when it cannot be read.
    virtual bool LoadFile(const std::string&, TMemoryStream&) { return false; }
    // The file manager finds a file of that name.
    virtual bool FileExists(const std::string&) { return false; }
    // The folder a game's own files go to: the game's base folder when it can be written, else the
    // player's save folder (which the file manager then also searches). A player path with a final
    // '\'; "" when there is none.
    virtual std::string WritableGameFolder() { return std::string(); }
    // The game's base folder ("" when there is none).
    virtual std::string BaseFolder() { return std::string(); }
    // Stores the stream as the file manager's memory file of that name.
    virtual bool StoreMemoryFile(const std::string&, TMemoryStream&) { return false; }
    // The file manager forgets its cached copy of a name.
    virtual void DropCachedFile(const std::string&) {}
    // Deletes the file (a player path) when the player exits.
    virtual void DeleteAtExit(const std::string&) {}
    // Hands an http or https address to the desktop's browser.
    virtual void OpenUrl(const std::string&) {}
    // The wallpaper picture's player path (in the player's data folder), and setting it as the desktop
    // wallpaper (style 0 centre, 1 tile, 2 stretch) when the player's settings allow it.
    virtual std::string WallpaperPath() { return std::string(); }
    virtual bool SetDesktopWallpaper(const std::string&, int32_t) { return false; }
};

// The data tables: functions 87..124 are performed by the table manager's side.
class ISysFuncTables {
public:
    virtual ~ISysFuncTables() = default;
    virtual void CallTableFunction(TCustomParam&, int32_t, const TParamList&) {}
};

struct TSysFuncHost {
    ISysFuncScene* Scene = nullptr;
    ISysFuncGame* Game = nullptr;
    ISysFuncTables* Tables = nullptr;
};

class TSysFuncMan : public ISysFunctions {
public:
    // Null members of the host answer as above.
    explicit TSysFuncMan(TSysFuncHost host = {});
    void CallFunction(TCustomParam& D, int32_t k, int32_t lastIndex, const TParamList& args) override;

    void SetHost(TSysFuncHost host);

private:
    void Text(TCustomParam& D, int32_t k, const TParamList& a);
    void Numbers(TCustomParam& D, int32_t k, const TParamList& a);
    void Dates(TCustomParam& D, int32_t k, const TParamList& a);
    void Arrays(TCustomParam& D, int32_t k, const TParamList& a);
    void Components(TCustomParam& D, int32_t k, const TParamList& a);
    void Files(TCustomParam& D, int32_t k, const TParamList& a);
    bool SaveScreen(const TParamList& a);
    bool SetWallPaper(const TParamList& a);
    void Calc(TCustomParam& D, const std::string& text);

    ISysFuncScene* FScene;
    ISysFuncGame* FGame;
    ISysFuncTables* FTables;
    int32_t FCalcDepth = 0;
};

// The player's dispatcher: made by the shell at start-up beside the variable store (it registers
// itself as SysFunctions) and freed at shutdown.
extern TSysFuncMan* SysFuncMan;
TSysFuncMan* CreateSysFuncMan(TSysFuncHost host = {});
void FreeSysFuncMan();

// A game-side file name the functions may write: relative, without a drive, and without a ".."
// component (Shift-JIS, '\' or '/' separators).
bool IsSafeGameFileName(const std::string& name);

} // namespace vobe
