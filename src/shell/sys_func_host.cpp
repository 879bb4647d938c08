// What the system functions reach in the running player: the scene's components, the project's files
// and interpreter, the display modes, the desktop, and the data tables.
#include "shell/sys_func_host.h"

#include <memory>

#include "archive/file_manager.h"
#include "archive/stream.h"
#include "components/sys_func_scene.h"
#include "core/error.h"
#include "data/db_functions.h"
#include "data/db_table.h"
#include "platform/desktop.h"
#include "platform/file.h"
#include "platform/file_info.h"
#include "platform/paths.h"
#include "script/call_man.h"
#include "script/project.h"
#include "shell/form_view.h"
#include "shell/screen_manager.h"

namespace vobe {

namespace {

// Implements the game-side system functions by forwarding to the player globals Project, FormView
// and FileManager. Each method tests its global for null first and gives false, an empty string or
// no change when it is absent, so calls made before a project is loaded do nothing.
class TPlayerSysFuncGame : public ISysFuncGame {
public:
    // The stack is deleted through the project's interpreter; the result is false when there is no
    // project, no interpreter, or the interpreter refuses.
    bool DeleteStack(int32_t i) override {
        TCallMan* interpreter = Project ? Project->Interpreter() : nullptr;
        return interpreter && interpreter->DeleteStack(i);
    }
    // Linear search of SlotCaptions: the first pair whose slot matches gives the caption, and no
    // match or no project gives an empty string.
    std::string GetSaveCaption(int32_t slot) override {
        if (Project)
            for (const auto& [caption, s] : Project->SlotCaptions)
                if (s == slot) return caption;
        return std::string();
    }
    // Appends without clearing, so both vectors grow in step: captions[i] belongs to slots[i], in
    // SlotCaptions order.
    void ListSaves(std::vector<std::string>& captions, std::vector<int32_t>& slots) override {
        if (!Project) return;
        for (const auto& [caption, slot] : Project->SlotCaptions) {
            captions.push_back(caption);
            slots.push_back(slot);
        }
    }
    // The mode fills the array as width, height, bits, refresh. The index must lie in [0, number
    // of modes): with three modes, i = 3 or i = -1 gives false and leaves the array untouched.
    bool GetDisplayMode(int32_t i, int32_t (&mode)[4]) override {
        TScreenManager* sm = FormView ? FormView->ScreenMan() : nullptr;
        if (!sm || i < 0 || i >= static_cast<int32_t>(sm->Modes().size())) return false;
        const TDisplayMode& m = sm->Modes()[static_cast<size_t>(i)];
        mode[0] = m.Width;
        mode[1] = m.Height;
        mode[2] = m.Bits;
        mode[3] = m.Refresh;
        return true;
    }
    bool FileAvailable(const std::string& name) override { return Project && Project->FileAvailable(name); }
    // Only EVobeError from LoadToStream becomes false; any other exception type passes to the
    // caller.
    bool LoadFile(const std::string& name, TMemoryStream& dest) override {
        if (!FileManager) return false;
        try {
            FileManager->LoadToStream(dest, name);
            return true;
        } catch (const EVobeError&) {
            return false;
        }
    }
    bool FileExists(const std::string& name) override { return FileManager && FileManager->Exists(name); }
    // The base folder when the player may write there, else the save folder, which the file manager
    // then searches too, so that the game finds what it wrote.
    std::string WritableGameFolder() override {
        if (!FileManager) return std::string();
        const std::string base = FileManager->BaseFolder();
        if (!base.empty() && DirectoryWritable(base)) return base;
        const std::string save = SaveFolder();
        // If the save folder cannot be made or written, the game gets an empty string and no
        // folder is added to the search.
        if (!CreateDir(save) || !DirectoryWritable(save)) return std::string();
        FileManager->AddWrittenFolder(save);
        return save;
    }
    void DeleteAtExit(const std::string& path) override { AddExitDeletion(path); }
    std::string BaseFolder() override { return FileManager ? FileManager->BaseFolder() : std::string(); }
    // The name is ignored: the whole file cache is cleared, whatever one file changed.
    void DropCachedFile(const std::string&) override {
        if (FileManager) FileManager->ClearCache();
    }
    void OpenUrl(const std::string& url) override { OpenWebAddress(url); }
    // The wallpaper picture lives in the player's own data folder, never in a system folder.
    std::string WallpaperPath() override {
        const std::string folder = UserDataFolder();
        // An empty string when the folder cannot be created, so callers never get a path into a
        // missing folder.
        return ForceDirectories(folder) ? folder + "vobewall.bmp" : std::string();
    }
    bool SetDesktopWallpaper(const std::string& path, int32_t style) override {
        return vobe::SetDesktopWallpaper(path, style);
    }
};

// Scene and Game live for the whole process; Tables is made and freed by the two functions below.
TSysFuncScene Scene;
TPlayerSysFuncGame Game;
std::unique_ptr<TDBFunctions> Tables;

} // namespace

// DBManager must exist first because TDBFunctions is built on *DBManager. The manager then gets
// the scene, game and table providers in that order.
void CreatePlayerSysFuncs() {
    CreateDBManager();
    Tables = std::make_unique<TDBFunctions>(*DBManager, &Game);
    CreateSysFuncMan({&Scene, &Game, Tables.get()});
}

// Teardown runs in reverse: the manager that points at Tables goes first, then Tables, then the
// DBManager it was built on.
void FreePlayerSysFuncs() {
    FreeSysFuncMan();
    Tables.reset();
    FreeDBManager();
}

} // namespace vobe
