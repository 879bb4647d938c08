/*
 * Answers the system functions' questions about the running scene. It finds components by name in
 * the global Bases and reads or writes their properties and per-item flags. It also lists
 * component names, converts points between screen and client coordinates, and turns base pictures
 * or cached pictures into image files or streams. Every lookup goes through Find, so with no scene
 * or an unknown name the bool methods return false and the void ones do nothing. Captures redraw
 * the chosen base in full before copying it. Cached pictures are taken from VaskMan with this
 * object as the holder and are always released after writing.
 */
#include "components/sys_func_scene.h"

#include <algorithm>

#include "archive/stream.h"
#include "components/vask_man.h"
#include "components/vobe_prev_menu.h"
#include "core/error.h"
#include "framework/prop_set.h"
#include "framework/vobe_base_list.h"
#include "graphics/bmp_writer.h"
#include "graphics/dib_surface.h"
#include "graphics/dibx.h"
#include "graphics/png_writer.h"
#include "graphics/vask_image.h"
#include "platform/cp932.h"
#include "values/param.h"
#include "values/sjis_text.h"

namespace vobe {

namespace {

// Returns null both when no scene exists (Bases is null) and when no component has the name;
// callers treat the two cases alike.
TVobeObject* Find(const std::string& name) {
    return Bases ? Bases->FindComponent(name) : nullptr;
}

// The item an item argument names: its number; for a preview menu a text that is no number names an
// item (-1 when the menu has none of that name).
int32_t ItemIndex(TVobeObject* o, const TCustomParam& item) {
    // Only a preview menu with a text argument is searched by name; every other component, or a
    // numeric argument, takes GetAsInt directly.
    if (o->GetCompoType() != ctPrevMenu || item.GetParamType() != PT_STR) return item.GetAsInt();
    const std::string text = item.GetAsStr();
    int32_t n = 0;
    // A text that parses as a number is used as a position first, so for a text of "2" the result
    // is position 2 and item names are never compared.
    if (TryStrToInt(text, n)) return n;
    const auto& items = static_cast<TVobePrevMenu*>(o)->Items;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].Name == text) return static_cast<int32_t>(i);
    return -1;
}

// The picture of a surface as a 24-bit bitmap of width x height (what lies outside the surface stays
// black).
void CopyToPicture24(TCustomDIBX& surface, int32_t width, int32_t height, TDIBSurface& picture) {
    // SetSize fixes the result at exactly width x height; only the overlap with the surface is
    // copied. For example, an 800-wide picture of a 640-wide surface leaves columns 640..799 as
    // SetSize left them.
    picture.SetSize(width, height, 24);
    const int32_t depth = surface.BitCount();
    const int32_t w = std::min(width, surface.Width()), h = std::min(height, surface.Height());
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint8_t r, g, b;
            // Each pixel is decoded at the surface's own bit depth, so a source of any depth ends
            // up as 24-bit RGB.
            NativeToRgb(surface.GetPixel(x, y), depth, r, g, b);
            picture.SetPixel(x, y, picture.RGBToPixel(r, g, b));
        }
    }
}

// The picture of a base at the scene's size, the base redrawn whole first.
bool BasePicture(bool back, TDIBSurface& picture) {
    // A scene of zero width or height is refused before anything is drawn.
    if (!Bases || Bases->Width < 1 || Bases->Height < 1) return false;
    TVobeBase* base = back ? Bases->BackBase() : Bases->FrontBase();
    if (!base) return false;
    // Marking everything dirty before Draw forces a full repaint, so the surface holds the whole
    // current image and not only the changed areas.
    base->DirtyAll();
    base->Draw();
    TCustomDIBX* surface = base->GetSurface();
    if (!surface || surface->IsEmpty()) return false;
    CopyToPicture24(*surface, Bases->Width, Bases->Height, picture);
    return true;
}

// A one-frame layered image of a base, resampled to width x height.
bool Capture(bool back, int32_t width, int32_t height, TVaskFrameList& image) {
    // The frame is added before the picture is known to exist, so on failure the list holds one
    // empty frame; both callers discard the list then.
    TVaskFrame* frame = image.AddFrame();
    if (!BasePicture(back, frame->Picture)) return false;
    // Resampling happens only when the size differs. For example, a scene of 800x600 asked for at
    // 160x120 is resampled, while 800x600 keeps the copy as made.
    if (width != Bases->Width || height != Bases->Height) frame->Picture.Resample(width, height);
    return true;
}

// Turns an EVobeError from creating or writing the file into false; other exception types pass
// through.
bool WriteBitmap(const TDIBSurface& picture, const std::string& path) {
    try {
        TFileStream f(path, fmCreate);
        SaveBmp24(f, picture);
        return true;
    } catch (const EVobeError&) {
        return false;
    }
}

// Strips every byte at or below the space character from both ends and keeps the inside untouched;
// for example, "  a b\t" becomes "a b".
std::string TrimBlanks(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
    return s.substr(b, e - b);
}

} // namespace

bool TSysFuncScene::Exists(const std::string& name) {
    return Find(name) != nullptr;
}

bool TSysFuncScene::GetProp(const std::string& name, int32_t id, TCustomParam& D) {
    TVobeObject* o = Find(name);
    if (!o) return false;
    // The namespace qualifier selects the free function, not this member of the same name.
    vobe::GetProp(o, id, D);
    return true;
}

