// Transitions: the 38 ways of composing the change from the picture shown (OldImage) to the next one
// (NewImage) into the display surface (Target), frame by frame. TCustomWipe holds what every kind shares;
// TWipeMask is the base of the kinds driven by an 8-bit mask; CreateWipe makes the kind of a number.
//
// Where the rules leave a choice, these are ours (the tests hold them):
// - "/" between integers that gives an integer truncates; inside a real expression (hypot, cos, round(...))
//   it is a real division. round() rounds half to even.
// - Blur of kinds 25 and 26: a box blur of radius min(width, height) / 20, horizontal pass then vertical
//   pass, each output channel the truncated mean of the 2r + 1 native channel values around it, the edge
//   pixels repeated outside the picture. The blurred copies are made at the first step, once the
//   arriving base has been drawn.
// - Random orders of kinds 29 and 38: the system's generator (RandomInt, platform/globals.h: state :=
//   state x 134775813 + 1, value (state x range) >> 32); a shuffle from the last element down (j :=
//   RandomInt(i + 1), swap i and j), then for kind 29 one drift RandomInt(200) - 100 per tile in list
//   order. Deterministic runs start the generator at 0.
// - Stretches inside the transitions are nearest-pixel: destination column i of a span of dw columns
//   reads source column srcLeft + i x sw / dw.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "archive/stream.h"
#include "graphics/dibx.h"

namespace vobe {

// Where rule images come from: the game's files, read with the project's image key. The graphics
// layer only declares it; the default finds nothing (every rule image is then all white).
class TWipeRuleSource {
public:
    virtual ~TWipeRuleSource() = default;
    // The bytes of the file `name` into `data` and the image key; false when there is no such file.
    virtual bool ReadRule(const std::string& name, TMemoryStream& data, int32_t& key) = 0;
};
void SetWipeRuleSource(TWipeRuleSource* source);

class TCustomWipe {
public:
    uint8_t Reverse = 0;
    std::string MaskName;
    TCustomDIBX* Target;
    TCustomDIBX* OldImage;
    TCustomDIBX* NewImage;
    int32_t Duration = 1;
    int32_t Elapsed = 0;
    int32_t Params[6] = {0, 0, 0, 0, 0, 0};

    TCustomWipe(TCustomDIBX* target, TCustomDIBX* oldImage, TCustomDIBX* newImage);
    TCustomWipe(const TCustomWipe&) = delete;
    TCustomWipe& operator=(const TCustomWipe&) = delete;
    virtual ~TCustomWipe() = default;

    virtual void SetReverse(bool flag);
    virtual int32_t GetParam(int32_t index);
    virtual void SetParam(int32_t index, int32_t value);
    virtual void SetMaskName(const std::string& name);
    // Called once after the parameters are set: builds tables and masks.
    virtual void Prepare() {}
    // Composes the state at Elapsed into Target; true (and nothing drawn) once Elapsed >= Duration.
    bool Step();
    virtual void Finish() {}
    TRect ChangedRect() const { return TRect{Params[2], Params[3], Params[4], Params[5]}; }

protected:
    // The drawing of one step, 0 <= t < T.
    virtual void DrawStep(int32_t t, int32_t T) = 0;
    int32_t W() const { return Target->Width(); }
    int32_t H() const { return Target->Height(); }
    // The native value of the grey (v, v, v) on the target.
    uint32_t Grey(int32_t v);
};

class TWipeMask : public TCustomWipe {
public:
    std::unique_ptr<TDIBX> Mask; // 8 bits, the target's width, MaskHeight rows (repeated downwards)
    int32_t LastPhase = -1;
    uint8_t HardEdge = 0;

    using TCustomWipe::TCustomWipe;
    void SetParam(int32_t index, int32_t value) override;
    void Prepare() override;
    // Rebuilds the mask for the phase of Elapsed; false when the phase is the one last built.
    virtual bool UpdateMask();
    virtual int32_t MaskHeight();

protected:
    void DrawStep(int32_t t, int32_t T) override;
    // The phase of (t, T) and the mask of a phase.
    virtual int32_t Phase(int32_t t, int32_t T) = 0;
    virtual void BuildMask(int32_t phase) = 0;
    uint8_t* MaskRow(int32_t y) { return Mask->Lock(0, y); }
    // Fills the whole mask with v.
    void ClearMask(uint8_t v);

private:
    bool FBuilt = false; // a mask was built (LastPhase holds its phase, which may itself be -1)
};

// The transition of `kind` (1..38) with its default parameters; null for any other kind.
std::unique_ptr<TCustomWipe> CreateWipe(int32_t kind, TCustomDIBX* target, TCustomDIBX* oldImage,
                                        TCustomDIBX* newImage);

// The rule image of kinds 19, 20 and 21 at the target's size: grey - 255 per pixel (-255..0), the
// picture `name` (negated with `reverse`) tiled from the top-left, all 0 (white) where there is none.
std::vector<int16_t> ReadWipeRule(const std::string& name, bool reverse, int32_t width, int32_t height);

} // namespace vobe
