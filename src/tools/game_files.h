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

} // namespace vobe::tool
