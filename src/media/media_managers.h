// The process-wide media managers, created together by MediaInit and freed together by MediaFinal,
// and the rule that picks the manager of a sound file.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "media/media_item.h"

namespace vobe {

class TWmpManager;
class TOggManager;
class TCddaManager;
class TVideoManager;

extern TVideoManager* VideoMan;
extern TWmpManager* WmpMan;
extern TOggManager* OggMan;
extern TCddaManager* CddaMan;
// Made by OwnAudio().CreateMidiManager (the MIDI sequencer's); none without it.
extern TMediaManager* MidiMan;

// The library's start (before the display manager) and the managers (after it), each step traced.
void MediaInitLibrary();
void MediaInit();
// Frees the managers in the fixed order, then the library.
void MediaFinal();

// The manager for a sound file by its extension: ".mid"/".sgt" MIDI, ".wma"/".asf"/".wmv" media
// player, ".ogg"/".wav" Ogg, else CD audio for a name beginning with "CD_"; null when there is none.
TMediaManager* ManagerByExtension(const std::string& name);
// The same, but nothing for a name that is neither a file of the game nor a CD track.
TMediaManager* SoundManagerFor(const std::string& name);
bool IsCdName(const std::string& name);
// The manager is one of the live process-wide managers (a component's item may outlive them).
bool IsMediaManager(const TMediaManager* manager);

// Loss and return of the focus: every manager suspends or resumes its items.
void SuspendMedia();
void ResumeMedia();
// The scene's sound switch: enables or disables the sound managers.
void SetMediaSoundOn(bool on);

} // namespace vobe
