/*
 * Moves message texts between a game and a PO file. Export loads every readable .vsb page in name
 * order and writes one entry per non-empty text-insert command, keyed PAGE:INDEX, with the text in
 * the tag language and LF line ends. Import parses those keys back, recompiles each translated
 * text with the codec and splices it into the page bytes at the offsets WalkCommands finds. It
 * then writes a full copy of the game, both the loose files of the folder and a repacked archive,
 * looking up patched pages by their upper-case name. Commit is reached only after every file has
 * been written.
 */
#include "tools/translation.h"

#include <algorithm>
#include <map>

#include "archive/vf_archive.h"
#include "platform/cp932.h"
#include "platform/file.h"
#include "platform/file_info.h"
#include "platform/paths.h"
#include "script/command_factory.h"
#include "script/object_commands.h"
#include "tools/commands.h"
#include "tools/game_files.h"
#include "tools/page_check.h"
#include "tools/po_file.h"

namespace vobe::tool {

// The length field sits at offset + 1 + 10, past the type byte and a ten-byte header; a command at
// 100 has its field at 111. The old field, a little-endian int32 length plus that many bytes, is
// cut out, with a negative length counting as 0. The new length and text are then inserted, so the
// file grows or shrinks by the difference and every later command moves.
void ReplaceCommandText(std::vector<uint8_t>& file, int64_t offset, const std::vector<uint8_t>& text) {
    const size_t at = static_cast<size_t>(offset) + 1 + 10; // type byte, header
    const uint8_t* p = file.data() + at;
    const int32_t old =
        static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
    std::vector<uint8_t> field(4);
    const uint32_t n = static_cast<uint32_t>(text.size());
    for (int i = 0; i < 4; ++i) field[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (8 * i));
    field.insert(field.end(), text.begin(), text.end());
    const size_t oldSize = 4 + static_cast<size_t>(std::max(old, 0));
    file.erase(file.begin() + static_cast<std::ptrdiff_t>(at),
               file.begin() + static_cast<std::ptrdiff_t>(at + oldSize));
    file.insert(file.begin() + static_cast<std::ptrdiff_t>(at), field.begin(), field.end());
}

namespace {

// A name counts as a page only if it is longer than the four characters of .vsb and ends with them
// under AnsiSameText.
bool IsPageName(const std::string& name) {
    return name.size() > 4 && AnsiSameText(name.substr(name.size() - 4), ".vsb");
}

// The game's readable pages in byte order of their names.
std::vector<std::string> PageNames(TGameFiles& game) {
    std::vector<std::string> names;
    for (const std::string& n : game.Names())
        if (IsPageName(n)) names.push_back(n);
    // Sorted so that repeated exports list pages, and so PO entries, in the same order.
    std::sort(names.begin(), names.end());
    return names;
}

// Drops a carriage return only when a line feed follows it, so a CR LF pair becomes LF while a
// lone CR stays.
std::string ToLf(std::string s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}

// UTF-8 text to Shift-JIS, naming the first character that has no Shift-JIS form.
std::string ToSjis(const std::string& utf8, const std::string& where) {
    std::string sjis = Utf8ToSjis(utf8);
    // The whole text is accepted when converting it back gives the same UTF-8. Only otherwise is
    // it walked character by character, with the length taken from the lead byte (4, 3, 2 or 1
    // bytes), to name the first character that does not survive alone.
    if (SjisToUtf8(sjis) == utf8) return sjis;
    for (size_t i = 0; i < utf8.size();) {
        size_t n = 1;
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        const std::string ch = utf8.substr(i, n);
        if (SjisToUtf8(Utf8ToSjis(ch)) != ch)
            throw EToolError(where + ": the character " + ch + " has no Shift-JIS form");
        i += n;
    }
    // Reached when every character converts on its own but the whole text does not round-trip.
    throw EToolError(where + ": the text has no Shift-JIS form");
}

} // namespace

int TextExport(const std::string& game, const std::string& po, const TMessageTextCodec& codec) {
    TGameFiles files(game);
    std::vector<TPoEntry> entries;
    for (const std::string& name : PageNames(files)) {
        TMemoryStream data;
        files.Load(name, data);
        // Pages with a version this tool does not read are skipped silently, but a page of a
        // readable version that fails to load stops the export.
        if (!PageVersionProblem(data).empty()) continue; // no page this player reads
        TPage page;
        page.SetName(name);
        LoadPageChecked(page, data, files.Shown(name));
        for (int32_t i = 0; i < page.Count(); ++i) {
            auto* t = dynamic_cast<TComTextIns*>(page.Items(i));
            if (!t || t->GetKind() != ckTextIns || t->FText.empty()) continue;
            TPoEntry e;
            e.Context = SjisToUtf8(name) + ":" + std::to_string(i);
            int32_t wait = 0;
            try {
                // The index counts every command of the page, so import finds the same command
                // again. The base wait that ToTagText fills in is discarded here, because import
                // reads it again from the original command.
                e.Id = ToLf(SjisToUtf8(codec.ToTagText(t->FText, wait)));
            } catch (const EVobeError& x) {
                RaiseFile(files.Shown(name) + ":" + std::to_string(i), "message text cannot be read", x);
            }
            if (!e.Id.empty()) entries.push_back(std::move(e));
        }
    }
    const std::string text =
        WritePo(entries, "Message texts of " + game + ", written by vobetool text export.");
    TMemoryStream m;
    m.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
    try {
        m.SaveToFile(PlayerPath(po));
    } catch (const EVobeError& x) {
        RaiseFile(po, "cannot be written", x);
    }
    return 0;
}

int TextImport(const std::string& game, const std::string& po, const std::string& out,
               const TMessageTextCodec& codec) {
    TGameFiles files(game);
    TMemoryStream poData;
    if (!FileExists(PlayerPath(po))) RaiseFile(po, "no such file");
    poData.LoadFromFile(PlayerPath(po));
    const std::vector<TPoEntry> entries =
        ReadPo(std::string(poData.Bytes().begin(), poData.Bytes().end()), po);

    // The translated texts by page (Shift-JIS page name as the game holds it) and command index.
    std::map<std::string, std::map<int32_t, const TPoEntry*>> wanted;
    for (const TPoEntry& e : entries) {
        // Untranslated entries, with an empty msgstr, are skipped, so their commands keep their
        // original bytes.
        if (e.Str.empty()) continue;
        const std::string where = po + ":" + std::to_string(e.Line) + ": entry " + e.Context;
        // The context is split at its last colon, so a page name holding a colon still parses. The
        // page name goes back to Shift-JIS and is checked against the game before any page is
        // touched.
        const size_t colon = e.Context.rfind(':');
        int32_t index = -1;
        if (colon != std::string::npos) index = std::atoi(e.Context.c_str() + colon + 1);
        const std::string page = colon == std::string::npos ? "" : Utf8ToSjis(e.Context.substr(0, colon));
        if (index < 0 || page.empty() || !files.Has(page))
            throw EToolError(where + ": no such text-insert command in the game");
        // The key is the name as the game spells it, taking the last match under AnsiSameText. If
        // two entries share a page and index, the later one is kept in wanted.
        std::string held;
        for (const std::string& n : files.Names())
            if (AnsiSameText(n, page)) held = n;
        wanted[held][index] = &e;
    }

    // The patched pages.
    std::map<std::string, std::vector<uint8_t>> patched;
    for (auto& [name, byIndex] : wanted) {
        TMemoryStream data;
        files.Load(name, data);
        TPage page;
        page.SetName(name);
        LoadPageChecked(page, data, files.Shown(name));
        std::vector<int64_t> offsets;
        // LoadPageChecked validates and parses the page; WalkCommands then walks it again from
        // byte 0 to get each command's start offset.
        WalkCommands(data, page, offsets);
        std::vector<uint8_t> bytes = data.Bytes();
        // From the last command back, so that earlier offsets stay valid.
        for (auto it = byIndex.rbegin(); it != byIndex.rend(); ++it) {
            const TPoEntry& e = *it->second;
            const std::string where = po + ":" + std::to_string(e.Line) + ": entry " + e.Context;
            // The index must lie inside the page and name a text-insert command.
            auto* t = it->first < page.Count() ? dynamic_cast<TComTextIns*>(page.Items(it->first)) : nullptr;
            if (!t || t->GetKind() != ckTextIns)
                throw EToolError(where + ": no such text-insert command in the game");
            const std::string sjis = ToSjis(e.Str, where);
            std::vector<uint8_t> text;
            try {
                // A command that already has text keeps the base wait it was compiled with, which
                // ToTagText reports; an empty one gets 50.
                int32_t wait = 50;
                if (!t->FText.empty()) codec.ToTagText(t->FText, wait);
                text = codec.Compile(sjis, wait);
            } catch (const EVobeError& x) {
                throw EToolError(where + ": " + SystemText(x.Message()));
            }
            ReplaceCommandText(bytes, offsets[static_cast<size_t>(it->first)], text);
        }
        // Stored under the upper-case name, so the folder listing and the archive find the patched
        // bytes whatever case they use.
        patched[AnsiUpperCase(name)] = std::move(bytes);
    }

    // The copy, written under a temporary name and renamed at the end.
    TOutputFolder output(out);
    auto content = [&](const std::string& name, TMemoryStream& m) {
        auto it = patched.find(AnsiUpperCase(name));
        if (it == patched.end()) {
            files.Load(name, m);
        } else {
            m.Clear();
            m.WriteBuffer(it->second.data(), static_cast<int64_t>(it->second.size()));
        }
    };
    {
        auto write = [&](const std::string& rel, TMemoryStream& m) { output.Write(rel, m); };
        // Loose files of a folder.
        if (!files.Folder().empty())
            for (const std::string& rel : ListFilesRecursive(files.Folder())) {
                // game.dat is skipped among the loose files; when there is an archive, it is
                // rebuilt and written below.
                if (AnsiSameText(rel, "game.dat")) continue;
                TMemoryStream m;
                content(rel, m);
                write(rel, m);
            }
        // The archive, repacked with the entries' order, flags and times.
        if (files.HasArchive()) {
            TVrFileCollection& a = files.Archive();
            TVrFileCollection repacked;
            // Entries keep their order and name, with Stored, Time and PlainChecksum taken from
            // the original and Fixed set. Only patched pages get new bytes; the others are copied
            // from their loaded data.
            for (int32_t i = 0; i < a.EntryCount(); ++i) {
                TVrFile* e = a.Entry(i);
                TVrFile* n = repacked.AddMemoryEntry(e->GetName());
                TMemoryStream m;
                auto it = patched.find(AnsiUpperCase(e->GetName()));
                if (it == patched.end()) {
                    try {
                        a.LoadEntryData(*e, m);
                    } catch (const EVobeError& x) {
                        RaiseFile(files.Shown(e->GetName()), "cannot be read", x);
                    }
                } else {
                    m.WriteBuffer(it->second.data(), static_cast<int64_t>(it->second.size()));
                }
                n->Stream->WriteBuffer(m.Memory(), m.GetSize());
                n->Fixed = true;
                n->Stored = e->Stored;
                n->Time = e->Time;
                n->PlainChecksum = e->PlainChecksum;
            }
            TMemoryStream image;
            repacked.WriteArchive(image);
            write("game.dat", image);
        }
        // An exception anywhere above skips Commit.
        output.Commit();
    }
    return 0;
}

} // namespace vobe::tool
