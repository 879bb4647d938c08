/*
 * Plays pictures as a film, one frame after another, each shown for its frame's duration; a motion
 * file can take the place of the frames. ShowCurrentFrame lends the current frame's picture and
 * mask from the image list, and DropLent must run before that list is cleared or destroyed.
 * SetIndex moves to a frame and adds that frame's duration to Remaining. Update takes FrameDelta
 * off Remaining and steps through frames until Remaining is positive again, then loops, scraps the
 * image, or posts the play-end event. TVobeImages owns the lists, filled from Source, and rebuilds
 * its frame state from a stream.
 */
#include "components/vobe_images.h"

#include <climits>

#include "archive/stream.h"
#include "components/vask_man.h"
#include "components/vobe_box.h"
#include "core/error.h"
#include "framework/vobe_motion.h"
#include "graphics/dibx.h"
#include "platform/globals.h"
#include "values/param.h"
#include "values/vobe_parser.h"

namespace vobe {

// ---- TVobeCustomImages ---------------------------------------------------------------------------

TVobeCustomImages::TVobeCustomImages(TVobeBaseList* owner)
    : TVobeCustomImage(owner), LastFrameWait(std::make_unique<TVobeParser>()) {}

TVobeCustomImages::~TVobeCustomImages() = default;

TVobeImageList* TVobeCustomImages::GetImageList() {
    return nullptr;
}

int32_t TVobeCustomImages::FrameCount() {
    TVobeImageList* l = GetImageList();
    return l ? l->Count() : 0;
}

void TVobeCustomImages::DropLent() {
    LentPicture = nullptr;
    LentMask = nullptr;
}

void TVobeCustomImages::LoadList(TVobeImageList& list, const std::string& fileName) {
    list.Clear();
    if (IsPictureFile(fileName)) list.Load(this, fileName, false);
}

void TVobeCustomImages::ShowCurrentFrame() {
    TVobeImageList* l = GetImageList();
    // Out-of-range indices, or a class without a list, leave the image showing nothing rather than
    // a stale frame.
    TVobeImageData* d = l && ValidIndex() ? l->Data(Current) : nullptr;
    if (!d) {
        DropLent();
        return;
    }
    d->SetBrightness(Brightness);
    LentPicture = d->GetPicture();
    LentMask = d->GetMask();
}

void TVobeCustomImages::SetPaused(bool v) {
    if (v == Paused) return;
    Paused = v;
    // Pausing or resuming drops any time left on the frame, so the frame shown next gets its full
    // duration.
    Remaining = 0;
}

void TVobeCustomImages::SetBrightness(int32_t v) {
    if (v == Brightness) return;
    Brightness = v;
    ShowCurrentFrame();
    Invalidate();
}

void TVobeCustomImages::SetIndex(int32_t v) {
    if (GetMotion()) {
        // A motion counts in frames of 60 per second.
        Current = v;
        return;
    }
    // The frame already shown (a one-frame film looping) changes nothing on the screen: no redraw.
    const bool same = v == Current && ValidIndex();
    // Entering from an invalid index starts the time count fresh; a real change first invalidates
    // the old frame's area.
    if (!ValidIndex())
        Remaining = 0;
    else if (!same)
        Invalidate();
    Current = v;
    ShowCurrentFrame();
    if (ValidIndex()) {
        TVobeImageData* d = GetImageList()->Data(Current);
        // A frame without shared data counts as 1 tick. The extra wait is evaluated each time the
        // last frame of a film with more than one frame is reached, and it lengthens that frame.
        const int64_t duration = d && d->Shared ? d->Shared->Duration : 1;
        int64_t r = int64_t{Remaining} + duration;
        if (Current == FrameCount() - 1 && FrameCount() > 1) {
            LastFrameWait->Execute();
            if (TCustomParam* wait = LastFrameWait->Result()) r += wait->GetAsInt();
        }
        // Example: Remaining -2, duration 4, wait 10 on the last frame gives 12; the 64-bit sum is
        // clamped to the int32 range.
        Remaining = static_cast<int32_t>(std::clamp<int64_t>(r, INT32_MIN, INT32_MAX));
        AutoSize();
    }
    if (!same) Invalidate();
}

void TVobeCustomImages::SetVisible(bool v) {
    if (v != Visible) Remaining = 0;
    TVobeCustomImage::SetVisible(v);
}

bool TVobeCustomImages::GetPlaying() {
    if (Paused || AniPaused) return false;
    if (TVobeMotion* m = GetMotion()) return !m->IsFinished();
    // Without repeat, the film stops playing once its last frame has used up its time.
    const bool atEnd = !GetRepeat() && Current == FrameCount() - 1 && Remaining < 1;
    return !atEnd;
}

bool TVobeCustomImages::Update() {
    if (TVobeCustomImage::Update()) return true;
    if (GetMotion() || !ValidIndex() || !GetVisible() || Paused || AniPaused) return false;
    const int32_t n = FrameCount();
    // The end of a film that does not repeat is reported once.
    if (!GetRepeat() && Current == n - 1 && Remaining < 1) return false;
    // Example: Remaining 3, FrameDelta 5 gives -2; with more than two frames the next frame of
    // duration 4 then starts with 2.
    Remaining = static_cast<int32_t>(std::max<int64_t>(int64_t{Remaining} - FrameDelta, INT32_MIN));
    while (Remaining < 1) {
        if (Current < n - 1) {
            // Two frames drop the overshoot; longer films carry it over.
            if (n <= 2) Remaining = 0;
            SetIndex(Current + 1);
            continue;
        }
        if (GetRepeat()) {
            Remaining = 0;
            SetIndex(0);
            if (Remaining < 1) break; // a frame of no time cannot loop forever
            continue;
        }
        // A true result asks the caller to scrap the image; the play-end event is not posted in
        // that case.
        if (GetAutoScrap()) return true;
        PostEvent(PR_ONPLAYEND, GetOnPlayEnd());
        break;
    }
    return false;
}

void TVobeCustomImages::ReleaseSurfaces() {
    TVobeCustomImage::ReleaseSurfaces();
    if (TVobeImageList* l = GetImageList()) l->ReleaseSurfaces();
}

void TVobeCustomImages::RestoreSurfaces() {
    TVobeCustomImage::RestoreSurfaces();
    if (TVobeImageList* l = GetImageList()) l->RestoreSurfaces();
    ShowCurrentFrame();
    Invalidate();
}

void TVobeCustomImages::SaveToStream(TStream& s) {
    TVobeCustomImage::SaveToStream(s);
    WriteInt32(s, Remaining);
    WriteInt32(s, Current);
    WriteInt32(s, Brightness);
    WriteBool(s, Paused);
    LastFrameWait->SaveToStream(s);
}

void TVobeCustomImages::LoadFromStream(TStream& s, int32_t version) {
    TVobeCustomImage::LoadFromStream(s, version);
    Remaining = ReadInt32(s);
    Current = ReadInt32(s);
    Brightness = ReadInt32(s);
    Paused = ReadBool(s);
    LastFrameWait->LoadFromStream(s);
}

// ---- TVobeImages ---------------------------------------------------------------------------------

TVobeImages::TVobeImages(TVobeBaseList* owner) : TVobeCustomImages(owner) {}

TVobeImages::~TVobeImages() {
    // The lent pictures belong to the lists.
    DropLent();
    FLists.clear();
}

TVobeImageList* TVobeImages::ImageList(int32_t i) {
    if (i < 0 || i >= ImageListCount()) return nullptr;
    while (static_cast<int32_t>(FLists.size()) <= i) FLists.push_back(std::make_unique<TVobeImageList>());
    return FLists[static_cast<size_t>(i)].get();
}

void TVobeImages::SetSource(const std::string& v) {
    if (v == Source) return;
    Source = v;
    Invalidate();
    // While shown, Current and the lent pointers are reset before list 0 is cleared, since they
    // point into it.
    const bool shown = GetState() == 0;
    if (shown) {
        Current = -1;
        DropLent();
    }
    TVobeImageList* list = ImageList(0);
    list->Clear();
    Motion.reset();
    if (IsPictureFile(v)) {
        LoadList(*list, v);
    } else if (IsMotionFile(v)) {
        SetMotion(v);
        // The first frame is placed at once; time starts from the loaded state.
        Motion->Step();
        Motion->Rewind();
    } else {
        // Neither a picture nor a motion: the image takes no space.
        Width = Height = 0;
    }
    if (shown && list->Count() > 0) SetIndex(0);
    Invalidate();
}

void TVobeImages::SetRepeat(bool v) {
    Repeat = v;
    if (!v) return;
    TVobeMotion* m = GetMotion();
    // Turning repeat on restarts a motion that has finished, or shows frame 0 of a frame film
    // whose index is invalid.
    if (m && m->IsFinished())
        RestartMotion();
    else if (!m && !ValidIndex())
        SetIndex(0);
}

void TVobeImages::SaveToStream(TStream& s) {
    TVobeCustomImages::SaveToStream(s);
    WriteBool(s, Repeat);
    WriteBool(s, AutoScrap);
    WriteStr(s, Source);
    WriteStr(s, PlayEndHandler);
    WriteStr(s, IdleHandler);
}

void TVobeImages::LoadFromStream(TStream& s, int32_t version) {
    TVobeCustomImages::LoadFromStream(s, version);
    // SetSource and SetIndex below overwrite the frame and time just read, so both are kept here.
    const int32_t current = Current;
    const int32_t remaining = Remaining;
    Repeat = ReadBool(s);
    AutoScrap = ReadBool(s);
    const std::string source = ReadStr(s);
    // Clearing Source stops SetSource from returning early when the loaded name matches the old
    // one.
    Source.clear();
    Current = -1;
    SetSource(source);
    PlayEndHandler = ReadStr(s);
    if (version > 103) IdleHandler = ReadStr(s);
    // SetIndex(current) starts from an invalid index and zero time; the saved time then replaces
    // the duration it adds.
    Remaining = 0;
    Current = -1;
    SetIndex(current);
    Remaining = remaining;
}

} // namespace vobe
