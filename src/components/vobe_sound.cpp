/*
 * Plays one sound source through a media item from the manager chosen by the source's extension,
 * with volume mapped by MapVolume, pan, looping and timed fades run by a TVobeMixer. SetPlayState
 * does most of the work: for states 0 and 1 it creates the item, it starts fade-ins and fade-outs,
 * and on a stop it releases the item and marks the component deleted. Update returns true when a
 * sound ended without repeat under AutoScrap, or when a fade-out finished. The other setters act
 * on the item at once when there is one; otherwise they only store the value for the next start.
 */
#include "components/vobe_sound.h"

#include <algorithm>

#include "archive/file_manager.h"
#include "archive/stream.h"
#include "core/error.h"
#include "framework/vobe_base_list.h"
#include "media/media_managers.h"
#include "media/sound_items.h"

namespace vobe {

// The 64-bit products keep large volumes from overflowing. MIDI: 500 gives 500*10-10000 = -5000,
// and 1000 gives 0. Others: 500 gives 500*5-5000 = -2500, while 0 or less gives -5000 or lower and
// becomes -10000.
int32_t MapVolume(int32_t volume, bool midi) {
    if (midi) return static_cast<int32_t>(std::clamp<int64_t>(int64_t{volume} * 10 - 10000, -10000, 0));
    const int64_t x = int64_t{volume} * 5 - 5000;
    if (x <= -5000) return -10000;
    return x > 0 ? 0 : static_cast<int32_t>(x);
}

// ---- the item ------------------------------------------------------------------------------------------

TVobeSound::~TVobeSound() {
    // The fade refers to the item, so it is dropped before the item is given back.
    Mixer.reset();
    ReleaseItem();
}

int32_t TVobeSound::Mapped() const {
    return MapVolume(Volume, ItemManager && ItemManager->IsMidi());
}

bool TVobeSound::CreateItem() {
    TMediaManager* manager = ManagerByExtension(Source);
    if (!manager) return false;
    try {
        Item = manager->Add(Source);
    } catch (const EVobeError&) {
        Item = nullptr; // a file that cannot be opened plays nothing
    }
    // Item and ItemManager are set or cleared together, so later IsMidi calls through ItemManager
    // have a manager whenever Item is set.
    ItemManager = Item ? manager : nullptr;
    return Item != nullptr;
}

// The item goes back to its manager (when the managers still exist).
void TVobeSound::ReleaseItem() {
    Mixer.reset();
    if (Item && ItemManager && IsMediaManager(ItemManager)) ItemManager->Remove(Item);
    Item = nullptr;
    ItemManager = nullptr;
}

void TVobeSound::MarkMeDeleted() {
    if (Owner) Owner->MarkDeleted(this);
}

// ---- properties ----------------------------------------------------------------------------------------

void TVobeSound::SetSource(const std::string& v) {
    if (v == Source) return;
    ReleaseItem();
    Source = v;
    // A new source starts out stopped, unpaused, at position 0 and not ended; no item is made
    // until SetPlayState.
    PlayState = 2;
    Paused = false;
    StartPosition = 0;
    Ended = false;
}

void TVobeSound::SetVolume(int32_t v) {
    if (v == Volume) return;
    Volume = v;
    if (!Item) return;
    Item->SetVolume(Mapped());
    // A running fade-in goes on towards the new level instead of the old one.
    if (Mixer && !Mixer->IsFadeOut()) Mixer->To = Mapped();
}

void TVobeSound::SetBalance(int32_t v) {
    // Clamping comes before the equality test, so 20000 counts as the stored 10000.
    v = std::clamp(v, -10000, 10000);
    if (v == Balance) return;
    Balance = v;
    if (Item) Item->SetPan(Balance);
}

void TVobeSound::SetRepeat(bool v) {
    const bool was = Repeat;
    Repeat = v;
    if (!Item) return;
    Item->SetAutoRepeat(v);
    // Turning repeat on while an unpaused item sits at its end (position 4999 of 5000, say)
    // rewinds it so the loop can begin.
    if (v && !was && !Paused && Item->GetPosition() >= Item->GetLength() - 1) {
        Item->SetPosition(0);
        Ended = false;
    }
}

int32_t TVobeSound::GetIndex() {
    return Item ? Item->GetPosition() : 0;
}

void TVobeSound::SetIndex(int32_t v) {
    // StartPosition lets SetPlayState seek there when the item is made later; with an item the
    // seek also clears Ended and resumes unless paused.
    StartPosition = v;
    if (!Item) return;
    Item->SetPosition(v);
    Ended = false;
    if (!Paused && !Item->IsPlaying()) Item->Play();
}

int32_t TVobeSound::GetCount() {
    if (Item) return Item->GetLength();
    // CD sources and missing files give 0 without making an item; the CDDA manager is skipped too.
    if (IsCdName(Source) || !(FileManager && FileManager->Exists(Source))) return 0;
    // A temporary item of the file tells its length.
    TMediaManager* manager = ManagerByExtension(Source);
    if (!manager || manager == static_cast<TMediaManager*>(CddaMan)) return 0;
    try {
        // The temporary item is removed at once; an EVobeError from Add counts as length 0.
        TDMediaItem* temp = manager->Add(Source);
        const int32_t length = temp ? temp->GetLength() : 0;
        manager->Remove(temp);
        return length;
    } catch (const EVobeError&) {
        return 0;
    }
}

bool TVobeSound::GetPlaying() {
    return Item && Item->IsPlaying();
}

void TVobeSound::SetPaused(bool v) {
    if (v == Paused) return;
    Paused = v;
    ApplyPause();
}

void TVobeSound::SetAniPaused(bool v) {
    if (v == AniPaused) return;
    AniPaused = v;
    ApplyPause();
}

void TVobeSound::ApplyPause() {
    if (!Item) return;
    // Either flag pauses and silences the item. Clearing both in state 1 starts a new fade-in; in
    // other states the volume is restored and playback resumes.
    if (Paused || AniPaused) {
        Item->Pause();
        Item->SetVolume(-10000);
    } else if (PlayState == 1) {
        Mixer = std::make_unique<TVobeMixerFadein>(Item, Mapped(), Delay, ItemManager->IsMidi());
    } else {
        Item->SetVolume(Mapped());
        Item->Play();
    }
}

// ---- playing -------------------------------------------------------------------------------------------

void TVobeSound::SetPlayState(int32_t state) {
    // Any running fade is cancelled first, whatever the new state.
    Mixer.reset();
    Ended = false;
    PlayState = static_cast<uint8_t>(state);
    if (PlayState == 1 && Delay <= 0) PlayState = 0;
    if (PlayState == 0 || PlayState == 1) {
        // A running sound is not started again (Restart does that).
        if (Item) return;
        // CD names skip the file check; a missing file makes no item and, under AutoScrap, marks
        // the component deleted.
        if (!IsCdName(Source) && !(FileManager && FileManager->Exists(Source))) {
            if (AutoScrap) MarkMeDeleted();
            return;
        }
        if (!CreateItem()) return;
        Item->SetPan(Balance);
        if (StartPosition > 0) Item->SetPosition(StartPosition);
    }
    switch (PlayState) {
    case 0:
        Item->SetAutoRepeat(Repeat);
        Item->SetVolume(Mapped());
        if (Paused)
            Item->Pause();
        else
            Item->Play();
        if (StartPosition > 0) Item->SetPosition(StartPosition);
        break;
    case 1:
        Item->SetAutoRepeat(Repeat);
        // A paused fade-in gets no mixer here; ApplyPause makes one when the pause is lifted.
        if (!Paused) Mixer = std::make_unique<TVobeMixerFadein>(Item, Mapped(), Delay, ItemManager->IsMidi());
        break;
    case 2:
        // A stopped sound is removed.
        if (!Item) return;
        ReleaseItem();
        StartPosition = 0;
        MarkMeDeleted();
        break;
    case 3:
        // Fading out with no item deletes the component at once.
        if (!Item) {
            MarkMeDeleted();
            return;
        }
        Mixer = std::make_unique<TVobeMixerFadeout>(Item, Delay, ItemManager->IsMidi());
        StartPosition = 0;
        // The name is free at once, and the fading sound is not saved.
        SetName(std::string(1, ReservedNameMark) + "SCRAP_" + Name);
        break;
    default: break;
    }
}

void TVobeSound::Restart() {
    // SetPlayState(1) makes the item if needed, but its fade is replaced: the item is rewound, and
    // with a Delay it is first paused and silenced so the new fade-in starts from silence at 0.
    StartPosition = 0;
    Paused = false;
    Ended = false;
    SetPlayState(1);
    if (!Item) return;
    Mixer.reset();
    if (Delay <= 0) {
        Item->SetVolume(Mapped());
        Item->SetPosition(0);
        if (!Item->IsPlaying()) Item->Play();
    } else {
        Item->Pause();
        Item->SetVolume(-10000);
        Item->SetPosition(0);
        Mixer = std::make_unique<TVobeMixerFadein>(Item, Mapped(), Delay, ItemManager->IsMidi());
    }
}

bool TVobeSound::Update() {
    bool remove = false;
    // An end without repeat sets Ended; AutoScrap asks for removal, otherwise PR_ONPLAYEND is
    // posted to PlayEndHandler.
    if (Item && Item->IsEnd()) {
        if (Repeat) {
            Item->SetPosition(0);
        } else {
            Ended = true;
            if (AutoScrap)
                remove = true;
            else
                PostEvent(PR_ONPLAYEND, PlayEndHandler, {}, false);
        }
    }
    // Step returns true when the fade is done; only a finished fade-out asks for removal.
    if (Mixer && Mixer->Step()) {
        const bool fadeOut = Mixer->IsFadeOut();
        Mixer.reset();
        if (fadeOut) remove = true;
    }
    return remove;
}

void TVobeSound::SaveToStream(TStream& s) {
    TVobeObject::SaveToStream(s);
    WriteStr(s, Source);
    WriteBool(s, Repeat);
    WriteBool(s, AutoScrap);
    WriteBool(s, Paused);
    WriteBool(s, AniPaused);
    WriteBool(s, Ended);
    WriteInt32(s, Volume);
    WriteInt32(s, Balance);
    WriteInt32(s, Delay);
    WriteInt32(s, GetIndex());
    // Short one-shot sounds are saved as stopped.
    const bool keep = Repeat || GetCount() >= 3000 || PlayState > 1;
    WriteByte(s, keep ? PlayState : 2);
    WriteStr(s, PlayEndHandler);
    WriteBool(s, RewindOnLoad);
    WriteBool(s, MuteOnLoad);
}

void TVobeSound::LoadFromStream(TStream& s, int32_t version) {
    TVobeObject::LoadFromStream(s, version);
    const std::string source = ReadStr(s);
    Repeat = ReadBool(s);
    AutoScrap = ReadBool(s);
    const bool paused = ReadBool(s);
    const bool aniPaused = ReadBool(s);
    const bool ended = ReadBool(s);
    Volume = ReadInt32(s);
    Balance = ReadInt32(s);
    const int32_t delay = ReadInt32(s);
    const int32_t position = ReadInt32(s);
    const uint8_t state = ReadByte(s);
    PlayEndHandler = ReadStr(s);
    // Older versions keep the current RewindOnLoad and read MuteOnLoad as false; MuteOnLoad forces
    // Volume 0, which maps to -10000.
    if (version > 107) RewindOnLoad = ReadBool(s);
    MuteOnLoad = version > 128 ? ReadBool(s) : false;
    Delay = 0;
    if (MuteOnLoad) Volume = 0;
    // SetSource resets the pause, position and end fields, so the saved values are applied after
    // it.
    SetSource(source);
    StartPosition = RewindOnLoad ? 0 : position;
    Paused = paused;
    AniPaused = aniPaused;
    Ended = ended;
    // A saved fade-out first starts the sound so the later SetPlayState(3) has an item to fade; an
    // ended sound only gets its state and no item.
    if (state == 3) SetPlayState(0);
    // The saved Delay is back before the final SetPlayState, so fades use the saved duration.
    Delay = delay;
    if (Ended)
        PlayState = state;
    else
        SetPlayState(state);
    if (Paused || AniPaused) ApplyPause();
}

} // namespace vobe
