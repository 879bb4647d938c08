// The running game: the project file vobe.vpb, finding the game data, the disks the game's folders
// lie on, and the start and end of the program.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/stream.h"
#include "script/call_man.h"
#include "script/game_save.h"
#include "script/mes_text_source.h"

namespace vobe {

constexpr int32_t ProjectVersion = 110;

// A variable the project declares; it becomes a status variable at start.
struct TDeclaredVar {
    uint8_t Type = 0; // 1 integer, 2 float, 3 boolean, 4 string; other types carry no value
    std::string Name;
    int32_t IntValue = 0;
    long double FloatValue = 0;
    bool BoolValue = false;
    std::string StrValue;
};

struct TFolderDisk {
    std::string Folder;
    int32_t Disk = 0;
};

// Which folders of the game lie on which disk.
class TFolderDiskList {
public:
    void Clear() { FItems.clear(); }
    void Add(const std::string& folder, int32_t disk) { FItems.push_back({folder, disk}); }
    int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
    const TFolderDisk& Items(int32_t i) const { return FItems[static_cast<size_t>(i)]; }
    // The disk of the nearest listed folder that holds the file; 0 when none does.
    int32_t DiskOf(const std::string& name) const;

private:
    std::vector<TFolderDisk> FItems;
};

// The content of vobe.vpb, with the defaults of older versions applied.
struct TProjectFile {
    int32_t Version = ProjectVersion;
    std::string Title;
    int32_t Width = 640, Height = 480;
    int32_t FullWidth = 640, FullHeight = 480;
    std::string StartPage;
    std::string ExitPage;
    std::string RegistryKey;
    int32_t ImageKey = 0;
    bool SaveStatusEnabled = true;
    bool FrameWaitEnabled = true;
    std::string MediaExtensions = ".wav.wma.ogg.mid";
    std::string DiskMessage;
    std::string QuitMessage;
    std::vector<TDeclaredVar> Variables;
    std::vector<TFolderDisk> Folders;

    // Reads the file. A version above 110 reads only the version (NewerThanPlayer then holds);
    // damaged data raises an error that names the project file.
    void LoadFromStream(TStream& s);
    // Writes version 110.
    void SaveToStream(TStream& s) const;
    bool NewerThanPlayer() const { return Version > ProjectVersion; }
};

// Box flags and answers, as the platform's message box takes and gives them.
// bkQuitQuestion: the OK/Cancel question that follows a refused disk prompt.
enum TBoxKind { bkWarning, bkInformation, bkOkCancelInformation, bkQuitQuestion };
enum TBoxAnswer { baOk, baCancel };

// What the project needs from the rest of the player; it lends the interpreter the same host (page
// files, the close request, the reset), with the project's own FileAvailable. The shell's is the
// player context's (TPlayerProjectHost below, completed by the shell); tests give their own. The
// defaults: no game files and no real files, nothing mounted, no boxes (a question that would end
// the game ends it), and the other steps do nothing.
class IProjectHost : public ICallManHost {
public:
    // Game files (the file manager); LoadFile and the page steps are ICallManHost's.
    virtual bool FileExists(const std::string& /*name*/) { return false; }
    virtual bool HasBaseFolder() { return false; }
    virtual void SetBaseFolder(const std::string& /*folder*/) {}
    virtual bool MountArchive(const std::string& /*archivePath*/) { return false; }
    virtual int32_t MountedCount() { return 0; }
    virtual bool RequestDisk(int32_t /*disk*/) { return false; }
    // Files on disk, by player path (discovery looks beside the player and on CD roots).
    virtual bool RealFileExists(const std::string& /*path*/) { return false; }
    virtual void LoadRealFile(const std::string& path, TMemoryStream& dest);
    // The player's folder (empty: none).
    virtual std::string ExeFolder() { return {}; }
    // Roots of the CD-ROM drives that hold a medium, with a trailing '\', in drive order.
    virtual std::vector<std::string> CDRoots() { return {}; }
    // A game folder was given on the command line: discovery is skipped.
    virtual bool HasGameFolderArgument() { return false; }
    virtual TBoxAnswer MessageBox(const std::string& /*text*/, const std::string& /*caption*/,
                                  TBoxKind kind) {
        return kind == bkQuitQuestion ? baOk : baCancel;
    }
    // Application title and window caption.
    virtual void SetTitle(const std::string& /*title*/) {}
    // The zoom transition's default centre.
    virtual void SetZoomCenter(int32_t /*x*/, int32_t /*y*/) {}
    // Declared variable: create it as a status variable when no variable of its name exists yet.
    virtual void DeclareVariable(const TDeclaredVar& /*v*/) {}
    // Steps around the status section of the save file, read at start and written at the end.
    virtual void StatusLoad() {}
    virtual void StatusSave() {}
    // The save file of this game (null: the game neither saves nor loads) and the records it carries
    // (the project adds its interpreter).
    virtual std::unique_ptr<TGameSaver> CreateSaver() { return nullptr; }
    virtual TSaveParts SaveParts() { return {}; }
    // The interpreter the project runs, over `host`.
    virtual std::unique_ptr<TCallMan> CreateInterpreter(ICallManHost& host) {
        return std::make_unique<TCallMan>(host);
    }
};

// A declared variable becomes a status variable unless the status save brought it already.
void DeclareStatusVariable(const TDeclaredVar& v);

class TProject {
public:
    // The start sequence. A game that cannot start leaves Terminating set (see Started()).
    explicit TProject(IProjectHost& host);
    // The end sequence: the exit page, then the status.
    ~TProject();
    TProject(const TProject&) = delete;
    TProject& operator=(const TProject&) = delete;

