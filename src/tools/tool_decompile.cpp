// vobetool decompile GAME SRC: a game (a built folder or an archive, opened as the player opens it)
// back into a game source folder that `vobetool build` compiles into pages equal to the original ones.
#include <cstdio>
#include <map>
#include <set>

#include "archive/vf_archive.h"
#include "platform/cp932.h"
#include "platform/file.h"
#include "platform/file_info.h"
#include "platform/paths.h"
#include "tools/commands.h"
#include "tools/game_compiler.h"
#include "tools/game_decompiler.h"
#include "tools/game_files.h"
#include "tools/page_check.h"

namespace vobe::tool {

namespace {

bool EndsWithNoCase(const std::string& s, const char* tail) {
    const std::string t = tail;
    return s.size() >= t.size() && AnsiSameText(s.substr(s.size() - t.size()), t);
}

// A player-side name as the source folder's name, UTF-8 with '/'.
std::string SourceRel(const std::string& sjis) {
    std::string u = SjisToUtf8(sjis);
    for (char& c : u)
        if (c == '\\') c = '/';
    return u;
}

struct TSourcePage {
    std::string Name; // Shift-JIS, as the game holds it
    std::unique_ptr<TPage> Page;
    std::string BuildName; // UTF-8 name the build gives it ("sub/a.vsb")
    std::string Text;
    bool Raw = false;
};

// Compiles every page source as the build does; the pages that do not come out equal to the original
// ones, or "" on success. Throws nothing: a page that does not compile counts as not equal.
std::set<size_t> Unequal(std::vector<TSourcePage>& pages) {
    std::set<size_t> bad;
    // Each page alone first, so that one that does not compile is found by name.
    for (size_t i = 0; i < pages.size(); ++i) {
        try {
            TGameCompiler one;
            one.AddPage(pages[i].BuildName, pages[i].BuildName, pages[i].Text);
        } catch (const EVobeError&) {
            bad.insert(i);
        }
    }
    if (!bad.empty()) return bad;
    TGameCompiler all;
    try {
        for (auto& p : pages) all.AddPage(p.BuildName, p.BuildName, p.Text);
        all.Link();
    } catch (const EVobeError&) {
        for (size_t i = 0; i < pages.size(); ++i) bad.insert(i);
        return bad;
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        const TCompiledPage* c = all.FindPage(PageNameOf(pages[i].BuildName));
        if (!c || PageBytes(*c->Page) != PageBytes(*pages[i].Page)) bad.insert(i);
    }
    return bad;
}

} // namespace

int DecompileCommand(const Args& args) {
    if (args.size() != 2) return FailText("usage: vobetool decompile GAME SRC");
    const std::string& out = args[1];
    const std::string outPath = PlayerPath(out);
    if (FileExists(outPath) || (DirectoryExists(outPath) && !ListFilesRecursive(outPath).empty()))
        RaiseFile(out, "is there already; give a new folder");
    TGameFiles game(args[0]);
    if (!game.Has("vobe.vpb")) RaiseFile(args[0], "holds no project file vobe.vpb");

    TProjectFile project;
    {
        TMemoryStream data;
        game.Load("vobe.vpb", data);
        try {
            project.LoadFromStream(data);
        } catch (const EVobeError& e) {
            RaiseFile(game.Shown("vobe.vpb"), "damaged project file", e);
        }
        if (project.NewerThanPlayer())
            RaiseFile(game.Shown("vobe.vpb"), "project version " + std::to_string(project.Version) + " is newer than this tool reads");
    }

    std::vector<TSourcePage> pages;
    std::vector<std::string> copies; // names copied as they are
    for (const std::string& name : game.Names()) {
        if (AnsiSameText(name, "vobe.vpb")) continue;
        if (!EndsWithNoCase(name, ".vsb")) {
            copies.push_back(name);
            continue;
        }
        TMemoryStream data;
        game.Load(name, data);
        const std::string problem = PageVersionProblem(data);
        if (!problem.empty()) {
            // Kept byte for byte: the player treats it as it did.
            FailText(game.Shown(name) + ": " + problem + "; copied as it is");
            copies.push_back(name);
            continue;
        }
        TSourcePage p;
        p.Name = name;
        p.Page = std::make_unique<TPage>();
        p.Page->SetName(name);
        LoadPageChecked(*p.Page, data, game.Shown(name));
        const std::string rel = SourceRel(name);
        p.BuildName = rel.substr(0, rel.size() - 4) + ".vsb";
        pages.push_back(std::move(p));
    }

    TPageSet set;
    for (auto& p : pages) set.Pages.push_back(p.Page.get());
    for (auto& p : pages) p.Raw = !PageSource(*p.Page, set, true, p.Text);
    for (auto& p : pages)
        if (p.Raw) PageSource(*p.Page, set, false, p.Text);
    for (size_t i : Unequal(pages)) {
        pages[i].Raw = true;
        PageSource(*pages[i].Page, set, false, pages[i].Text);
    }
    const std::set<size_t> still = Unequal(pages);
    if (!still.empty())
        RaiseFile(game.Shown(*&pages[*still.begin()].Name), "cannot be written as source that compiles back equal");

    // Everything is written under a temporary name and renamed at the end.
    const std::string outFolder = IncludeTrailingBackslash(outPath);
    const std::string temp = outFolder.substr(0, outFolder.size() - 1) + ".partial";
    RemoveTree(temp);
    const std::string tempFolder = IncludeTrailingBackslash(temp);
    try {
        auto write = [&](const std::string& rel, const std::string& text) {
            const std::string target = tempFolder + rel;
            if (!ForceDirectories(ExtractFilePath(target))) RaiseFile(out, "cannot create a folder for " + SystemText(rel));
            TMemoryStream m;
            if (!text.empty()) m.WriteBuffer(text.data(), static_cast<int64_t>(text.size()));
            m.SaveToFile(target);
        };
        write("project.ini", ProjectSource(project));
        for (auto& p : pages) {
            std::string text = p.Raw ? "# Written in raw command lines: its blocks have no other form.\n" : "";
            write(p.Name.substr(0, p.Name.size() - 4) + ".vss", p.Raw ? text + p.Text : p.Text);
        }
        for (const std::string& name : copies) {
            bool hidden = false;
            for (const std::string& part : SplitPlayerPath(name))
                if (!part.empty() && part[0] == '.') hidden = true;
            if (hidden) {
                FailText(game.Shown(name) + ": a name starting with '.' has no place in a game source; left out");
                continue;
            }
            // Names the build would turn into something else are copied under ".copy".
            const bool special = EndsWithNoCase(name, ".png") || EndsWithNoCase(name, ".vss") ||
                                 EndsWithNoCase(name, ".copy") || AnsiSameText(name, "project.ini");
            TMemoryStream data;
            game.Load(name, data);
            write(special ? name + ".copy" : name, std::string(data.Bytes().begin(), data.Bytes().end()));
        }
        if (DirectoryExists(outPath)) RemoveEmptyFolder(outPath);
        if (!RenamePath(temp, outPath)) RaiseFile(out, "cannot be made (renaming the finished folder failed)");
    } catch (...) {
        RemoveTree(temp);
        throw;
    }
    return 0;
}

} // namespace vobe::tool