void TSysFuncScene::SetProp(const std::string& name, int32_t id, const TCustomParam& value) {
    // An unknown name is ignored silently; there is no result to report it.
    if (TVobeObject* o = Find(name)) vobe::SetProp(o, id, value);
}

bool TSysFuncScene::GetItemFlag(const std::string& name, TItemFlag flag, const TCustomParam& item,
                                bool& value) {
    TVobeObject* o = Find(name);
    if (!o) return false;
    const int32_t i = ItemIndex(o, item);
    // Any flag other than ifCheck and ifEnabled is treated as the visible flag.
    value = flag == ifCheck     ? o->GetItemCheck(i)
            : flag == ifEnabled ? o->GetItemEnabled(i)
                                : o->GetItemVisible(i);
    return true;
}

void TSysFuncScene::SetItemFlag(const std::string& name, TItemFlag flag, const TCustomParam& item,
                                bool value) {
    TVobeObject* o = Find(name);
    if (!o) return;
    const int32_t i = ItemIndex(o, item);
    if (flag == ifCheck)
        o->SetItemCheck(i, value);
    else if (flag == ifEnabled)
        o->SetItemEnabled(i, value);
    else
        o->SetItemVisible(i, value);
}

bool TSysFuncScene::ItemTexts(const std::string& name, std::vector<std::string>& items) {
    TVobeObject* o = Find(name);
    if (!o) return false;
    // The component's text gives one element per line, each with its outer blanks trimmed.
    items = SplitTextLines(o->GetText());
    for (std::string& line : items) line = TrimBlanks(line);
    return true;
}

void TSysFuncScene::ListCompo(uint8_t type, const std::string& parent, std::vector<std::string>& names) {
    if (!Bases) return;
    // With an empty parent, names are listed under the scene itself; an unknown parent lists
    // nothing and leaves names untouched.
    const TVobeObject* p = Bases;
    if (!parent.empty()) {
        p = Find(parent);
        if (!p) return;
    }
    Bases->ListNames(names, type, p);
}

bool TSysFuncScene::ScreenToClient(const std::string& name, int32_t& x, int32_t& y) {
    TVobeObject* o = Find(name);
    if (!o) return false;
    // x and y are used both as input and as output; they change only when the component exists.
    const TPoint p = o->ScreenToClient({x, y});
    x = p.X;
    y = p.Y;
    return true;
}

bool TSysFuncScene::ClientToScreen(const std::string& name, int32_t& x, int32_t& y) {
    TVobeObject* o = Find(name);
    if (!o) return false;
    const TPoint p = o->ClientToScreen({x, y});
    x = p.X;
    y = p.Y;
    return true;
}

bool TSysFuncScene::InPrimary(const std::string& name) {
    TVobeControl* c = Bases ? Bases->FindControl(name) : nullptr;
    // True only for a control that sits on the front base and is not suspended; names that
    // FindControl does not return give false.
    return c && c->GetBase() == Bases->FrontBase() && !c->IsSuspended();
}

bool TSysFuncScene::SceneSize(int32_t& width, int32_t& height) {
    if (!Bases) return false;
    width = Bases->Width;
    height = Bases->Height;
    return true;
}

bool TSysFuncScene::CaptureToStream(bool back, int32_t width, int32_t height, TMemoryStream& dest) {
    TVaskFrameList image;
    if (!Capture(back, width, height, image)) return false;
    // The stream is emptied only after a capture has succeeded, so on failure dest keeps its old
    // contents.
    dest.Clear();
    image.SaveToStream(dest, 1, 70);
    return true;
}

bool TSysFuncScene::CaptureToFile(bool back, int32_t width, int32_t height, const std::string& path) {
    TVaskFrameList image;
    if (!Capture(back, width, height, image)) return false;
    try {
        // Only EVobeError from saving becomes false; the capture itself has already succeeded at
        // this point.
        image.SaveToFile(path);
        return true;
    } catch (const EVobeError&) {
        return false;
    }
}

bool TSysFuncScene::WriteBaseBitmap(const std::string& path) {
    TDIBSurface picture;
    // Always uses the front base; because of short-circuit evaluation, no file is created when the
    // picture cannot be made.
    return BasePicture(false, picture) && WriteBitmap(picture, path);
}

bool TSysFuncScene::WritePictureBitmap(const std::string& name, const std::string& path) {
    if (!VaskMan) return false;
    TVaskItem* item = nullptr;
    try {
        // The picture is requested without offsets or masks, which is the plain cache key; a load
        // error becomes false.
        item = VaskMan->Acquire(this, name, false, false);
    } catch (const EVobeError&) {
        return false;
    }
    if (!item) return false;
    bool ok = false;
    // Only the first frame is written, and only when it has a non-empty picture.
    if (TVaskItemFrame* frame = item->Frame(0); frame && frame->Picture && !frame->Picture->IsEmpty()) {
        TDIBSurface picture;
        // The bitmap takes the cached picture's own size, so nothing is cropped or padded.
        CopyToPicture24(*frame->Picture, frame->Picture->Width(), frame->Picture->Height(), picture);
        ok = WriteBitmap(picture, path);
    }
    // The item is released whether or not the write succeeded, which keeps the item's list of
    // holders balanced.
    VaskMan->Release(item, this);
    return ok;
}

void TSysFuncScene::PurgePicture(const std::string& name) {
    // Frees only those cached variants of the file that no holder is using.
    if (VaskMan) VaskMan->Purge(name);
}

} // namespace vobe