    // One frame of the script.
    void RunFrame();
    // A pending game load or save, once per frame (the load first); true when a load was asked for
    // (the frame step then skips drawing one frame).
    bool ProcessSaveLoad();
    // The status record into the save file (after every game save and at the end).
    void StatusSave();
    bool FileAvailable(const std::string& name);
    int32_t DiskOf(const std::string& name) const { return FFolders.DiskOf(name); }

    bool Started() const { return FStarted; }
    // Why the game did not start, for logs (the player itself stays silent where the system does).
    const std::string& StartError() const { return FStartError; }

    std::string Title;
    int32_t Width = 0, Height = 0;
    int32_t FullWidth = 0, FullHeight = 0;
    std::string StartPage;
    std::string ExitPage;
    std::string RegistryKey;
    int32_t ImageKey = 0;
    bool SaveStatusEnabled = true;
    bool FrameWaitEnabled = true;
    std::string MediaExtensions;
    int32_t LoadSlot = -1, SaveSlot = -1;
    std::string SavePage, SaveCaption;
    int32_t SaveIndex = 0;
    TSlotCaptions SlotCaptions;
    std::string DiskMessage, QuitMessage;

    TCallMan* Interpreter() const { return FInterpreter.get(); }
    const TFolderDiskList& Folders() const { return FFolders; }

private:
    void Start();
    bool DiscoverGameData();
    bool SearchDisks(const std::string& title);
    bool ReadProject();
    void ReadOriginalFolders();
    TSaveParts Parts();

    // The interpreter's host: the project's, with the project's FileAvailable.
    class TInterpreterHost : public ICallManHost {
    public:
        explicit TInterpreterHost(TProject& project) : FProject(project) {}
        bool FileAvailable(const std::string& name) override { return FProject.FileAvailable(name); }
        void LoadFile(const std::string& name, TMemoryStream& dest) override {
            FProject.FHost.LoadFile(name, dest);
        }
        void RebuildAndClose(const std::string& caption, const std::string& text) override {
            FProject.FHost.RebuildAndClose(caption, text);
        }
        void PostClose() override { FProject.FHost.PostClose(); }
        void ClearTables() override { FProject.FHost.ClearTables(); }
        void ClearHistory() override { FProject.FHost.ClearHistory(); }
        void RequestSave(int32_t slot, const std::string& page, int32_t index,
                         const std::string& caption) override {
            FProject.SaveSlot = slot;
            FProject.SavePage = page;
            FProject.SaveIndex = index;
            FProject.SaveCaption = caption;
        }
        void RequestLoad(int32_t slot) override { FProject.LoadSlot = slot; }

    private:
        TProject& FProject;
    };

    IProjectHost& FHost;
    TInterpreterHost FInterpreterHost{*this};
    TFolderDiskList FFolders;
    std::unique_ptr<TCallMan> FInterpreter;
    // The message windows read their texts from the interpreter's pages.
    std::unique_ptr<TPageTextSourceScope> FTexts;
    std::unique_ptr<TGameSaver> FSaver;
    bool FStarted = false;
    std::string FStartError;
};

// The host in the running player: the file manager, the variable store, the platform's boxes, the
// CD-ROM roots and the player's folder. The shell adds the window's close request, the folder argument
// and the text history.
class TPlayerProjectHost : public IProjectHost {
public:
    bool FileExists(const std::string& name) override;
    bool HasBaseFolder() override;
    void SetBaseFolder(const std::string& folder) override;
    bool MountArchive(const std::string& archivePath) override;
    int32_t MountedCount() override;
    bool RequestDisk(int32_t disk) override;
    bool RealFileExists(const std::string& path) override;
    void LoadRealFile(const std::string& path, TMemoryStream& dest) override;
    std::string ExeFolder() override;
    std::vector<std::string> CDRoots() override;
    TBoxAnswer MessageBox(const std::string& text, const std::string& caption, TBoxKind kind) override;
    void DeclareVariable(const TDeclaredVar& v) override { DeclareStatusVariable(v); }
    // save.dat in the player's save folder; problems that do not stop the game go to the trace log
    // and standard error.
    std::unique_ptr<TGameSaver> CreateSaver() override;
    // The scene, the variable store, the data tables and the picture cache; the text records are the
    // shell's (TextRecords).
    TSaveParts SaveParts() override;
    virtual ITextRecords* TextRecords() { return nullptr; }
};

// The process-wide project: created by the window's InitializeGame, freed by FinalizeGame.
extern TProject* Project;

} // namespace vobe
