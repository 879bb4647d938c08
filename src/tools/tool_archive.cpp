// vobetool archive list|cat|extract|pack|verify.
#include <cstdio>
#include <set>
#include <string>

#include "archive/file_manager.h"
#include "archive/vf_archive.h"
#include "platform/cp932.h"
#include "platform/file.h"
#include "platform/file_info.h"
#include "platform/paths.h"
#include "tools/commands.h"

namespace vobe::tool {

namespace {

// The file `extract` writes beside the entries and `pack --manifest` reads: the entries' order,
// stored flags, times and checksum kinds, so that a repack reproduces the archive.
const char* const ManifestName = ".vobearchive";
// Extract writes this as the manifest's first line; ReadManifest skips it as a '#' line.
const char* const ManifestHead =
    "# vobetool archive manifest: NAME<TAB>STORED<TAB>TIME<TAB>PLAIN, in archive order";

int Usage() {
    std::fputs("usage: vobetool archive list ARCHIVE\n"
               "       vobetool archive cat [--force] ARCHIVE NAME\n"
               "       vobetool archive extract ARCHIVE DIR\n"
               "       vobetool archive pack [--manifest] DIR ARCHIVE\n"
               "       vobetool archive verify ARCHIVE\n",
               stderr);
    // A wrong command line exits with status 1.
    return 1;
}

// Mounts the archive as the file manager mounts one; a missing file is an error here, not a folder.
void Open(TVrFileCollection& c, const std::string& utf8Path) {
    const std::string path = PlayerPath(utf8Path);
    // Existence is checked before loading so that a missing path is reported as missing.
    if (!FileExists(path)) RaiseFile(utf8Path, "no such file");
    try {
        c.LoadFromFile(path);
    } catch (const EVobeError& e) {
        RaiseFile(utf8Path, "not a readable archive", e);
    }
}

bool WriteAll(std::FILE* f, const TMemoryStream& m) {
    const size_t n = static_cast<size_t>(m.Bytes().size());
    // An empty stream writes nothing and counts as success; otherwise every byte must be written.
    return n == 0 || std::fwrite(m.Memory(), 1, n, f) == n;
}

std::string Hex8(uint32_t v) {
    char b[9];
    // The result is eight lower-case hex digits, e.g. 0x1A2B gives "00001a2b". This is the TIME
    // width that ReadManifest requires.
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}

// The components of a name; '/' separates too, as it would on this system's file names.
std::vector<std::string> SplitEntryName(const std::string& path) {
    // The list starts with one empty part: "a\b" gives {"a","b"}, "a\" gives {"a",""} and "" gives
    // {""}.
    std::vector<std::string> parts(1);
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        // A Shift-JIS lead byte takes its trail byte with it, so a trail byte of 0x5C is not read
        // as '\'. A lead byte at the very end is kept as a single byte.
        if (IsDBCSLeadByte(c) && i + 1 < path.size()) {
            parts.back() += path.substr(i, 2);
            ++i;
        } else if (c == '\\' || c == '/') {
            parts.emplace_back();
        } else {
            parts.back() += static_cast<char>(c);
        }
    }
    return parts;
}

// An entry name that stays inside the destination folder: relative, without "." or ".." components.
bool SafeEntryName(const std::string& name) {
    // A leading '\' and a drive such as "C:" are refused here. A leading '/', doubled separators
    // and trailing separators all leave an empty component, which the loop refuses.
    if (name.empty() || name[0] == '\\' || (name.size() >= 2 && name[1] == ':')) return false;
    for (const std::string& part : SplitEntryName(name))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

// Reads one entry (decompressed, into `data`) and compares its checksum where the archive's version
// stores one. Returns what is wrong with it, "" when nothing is.
std::string CheckEntry(TVrFileCollection& c, TVrFile& e, TMemoryStream& data) {
    try {
        c.LoadEntryData(e, data);
    } catch (const EVobeError& x) {
        // The stream is cleared so the caller never gets a part of the data.
        data.Clear();
        return "cannot be read (" + SystemText(x.Message()) + ")";
    }
    // Versions below 101 store no checksum, so only the read itself is checked.
    if (c.Version() < 101) return "";
    uint32_t sum = 0;
    // Stored entries and those flagged PlainChecksum are summed over the data as read. Other
    // entries are summed over their stored bytes. A compressed entry with Size 0 keeps the sum at
    // 0, and the directory must then hold 0.
    if (e.PlainChecksum || e.Stored) {
        sum = VfCrc32(data.Memory(), static_cast<size_t>(data.GetSize()));
    } else if (e.Size > 0) {
        // The checksum covers the stored (compressed) bytes; LoadEntryData has checked their range.
        TMemoryStream stored;
        // The stored bytes are read a second time from the archive stream, starting at the entry's
        // Offset.
        c.ArchiveStream()->SetPosition(e.Offset);
        c.ArchiveStream()->ReadToStream(stored, e.Size);
        sum = VfCrc32(stored.Memory(), static_cast<size_t>(stored.GetSize()));
    }
    // The hex values are shown so the two sums can be compared, e.g. "00000000" against
    // "1a2b3c4d".
    if (sum != e.Checksum)
        return "checksum mismatch: the directory says " + Hex8(e.Checksum) + ", the data gives " + Hex8(sum);
    return "";
}

// Control bytes other than blanks and line ends: the content is not text for a terminal.
bool LooksBinary(const TMemoryStream& m) {
    // ESC (0x1B) counts as text; DEL (0x7F) and the other control bytes do not.
    for (uint8_t b : m.Bytes())
        if ((b < 0x20 && b != '\t' && b != '\n' && b != '\r' && b != '\f' && b != 0x1B) || b == 0x7F)
            return true;
    return false;
}

struct TManifestLine {
    std::string Name; // Shift-JIS
    uint8_t Stored = 0, Plain = 0;
    int32_t Time = 0;
};

std::vector<TManifestLine> ReadManifest(const std::string& utf8Path, const std::string& path) {
    TMemoryStream m;
    try {
        m.LoadFromFile(path);
    } catch (const EVobeError& e) {
        RaiseFile(utf8Path, "cannot read the manifest", e);
    }
    const std::string text(m.Bytes().begin(), m.Bytes().end());
    std::vector<TManifestLine> lines;
    size_t start = 0;
    int no = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++no;
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f;
        size_t a = 0;
        // Fields are split at every tab, so a name containing a tab gives more than four fields
        // and the line is refused.
        for (size_t t; (t = line.find('\t', a)) != std::string::npos; a = t + 1)
            f.push_back(line.substr(a, t - a));
        f.push_back(line.substr(a));
        TManifestLine l;
        char* endp = nullptr;
        // A valid line looks like "dir/a.txt<TAB>1<TAB>00001a2b<TAB>0". STORED and PLAIN must be
        // "0" or "1", and TIME must be exactly eight characters.
        if (f.size() == 4 && (f[1] == "0" || f[1] == "1") && (f[3] == "0" || f[3] == "1") &&
            f[2].size() == 8) {
            l.Time = static_cast<int32_t>(std::strtoul(f[2].c_str(), &endp, 16));
            // strtoul must use up all eight characters, so "0000zz00" is refused.
            if (*endp == 0) {
                // Names are UTF-8 in the file and are turned back into Shift-JIS for the archive.
                l.Name = Utf8ToSjis(f[0]);
                l.Stored = f[1] == "1";
                l.Plain = f[3] == "1";
                lines.push_back(std::move(l));
                continue;
            }
        }
        // Any line that is neither blank, nor a comment, nor valid stops the read and names its
        // line.
        RaiseFile(utf8Path + ":" + std::to_string(no), "expected NAME<TAB>STORED<TAB>TIME<TAB>PLAIN");
    }
    return lines;
}

int List(const std::string& archive) {
    TVrFileCollection c;
    Open(c, archive);
    std::string out;
    for (int32_t i = 0; i < c.EntryCount(); ++i) {
        TVrFile* e = c.Entry(i);
        char line[64];
        // Each line after the name holds the size in decimal, the stored flag, then time and
        // checksum as eight hex digits, separated by tabs.
        std::snprintf(line, sizeof line, "\t%lld\t%u\t%08x\t%08x\n", static_cast<long long>(e->Size),
                      static_cast<unsigned>(e->Stored), static_cast<uint32_t>(e->Time), e->Checksum);
        out += SjisToUtf8(e->GetName());
        out += line;
    }
    std::fwrite(out.data(), 1, out.size(), stdout);
    // The exit status is 1 only when flushing standard output fails.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

int Cat(const std::string& archive, const std::string& utf8Name, bool force) {
    TVrFileCollection c;
    Open(c, archive);
    // Names come in UTF-8 from the command line; entry names are Shift-JIS.
    const std::string name = Utf8ToSjis(utf8Name);
    TVrFile* e = c.FindEntry(name);
    if (!e) RaiseFile(archive, "no entry named " + utf8Name);
    TMemoryStream m;
    try {
        c.LoadEntryData(*e, m);
    } catch (const EVobeError& x) {
        RaiseFile(archive, "entry " + utf8Name + " cannot be read", x);
    }
    // The binary check applies only when output goes to a terminal. Redirected output always gets
    // the bytes.
    if (!force && StdoutIsTerminal() && LooksBinary(m))
        RaiseFile(archive,
                  "entry " + utf8Name +
                      " is binary and is not written to a terminal (redirect the output, or give --force)");
    if (!WriteAll(stdout, m) || std::fflush(stdout) != 0) throw EToolError("cannot write to standard output");
    return 0;
}

int Verify(const std::string& archive) {
    TVrFileCollection c;
    Open(c, archive);
    TMemoryStream data;
    int32_t bad = 0;
    std::string out;
    for (int32_t i = 0; i < c.EntryCount(); ++i) {
        TVrFile* e = c.Entry(i);
        // `data` is reused for each entry, and CheckEntry refills or clears it every time.
        const std::string error = CheckEntry(c, *e, data);
        if (error.empty()) continue;
        ++bad;
        out += SjisToUtf8(e->GetName()) + "\t" + error + "\n";
    }
    out += std::to_string(c.EntryCount()) + " entries, " + std::to_string(bad) + " bad\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    // The summary is printed in either case; any bad entry makes the exit status 1.
    return bad ? 1 : 0;
}

int Extract(const std::string& archive, const std::string& utf8Dir) {
    TVrFileCollection c;
    Open(c, archive);
    const std::string dir = PlayerPath(utf8Dir);
    if (!ForceDirectories(dir)) RaiseFile(utf8Dir, "cannot create the folder");
    const std::string base = IncludeTrailingBackslash(dir);
    // realBase is used only in messages: "out" becomes "out/", and a path already ending in '/'
    // stays as it is.
    const std::string realBase = utf8Dir.empty() || utf8Dir.back() == '/' ? utf8Dir : utf8Dir + "/";
    int status = 0;
    std::string manifest = std::string(ManifestHead) + "\n";
    std::string madeFolder; // the last folder made, so a run of entries in one folder makes it once
    TMemoryStream m;
    for (int32_t i = 0; i < c.EntryCount(); ++i) {
        TVrFile* e = c.Entry(i);
        const std::string& name = e->GetName();
        const std::string shown = SjisToUtf8(name);
        // Refused entries are reported and skipped; extraction goes on with the next entry.
        if (!SafeEntryName(name)) {
            status =
                FailText(archive + ": entry " + shown + " names a place outside the folder; not extracted");
            continue;
        }
        // An entry with this name would be overwritten by the manifest written at the end.
        if (AnsiSameText(name, ManifestName)) {
            status = FailText(archive + ": entry " + shown + " has the manifest's name; not extracted");
            continue;
        }
        const std::string error = CheckEntry(c, *e, m);
        if (!error.empty()) {
            // A failed read gives an error that starts with "cannot"; any other error is a
            // checksum mismatch, and that file is still written.
            status = FailText(archive + ": entry " + shown + ": " + error);
            // Data that could not be read is not written; a checksum mismatch still gives the file.
            if (error.compare(0, 6, "cannot") == 0) continue;
        }
        std::vector<std::string> parts = SplitEntryName(name);
        std::string folder = base;
        // Every component except the last becomes a folder under base: "a/b/c.txt" gives base +
        // "a\b\" and the file "c.txt".
        for (size_t k = 0; k + 1 < parts.size(); ++k) folder += parts[k] + '\\';
        std::string shownPath = realBase;
        for (size_t k = 0; k < parts.size(); ++k)
            shownPath += SjisToUtf8(parts[k]) + (k + 1 < parts.size() ? "/" : "");
        // ForceDirectories runs once per run of consecutive entries in the same folder.
        if (folder != madeFolder) {
            if (!ForceDirectories(folder)) {
                status = FailText(shownPath + ": cannot create the folder");
                continue;
            }
            madeFolder = folder;
        }
        const std::string target = folder + parts.back();
        try {
            m.SaveToFile(target);
        } catch (const EVobeError& x) {
            status = FailText(shownPath + ": cannot write the file (" + SystemText(x.Message()) + ")");
            continue;
        }
        // When Time is 0, the file keeps the time it was written at.
        if (e->Time != 0) SetFileDosTime(target, e->Time);
        // Only files actually written get a manifest line, in archive order, so a repack with
        // --manifest finds all of them.
        manifest += shown + "\t" + std::to_string(e->Stored) + "\t" + Hex8(static_cast<uint32_t>(e->Time)) +
                    "\t" + std::to_string(e->PlainChecksum) + "\n";
    }
    // The manifest is written even when some entries failed; a failure to write it also sets the
    // status.
    TMemoryStream mf;
    mf.WriteBuffer(manifest.data(), static_cast<int64_t>(manifest.size()));
    try {
        mf.SaveToFile(base + ManifestName);
    } catch (const EVobeError& x) {
        status = FailText(realBase + ManifestName + ": cannot write the manifest (" +
                          SystemText(x.Message()) + ")");
    }
    // status holds FailText's value for the last failure, or 0 when nothing failed.
    return status;
}

int Pack(const std::string& utf8Dir, const std::string& archive, bool useManifest) {
    std::string dir = PlayerPath(utf8Dir);
    if (!DirectoryExists(dir)) RaiseFile(utf8Dir, "no such folder");
    dir = IncludeTrailingBackslash(dir);
    TVrFileCollection c;
    // A folder-only collection: the entries are its loose files.
    c.LoadFromFile(dir, true);
    const std::string out = PlayerPath(archive);
    std::set<std::string> taken; // upper-cased names already entered
    if (useManifest) {
        const std::string shown =
            (utf8Dir.empty() || utf8Dir.back() == '/' ? utf8Dir : utf8Dir + "/") + ManifestName;
        if (!FileExists(dir + ManifestName)) RaiseFile(shown, "no manifest (archive extract writes one)");
        // Manifest entries come first, in manifest order, with their flags and times from the
        // file.
        for (const TManifestLine& l : ReadManifest(shown, dir + ManifestName)) {
            // Every name in the manifest must exist as a file in the folder, or packing stops.
            if (!FileExists(dir + l.Name))
                RaiseFile(utf8Dir, "the manifest names " + SjisToUtf8(l.Name) + ", which is not there");
            TVrFile* e = c.AddEntry(l.Name);
            e->Fixed = true;
            e->Stored = l.Stored;
            e->Time = l.Time;
            e->PlainChecksum = l.Plain;
            // Names are upper-cased so the listing below skips the same file in any letter case.
            taken.insert(AnsiUpperCase(l.Name));
        }
    }
    // Files the manifest does not name, or every file without --manifest, follow in listing order.
    for (const std::string& rel : ListFilesRecursive(dir)) {
        if (AnsiSameText(rel, ManifestName)) continue;
        // SameFile keeps an archive that is written into its own source folder out of the new
        // archive.
        if (SameFile(dir + rel, out)) continue; // never pack an old copy of the output itself
        if (!taken.insert(AnsiUpperCase(rel)).second) continue;
        c.AddEntry(rel);
    }
    TMemoryStream image;
    try {
        // The whole archive is built in memory before any byte of the output file is written.
        c.WriteArchive(image);
        image.SaveToFile(out);
    } catch (const EVobeError& x) {
        RaiseFile(archive, "cannot write the archive", x);
    }
    return 0;
}

} // namespace

// The subcommand is chosen by name and exact argument count. --force and --manifest are accepted
// only as the second argument. Anything else prints the usage and returns 1.
int ArchiveCommand(const Args& args) {
    if (args.empty()) return Usage();
    const std::string& cmd = args[0];
    if (cmd == "list" && args.size() == 2) return List(args[1]);
    if (cmd == "cat" && args.size() == 3) return Cat(args[1], args[2], false);
    if (cmd == "cat" && args.size() == 4 && args[1] == "--force") return Cat(args[2], args[3], true);
    if (cmd == "extract" && args.size() == 3) return Extract(args[1], args[2]);
    if (cmd == "pack" && args.size() == 3) return Pack(args[1], args[2], false);
    if (cmd == "pack" && args.size() == 4 && args[1] == "--manifest") return Pack(args[2], args[3], true);
    if (cmd == "verify" && args.size() == 2) return Verify(args[1]);
    return Usage();
}

} // namespace vobe::tool
