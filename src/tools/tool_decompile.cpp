// vobetool decompile GAME SRC: a game (a built folder or an archive, opened as the player opens it)
// back into a game source folder that `vobetool build` compiles into pages equal to the original ones.
#include <cstdio>
#include <map>
#include <set>

#include <cstring>

#include "archive/vf_archive.h"
#include "graphics/vask_image.h"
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

// A layered image of one plain picture (one frame of one visible opaque 24-bit layer, without key or
// rectangles) as a PNG that the build turns into the same pixels and mask; false for any other.
bool PictureAsPng(TMemoryStream& data, int32_t key, std::vector<uint8_t>& png) {
    TVaskFrameList list(key);
    list.Strict = true;
    try {
        data.SetPosition(0);
        list.LoadFromStream(data, false);
    } catch (const EVobeError&) {
        return false;
    }
    if (list.Count() != 1) return false;
    const TVaskFrame& f = *list.Frame(0);
    if (f.LayerCount() != 1 || f.TransparentIndex != -1 || f.TransparentColor != -1 || !f.DrawRects.empty() ||
        !f.SpareRects.empty() || f.Picture.LogicalBitCount() != 24 || f.Picture.Empty())
        return false;
    const TVaskLayer& l = *f.Layers[0];
    if (!l.Visible || l.Opacity != 255) return false;
    png = FramePng(f, false);
    // The build's reading of the PNG must give these very pixels.
    TVaskFrameList again;
    try {
        TMemoryStream m;
        m.WriteBuffer(png.data(), static_cast<int64_t>(png.size()));
        m.SetPosition(0);
        VaskFrameFromPng(m, *again.AddFrame());
    } catch (const EVobeError&) {
        return false;
    }
    const TDIBSurface& a = f.Picture;
    const TDIBSurface& b = again.Frame(0)->Picture;
    if (b.Width() != a.Width() || b.Height() != a.Height() || b.LogicalBitCount() != 24 ||
        a.HasMask() != b.HasMask())
        return false;
    for (int32_t y = 0; y < a.Height(); ++y) {
        if (std::memcmp(a.ScanLine(y), b.ScanLine(y), static_cast<size_t>(a.Width()) * 3) != 0) return false;
        if (a.HasMask() &&
            std::memcmp(a.Mask()->ScanLine(y), b.Mask()->ScanLine(y), static_cast<size_t>(a.Width())) != 0)
            return false;
    }
    return true;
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
    const bool png = !args.empty() && args[0] == "--png";
    if (args.size() != (png ? 3u : 2u)) return FailText("usage: vobetool decompile [--png] GAME SRC");
    const std::string& gameArg = args[png ? 1 : 0];
    const std::string& out = args[png ? 2 : 1];
    TOutputFolder output(out);
    TGameFiles game(gameArg);
    if (!game.Has("vobe.vpb")) RaiseFile(gameArg, "holds no project file vobe.vpb");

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
            RaiseFile(game.Shown("vobe.vpb"), "project version " + std::to_string(project.Version) +
                                                  " is newer than this tool reads");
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
        RaiseFile(game.Shown(*&pages[*still.begin()].Name),
                  "cannot be written as source that compiles back equal");

    // Everything is written under a temporary name and renamed at the end.
    {
        auto write = [&](const std::string& rel, const std::string& text) { output.Write(rel, text); };
        write("project.ini", ProjectSource(project));
        for (auto& p : pages) {
            std::string text =
                p.Raw ? "# Written in raw command lines: its blocks have no other form.\n" : "";
            write(p.Name.substr(0, p.Name.size() - 4) + ".vss", p.Raw ? text + p.Text : p.Text);
        }
        for (const std::string& name : copies) {
            bool hidden = false;
            for (const std::string& part : SplitPlayerPath(name))
                if (!part.empty() && part[0] == '.') hidden = true;
            if (hidden) {
                FailText(game.Shown(name) +
                         ": a name starting with '.' has no place in a game source; left out");
                continue;
            }
            // Names the build would turn into something else are copied under ".copy".
            const bool special = EndsWithNoCase(name, ".png") || EndsWithNoCase(name, ".vss") ||
                                 EndsWithNoCase(name, ".copy") || AnsiSameText(name, "project.ini");
            TMemoryStream data;
            game.Load(name, data);
            std::vector<uint8_t> picture;
            if (png && EndsWithNoCase(name, ".vsk") && PictureAsPng(data, project.ImageKey, picture)) {
                write(name.substr(0, name.size() - 4) + ".png", std::string(picture.begin(), picture.end()));
                continue;
            }
            write(special ? name + ".copy" : name, std::string(data.Bytes().begin(), data.Bytes().end()));
        }
        output.Commit();
    }
    return 0;
}

} // namespace vobe::tool
