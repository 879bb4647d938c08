/*
 * Holds the process-wide managers as global pointers. MediaInit creates them in a fixed order,
 * MediaFinal frees and nulls them, and the lookup and broadcast functions read the same pointers
 * and skip any that are null. A sound name reaches a manager by its lowercased extension, with a
 * "CD_" prefix as the fallback, and SoundManagerFor first requires a non-CD name to exist in the
 * game's files. Focus loss, focus return and the sound switch are passed to each manager in turn.
 */
#include "media/media_managers.h"

#include <vector>

#include "archive/file_manager.h"
#include "media/ogg_wave_item.h"
#include "media/sound_items.h"
#include "media/video_item.h"
#include "media/wav_out.h"
#include "platform/audio_output.h"
#include "platform/cp932.h"
#include "platform/midi_out.h"
#include "platform/paths.h"
#include "platform/trace.h"

namespace vobe {

TVideoManager* VideoMan = nullptr;
TWmpManager* WmpMan = nullptr;
TOggManager* OggMan = nullptr;
TCddaManager* CddaMan = nullptr;
TMediaManager* MidiMan = nullptr;

namespace {

// Nulling the pointer after the delete keeps IsMediaManager and the broadcasts from reaching a
// freed manager.
template <class T> void FreeManager(const char* step, T*& manager) {
    Trace(step);
    delete manager;
    manager = nullptr;
}
} // namespace

void MediaInitLibrary() {
    Trace("MediaInit.vobeInit");
    Trace("MediaInit.vobeOggmanSetUseThread");
}

void MediaInit() {
    Trace("MediaInit.TVideoManager.Create");
    VideoMan = new TVideoManager();
    Trace("MediaInit.TWmpManager.Create");
    WmpMan = new TWmpManager();
    Trace("MediaInit.TOggManager.Create");
    OggMan = new TOggManager();
    Trace("MediaInit.TCddaManager.Create");
    CddaMan = new TCddaManager();
    Trace("MediaInit.TMidiManager.Create");
    MidiMan = OwnAudio().CreateMidiManager().release();
    Trace("MediaInit.end");
}

void MediaFinal() {
    FreeManager("VideoMan.Free", VideoMan);
    Trace("WaveMan.Free");
    FreeManager("WmpMan.Free", WmpMan);
    FreeManager("OggMan.Free", OggMan);
    CloseOwnWavOut(); // after its items, as the Ogg manager frees its wave output last
    FreeManager("CddaMan.Free", CddaMan);
    FreeManager("MidiMan.Free", MidiMan);
    Trace("vobeFinal");
}

bool IsCdName(const std::string& name) {
    // Case-sensitive; a name shorter than three characters never matches, since compare then sees
    // fewer than three characters.
    return name.compare(0, 3, "CD_") == 0;
}

bool IsMediaManager(const TMediaManager* m) {
    return m && (m == static_cast<TMediaManager*>(VideoMan) || m == static_cast<TMediaManager*>(WmpMan) ||
                 m == static_cast<TMediaManager*>(OggMan) || m == static_cast<TMediaManager*>(CddaMan) ||
                 m == MidiMan);
}

TMediaManager* ManagerByExtension(const std::string& name) {
    const std::string ext = AnsiLowerCase(ExtractFileExt(name));
    // The extension is lowercased, so "MUSIC.OGG" goes to OggMan, and a CD-prefixed name with one
    // of these extensions goes to that manager rather than CddaMan. The chosen pointer may be null
    // when that manager was not made.
    if (ext == ".mid" || ext == ".sgt") return MidiMan;
    if (ext == ".wma" || ext == ".asf" || ext == ".wmv") return WmpMan;
    if (ext == ".ogg" || ext == ".wav") return OggMan;
    return IsCdName(name) ? CddaMan : nullptr;
}

TMediaManager* SoundManagerFor(const std::string& name) {
    // CD names skip the existence check; any other name needs FileManager to be set and to find
    // the file.
    if (!IsCdName(name) && !(FileManager && FileManager->Exists(name))) return nullptr;
    return ManagerByExtension(name);
}

namespace {
template <class F> void EachManager(F&& f) {
    for (TMediaManager* m :
         {static_cast<TMediaManager*>(WmpMan), static_cast<TMediaManager*>(OggMan),
          static_cast<TMediaManager*>(CddaMan), MidiMan, static_cast<TMediaManager*>(VideoMan)})
        if (m) f(*m);
}
} // namespace

void SuspendMedia() {
    EachManager([](TMediaManager& m) { m.Suspend(); });
}

void ResumeMedia() {
    EachManager([](TMediaManager& m) { m.Resume(); });
}

void SetMediaSoundOn(bool on) {
    // VideoMan is left out here, unlike in EachManager.
    for (TMediaManager* m : {static_cast<TMediaManager*>(WmpMan), static_cast<TMediaManager*>(OggMan),
                             static_cast<TMediaManager*>(CddaMan), MidiMan})
        if (m) m->SetEnabled(on);
}

} // namespace vobe
