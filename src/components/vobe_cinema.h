// The cinema: plays a .vcm film inside its rectangle (through a private scene) or straight into the
// scene it belongs to.
#pragma once

#include <memory>

#include "framework/vobe_object.h"

namespace vobe {

class TFilmManager;
class TVobeBaseList;

class TVobeCinema : public TVobeControl {
public:
    explicit TVobeCinema(TVobeBaseList* owner);
    ~TVobeCinema() override;

    // The private scene a film with its own bases (transitions, the other base, a background colour)
    // plays in; its bases stand where the cinema stands and draw into the cinema's surface.
    std::unique_ptr<TVobeBaseList> Scene;
    std::unique_ptr<TFilmManager> Film; // null without a film
    std::string Source;
    int32_t ElapsedMs = 0;
    bool Repeat = false, Paused = false, AutoScrap = false;
    std::string PlayEndHandler, IdleHandler;
    bool Ended = false;    // the end was reported
    int32_t WarmUp = 2;    // 2 after loading or seeking
    int32_t Volume = 1000; // the film's master volume in per mille
    bool RewindOnLoad = false, MuteOnLoad = false;
    int32_t FrameRate = 60; // film ticks per second

    uint8_t GetCompoType() override { return ctCinema; }

    std::string GetSource() override { return Source; }
    // Loads the film of a game file (a damaged film raises the reader's error and leaves no film);
    // any other value only frees the film.
    void SetSource(const std::string& v) override;
    // The size of the private scene.
    void SetWidth(int32_t v) override;
    void SetHeight(int32_t v) override;
    bool GetPaused() override { return Paused; }
    void SetPaused(bool v) override;
    void SetAniPaused(bool v) override;
    int32_t GetVolume() override { return Volume; }
    void SetVolume(int32_t v) override;
    bool GetRepeat() override { return Repeat; }
    void SetRepeat(bool v) override;
    // The film's time (0 without a film); setting it seeks.
    int32_t GetIndex() override;
    void SetIndex(int32_t v) override;
    // The film's length (0 without a film).
    int32_t GetCount() override;
    VOBE_FIELD_PROPERTY(Str, OnPlayEnd, PlayEndHandler)
    VOBE_FIELD_PROPERTY(Flag, AutoScrap, AutoScrap)
    VOBE_FIELD_PROPERTY(Str, OnIdle, IdleHandler)
    bool GetPlaying() override;
    VOBE_FIELD_PROPERTY(Flag, RewindOnLoad, RewindOnLoad)
    VOBE_FIELD_PROPERTY(Flag, MuteOnLoad, MuteOnLoad)

    // The film plays in the private scene.
    bool OwnScene() const;
    bool Update() override;
    void Draw() override;
    // The film's own components (names starting with the reserved mark) are never hit.
    TVobeObject* HitTest(TPoint p, TAcceptSet acceptSet) override;
    void ReleaseSurfaces() override;
    void RestoreSurfaces() override;

    void SaveToStream(TStream& s) override;
    void LoadFromStream(TStream& s, int32_t version) override;

private:
    void FreeFilm();
    // The film tick of a play time.
    int32_t TickOf(int64_t ms) const;
};

} // namespace vobe
