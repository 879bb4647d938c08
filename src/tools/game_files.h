// The files of a game as the tools read it: the loose files of a built folder over the entries of its
// game.dat, or the entries of an archive file (a program with an appended archive included).
#pragma once

#include <string>
#include <vector>

#include "archive/vf_archive.h"

namespace vobe::tool {

class TGameFiles {
public:
    // Raises EToolError naming the game as given (UTF-8) when it is neither.
    explicit TGameFiles(const std::string& utf8Game);

    // Every file once, loose files first, in listing and then directory order (Shift-JIS names).
    const std::vector<std::string>& Names() const { return FNames; }
    bool Has(const std::string& name) const;
    // The file's content (position 0); raises EToolError naming it.
    void Load(const std::string& name, TMemoryStream& dest);
    // "GAME:NAME" for messages (UTF-8, '/').
    std::string Shown(const std::string& name) const;
    // The loose-file folder (with '\'), "" for an archive file.
    const std::string& Folder() const { return FBase; }
    // The archive read (its entries in directory order); none when EntryCount() is 0 and no archive.
    TVrFileCollection& Archive() { return FArchive; }
    bool HasArchive() const { return FHasArchive; }

private:
    std::string FShown, FBase;
    TVrFileCollection FArchive;
    bool FHasArchive = false;
    std::vector<std::string> FNames;
};

// A new output folder, written under a temporary name ("OUT.partial") and renamed to its own name by
// Commit, so that a failure never leaves half of it; the temporary folder goes when Commit is not reached.
class TOutputFolder {
public:
    // Raises EToolError when OUT is a file or a folder that holds files already.
    explicit TOutputFolder(const std::string& utf8Out);
    ~TOutputFolder();
    TOutputFolder(const TOutputFolder&) = delete;
    TOutputFolder& operator=(const TOutputFolder&) = delete;

    // Writes the file at the relative player path, making its folders.
    void Write(const std::string& rel, const TMemoryStream& data);
    void Write(const std::string& rel, const std::string& bytes);
    void Commit();

private:
    std::string FShown, FPath, FTemp;
    bool FDone = false;
};

} // namespace vobe::tool
