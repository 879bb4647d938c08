// What the commands that act on the scene do (creation is in component_commands.cpp): property
// access, deletion, cabinets, the screen flip, media stop, property motions, and the message-window and
// history commands.
#include <algorithm>

#include "archive/file_manager.h"
#include "components/text_history.h"
#include "components/vobe_image.h"
#include "components/vobe_images.h"
#include "components/vobe_mes.h"
#include "core/error.h"
#include "framework/prop_set.h"
#include "framework/scene_wipe.h"
#include "framework/timer_list.h"
#include "framework/vobe_base_list.h"
#include "framework/vobe_cabinet.h"
#include "framework/vobe_factory.h"
#include "framework/vobe_prop_motion.h"
#include "graphics/dibx.h"
#include "platform/cp932.h"
#include "platform/globals.h"
#include "script/call_man.h"
#include "script/object_commands.h"
#include "script/page.h"
#include "values/param.h"
#include "values/param_collection.h"
#include "values/prop_table.h"

namespace vobe {

namespace {

// Thrown by the property commands and the property motion when the property id expression yields
// no value; the message is built once, on first use, and shared.
const std::string& BadPropertyMessage() {
    static const std::string m = SJ("プロパティ指定が不正です");
    return m;
}

// The object named by the string value of the expression (FindComponent), or null.
TVobeObject* LookUp(const TExprPtr& e) {
    // With no base list there is nothing to search, and the expression is not evaluated at all.
    if (!Bases) return nullptr;
    return Bases->FindComponent(EvalStr(e));
}

// The lines of every list (CR LF or LF between names).
std::vector<std::string> Lines(const std::vector<std::string>& lists) {
    std::vector<std::string> lines;
    for (const std::string& l : lists) {
        size_t start = 0;
        // The test is <= rather than <, so text ending in a line feed yields a final empty line,
        // and an empty list item yields one empty line: "a\r\nb" gives "a" and "b", "a\n" gives
        // "a" and "", and "" gives "". Each item is split on its own, so lines never join across
        // items.
        while (start <= l.size()) {
            size_t end = l.find('\n', start);
            if (end == std::string::npos) end = l.size();
            std::string line = l.substr(start, end - start);
            // Only one trailing CR is dropped, so CR LF and LF endings give the same names; a CR
            // anywhere else stays part of the name.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            lines.push_back(std::move(line));
            start = end + 1;
        }
    }
    return lines;
}

// An exact, case-sensitive match against whole lines, so the empty line produced by a trailing
// line feed matches a control whose name is empty.
bool InLines(const std::string& name, const std::vector<std::string>& lines) {
    return std::find(lines.begin(), lines.end(), name) != lines.end();
}

// Evaluates every expression in order, one string each, so the result has as many entries as the
// list.
std::vector<std::string> EvalList(const std::vector<TExprPtr>& list) {
    std::vector<std::string> out;
    for (const TExprPtr& e : list) out.push_back(EvalStr(e));
    return out;
}

// The children of a control, as they stand now (moving one changes the list).
std::vector<TVobeObject*> ChildrenOf(TVobeControl* c) {
    // Returns a copy, so callers can reparent or delete children while they walk it; a null
    // control gives an empty list.
    return c ? c->Children : std::vector<TVobeObject*>();
}

} // namespace

// ---- properties ------------------------------------------------------------------------------------

void TComGetProp::Execute(TCallMan&, TPage*&, int32_t& pc) {
    // The program counter advances first, so every early return below still moves on to the next
    // command; only a missing property id raises an error.
    ++pc;
    TVobeObject* o = LookUp(FObject);
    if (!o) return;
    // The object is looked up before the property id is evaluated, so an unknown object skips the
    // command silently even when the property id is bad.
    TCustomParam* id = Evaluate(FPropId);
    if (!id) throw EVobeError(BadPropertyMessage());
    const int32_t prop = id->GetAsInt();
    // A missing variable list or an unknown variable name also skips the command, without an
    // error.
    if (!ParamCollection) return;
    TParamCollectionItem* var = ParamCollection->FindItem(FVarName);
    if (!var) return;
    GetProp(o, prop, var->GetParam());
}

void TComSetProp::Execute(TCallMan&, TPage*&, int32_t& pc) {
    ++pc;
    TVobeObject* o = LookUp(FObject);
    if (!o) return;
    TCustomParam* id = Evaluate(FPropId);
    if (!id) throw EVobeError(BadPropertyMessage());
    const int32_t prop = id->GetAsInt();
    // Nothing is set when the value expression yields nothing, but the id is checked first, so a
    // bad id throws even then.
    if (TCustomParam* v = Evaluate(FValue)) SetProp(o, prop, *v);
}

void TComObjDel::Execute(TCallMan&, TPage*&, int32_t& pc) {
    ++pc;
    // An unknown name is ignored without an error.
    if (TVobeObject* o = LookUp(FObject)) Bases->MarkDeleted(o);
}

void TComMediaPlay::Execute(TCallMan&, TPage*&, int32_t& pc) {
    ++pc;
    if (TVobeObject* o = LookUp(FObject)) o->Restart();
}

void TComMenuClose::Execute(TCallMan&, TPage*&, int32_t& pc) {
    ++pc;
    // Uses the same play state 3 that TComMovieStop sets for a timed stop, but sets no delay here.
    if (TVobeObject* o = LookUp(FObject)) o->SetPlayState(3);
}

// ---- media stop ------------------------------------------------------------------------------------

void TComMovieStop::Prepare(TCallMan&) {
    // Every run starts from a clean state: no target and not waiting, with the blocking flag
    // defaulting to false.
    FBlock = EvalBool(FBlockEvents, false);
    FWaiting = false;
    FTarget = {};
    const std::string name = EvalStr(FObject);
    if (name.empty() || !Bases) return;
    TVobeObject* target = Bases->FindComponent(name);
    if (!target) return;
    // A positive time keeps the medium for a timed stop; a time of zero, a negative time or no
    // time stops it at once.
    const int32_t t = EvalInt(FTime, 0);
    if (t > 0) {
        const std::string source = target->GetSource();
        // A source that starts with "CD_" counts as present without asking the file manager.
        const bool cd = source.compare(0, 3, "CD_") == 0;
        const int32_t state = target->GetPlayState();
        // Not kept when the file is missing, or when it is stopped or fading out already.
        if ((cd || (FileManager && FileManager->Exists(source))) && (state == 0 || state == 1)) {
            // Example: a time of 500 on a medium in state 0 or 1 sets its delay to 500 and its
            // state to 3, and keeps it as the target that Execute waits on.
            target->SetDelay(t);
            target->SetPlayState(3);
            FTarget = target;
        }
    } else {
        // The immediate stop leaves FTarget empty, so Execute never waits for it, even when the
        // wait flag is set.
        target->SetPlayState(2);
        Bases->MarkDeleted(target);
    }
    // Reached only when the medium was found; an empty name or an unknown medium leaves FWaiting
    // false.
    if (TCustomParam* w = Evaluate(FWait)) FWaiting = w->GetAsBool();
}

// The medium this command fades out, while it is still in the scene and not deleted.
TVobeObject* TComMovieStop::FadingTarget() const {
    TVobeObject* o = Bases ? Bases->Get(FTarget) : nullptr;
    // The IsDeleted test makes a medium that is marked for deletion count as gone, which ends the
    // wait in Execute.
    return o && !Bases->IsDeleted(o) ? o : nullptr;
}

void TComMovieStop::Execute(TCallMan&, TPage*&, int32_t& pc) {
    // Returning without advancing pc makes the command run again at the next step, until the fade
    // target is gone or marked deleted.
    if (FWaiting && FadingTarget()) return;
    // Clearing the handle keeps a finished command from holding on to the medium.
    FTarget = {};
    ++pc;
}

void TComMovieStop::SaveState(std::unique_ptr<TTpMemoryStream>& state) {
    state = std::make_unique<TTpMemoryStream>();
    WriteStateVersion(*state);
    TVobeObject* target = FadingTarget();
    // Only the name is saved, and it is empty once the target has gone; LoadState finds the object
    // again by that name.
    WriteStr(*state, target ? target->GetName() : std::string());
    WriteBool(*state, FWaiting);
    WriteBool(*state, FBlock);
}

void TComMovieStop::LoadState(TStream& s) {
    const int32_t version = ReadStateVersion(s);
    const std::string name = ReadStr(s);
    FTarget = name.empty() || !Bases ? nullptr : Bases->FindComponent(name);
    FWaiting = ReadBool(s);
    // States below version 100 carry no blocking flag, so FBlock keeps its present value.
    if (version >= 100) FBlock = ReadBool(s);
}

// ---- message window and history --------------------------------------------------------------------

void TComTextIns::Prepare(TCallMan&) {
    // As in the media stop, each run resets the target and the wait flag before looking anything
    // up.
    FBlock = EvalBool(FBlockEvents, false);
    FTarget = {};
    FWaiting = false;
    // Empty text, an empty window name or a control that is not a message window leaves the
    // command with no target and no wait.
    if (FText.empty() || !Bases) return;
    const std::string window = EvalStr(FWindow);
    if (window.empty()) return;
    auto* mes = dynamic_cast<TVobeMes*>(Bases->FindControl(window));
    if (!mes) return;
    FTarget = mes;
    // The window fetches the text from this command through the page and the index.
    TPage* page = GetPage();
    // Without a page, an empty page name and index 0 are passed.
    mes->InsertText(page ? page->GetName() : std::string(), page ? page->IndexOf(this) : 0,
                    EvalBool(FTracked, false), 0);
    // The wait flag is read only after the text has been inserted.
    FWaiting = EvalBool(FWait, false);
}

void TComTextIns::Execute(TCallMan&, TPage*&, int32_t& pc) {
    // A window deleted meanwhile holds no text any more.
    TVobeControl* window = Bases ? Bases->Get(FTarget) : nullptr;
    // While waiting, the command repeats each step until the window's count drops to 0 or the
    // window is gone.
    if (window && FWaiting && window->GetCount() != 0) return;
    FTarget = {};
    ++pc;
}

bool TComTextIns::PassesBlock(const TTimerData& d) const {
    // Only timer events sent by this command's own window pass, and only while that window still
    // exists; of those, only the play start, playing, notify, play end and link kinds pass.
    if (!d.Sender || d.Sender != FTarget.Raw() || !Bases || !Bases->Get(FTarget)) return false;
    switch (d.Kind) {
    case PR_ONPLAYSTART:
    case PR_ONPLAYING:
    case PR_ONNOTIFY:
    case PR_ONPLAYEND:
    case PR_ONLINK: return true;
    default: return false;
    }
}

void TComTextIns::SaveState(std::unique_ptr<TTpMemoryStream>& state) {
    state = std::make_unique<TTpMemoryStream>();
    WriteStateVersion(*state);
    TVobeControl* window = Bases ? Bases->Get(FTarget) : nullptr;
    // Saved by name, as in the media stop.
    WriteStr(*state, window ? window->GetName() : std::string());
    WriteBool(*state, FWaiting);
    WriteBool(*state, FBlock);
}

void TComTextIns::LoadState(TStream& s) {
    const int32_t version = ReadStateVersion(s);
    const std::string name = ReadStr(s);
    // LoadState accepts the name only if it still names a message window; a control of another
    // type under that name gives a null target.
    FTarget = name.empty() || !Bases ? nullptr : dynamic_cast<TVobeMes*>(Bases->FindControl(name));
    FWaiting = ReadBool(s);
    // States below version 100 store no blocking flag, so FBlock stays unchanged.
    if (version >= 100) FBlock = ReadBool(s);
}

void TComTextClr::Execute(TCallMan&, TPage*&, int32_t& pc) {
    ++pc;
    if (!Bases) return;
    if (auto* mes = dynamic_cast<TVobeMes*>(Bases->FindControl(EvalStr(FObject)))) {
        // The read mode goes back to 0 before the text is emptied; a name that is not a message
        // window does nothing.
        mes->ReadMode = 0;
        mes->SetText(std::string());
    }
}

void TComCallHist::Execute(TCallMan&, TPage*&, int32_t& pc) {
    ++pc;
    if (!Bases || !TextHistory) return;
    auto* mes = dynamic_cast<TVobeMes*>(Bases->FindControl(EvalStr(FWindow)));
    if (!mes) return;
    TCustomParam* startValue = Evaluate(FStart);
    if (!startValue) return;
    // A start value that yields nothing skips the command, and a negative start is raised to 0.
    const int32_t start = std::max(0, startValue->GetAsInt());
    // The count defaults to 1 when no count is given.
    int32_t count = EvalInt(FCount, 1);
    const bool mode = EvalBool(FMode, false);
    const int32_t entries = TextHistory->Count();
    // The count is cut to the entries left after start: with 10 entries, start 8 and count 5 show
    // entries 8 and 9, while start 12 gives count -2 and nothing is shown.
    if (entries < start + count) count = entries - start;
    if (count <= 0) return;
    // The mode is stored on the window only when something is shown.
    mes->PackByText = mode;
    TextHistory->ShowHistory(start, count, mes);
}

void TComClrHist::Execute(TCallMan&, TPage*&, int32_t& pc) {
    ++pc;
    if (TextHistory) TextHistory->Clear();
}

void TComClrRead::Execute(TCallMan&, TPage*&, int32_t& pc) {
    ++pc;
    // Clears TextRead, not the history; TComClrHist clears the history.
    if (TextRead) TextRead->Clear();
}

void TComEntryHist::Execute(TCallMan&, TPage*&, int32_t& pc) {
    ++pc;
    TVobeObject* o = LookUp(FObject);
    if (!o || !ParamCollection) return;
    int32_t* s = ParamCollection->HistorySettings;
    // The six settings go into fixed slots 0 to 5 in this order: font height, border, shadow,
    // width, height and line spacing, all taken from the named object.
    s[0] = o->GetFontHeight();
    s[1] = o->GetFontBorder();
    s[2] = o->GetFontShadow();
    s[3] = o->GetWidth();
    s[4] = o->GetHeight();
    s[5] = o->GetLineSpace();
}

// ---- property motion -------------------------------------------------------------------------------

void TComPropMotion::Execute(TCallMan&, TPage*&, int32_t& pc) {
    ++pc;
    if (!Bases) return;
    // The property id is checked before anything is made, so a failing command leaves nothing behind.
    const std::string name = EvalStr(FName);
    const std::string target = EvalStr(FTarget);
    TCustomParam* id = Evaluate(FPropId);
    if (!id) throw EVobeError(BadPropertyMessage());
    // Only the low byte of the id is kept: 300 becomes 44.
    const uint8_t propId = static_cast<uint8_t>(id->GetAsInt());
    // The motion is made only after the id has been checked; a null result skips the rest.
    auto* m = static_cast<TVobePropMotion*>(CreateVobeObject(ctPropMotion, Bases));
    if (!m) return;
    // An empty name or an empty target leaves the new motion's own values in place.
    if (!name.empty()) m->SetName(name);
    if (!target.empty()) m->TargetName = target;
    m->PropId = propId;
    // Each setting is applied only when its expression yields a value; the end value is kept as a
    // float and the mode as a byte.
    if (TCustomParam* v = Evaluate(FEndValue)) m->EndValue = v->GetAsFloat();
    if (TCustomParam* v = Evaluate(FTime)) m->Duration = v->GetAsInt();
    if (TCustomParam* v = Evaluate(FMotionKind)) m->Mode = static_cast<uint8_t>(v->GetAsInt());
    if (TCustomParam* v = Evaluate(FPaused)) m->SetPaused(v->GetAsBool());
}

// ---- cabinets --------------------------------------------------------------------------------------

bool TComCabinet::Selected(const std::string& name, const std::vector<std::string>& lines, bool mode) const {
    // Mode false selects the listed names, and mode true selects every name that is not listed.
    return InLines(name, lines) != mode;
}

void TComCabinetSave::Execute(TCallMan&, TPage*&, int32_t& pc) {
    ++pc;
    if (!Bases) return;
    // The cabinet name comes from the PR_NAME property; without it, a new unnamed cabinet is made
    // every time.
    const std::string name = HasProp(PR_NAME) ? EvalStr(FProps[PR_NAME]) : std::string();
    // A name held by a component that is not a cabinet also leads to a new cabinet, which is then
    // given that same name.
    auto* cabinet = name.empty() ? nullptr : dynamic_cast<TVobeCabinet*>(Bases->FindComponent(name));
    if (!cabinet) {
        cabinet = static_cast<TVobeCabinet*>(CreateVobeObject(ctCabinet, Bases));
        if (!name.empty()) cabinet->SetName(name);
        cabinet->SetParent(Bases->Base0);
    }
    const bool mode = EvalBool(FMode, false);
    const std::vector<std::string> lines = Lines(EvalList(FNames));
    // Only the back base's direct children are candidates; children that are already deleted, and
    // children that are not controls, stay where they are.
    std::vector<TVobeObject*> children = ChildrenOf(Bases->BackBase());
    for (size_t i = children.size(); i-- > 0;) {
        auto* c = dynamic_cast<TVobeControl*>(children[i]);
        if (c && !Bases->IsDeleted(c) && Selected(c->GetName(), lines, mode)) c->SetParent(cabinet);
    }
    // A cabinet left empty is marked deleted, including one just created when no control was
    // selected.
    if (cabinet->Children.empty()) Bases->MarkDeleted(cabinet);
}

void TComCabinetLoad::Execute(TCallMan&, TPage*&, int32_t& pc) {
    ++pc;
    if (!Bases) return;
    const std::string name = HasProp(PR_NAME) ? EvalStr(FProps[PR_NAME]) : std::string();
    auto* cabinet = dynamic_cast<TVobeCabinet*>(Bases->FindComponent(name));
    if (!cabinet) return;
    const bool mode = EvalBool(FMode, false);
    const std::vector<std::string> lines = Lines(EvalList(FNames));
    // Selected controls move from the cabinet to the back base; deleted state is not checked here.
    std::vector<TVobeObject*> children = ChildrenOf(cabinet);
    for (size_t i = children.size(); i-- > 0;) {
        auto* c = dynamic_cast<TVobeControl*>(children[i]);
        if (c && Selected(c->GetName(), lines, mode)) c->SetParent(Bases->BackBase());
    }
    // Emptying the cabinet marks it deleted, so a cabinet can be loaded back in parts until its
    // last control leaves it.
    if (cabinet->Children.empty()) Bases->MarkDeleted(cabinet);
}

// ---- flip ------------------------------------------------------------------------------------------

const std::string TComFlip::SnapshotName("\x01\x01", 2);

void TComFlip::Prepare(TCallMan&) {
    // FPhase drives Execute: 0 holds for one step, 1 starts the clock, 2 runs the transition and 3
    // finishes at once; an FSerial of -1 means there is no transition to watch.
    FPhase = 0;
    FStart = 0;
    FSerial = -1;
    // Only the low byte of the kind counts, and a byte above 38 falls back to kind 0.
    int32_t kind = EvalInt(FFlipKind, 0) & 0xFF;
    if (kind > 38) kind = 0;
    // A duration of 0 (or none) switches at the next step without a transition, whatever the kind: a
    // transition of the 1 ms the duration would be raised to would only hold the switch one step more.
    TCustomParam* time = Evaluate(FTime);
    // Examples: no time gives duration 1 and kind 0, as does a time of -5, while a time of 500
    // keeps the kind with duration 500.
    const int32_t duration = std::max(1, time ? time->GetAsInt() : 1);
    if (!time || time->GetAsInt() <= 0) kind = 0;
    const bool reverse = EvalBool(FReverse, false);
    FBlock = EvalBool(FBlockEvents, false);
    FClearing = EvalBool(FClearBack, false);
    TCustomParam* move = Evaluate(FMoveMode);
    const int32_t moveMode = move ? move->GetAsInt() : 0;
    const std::vector<std::string> lines = Lines(EvalList(FNames));
    // The flags above are set before this check, so they hold even with no base list.
    if (!Bases) return;
    // Only whether a move mode is given decides this branch; its value only chooses which children
    // move.
    if (move) {
        TCustomParam* t = Evaluate(FTime);
        if (!t || t->GetAsInt() <= 0) {
            // Phase 3 takes no snapshot, moves no children and starts no transition; Execute
            // finishes on its first call.
            FPhase = 3;
        } else {
            // The picture shown now stays on screen while the children move away under it.
            Bases->Draw();
            TVobeBase* front = Bases->FrontBase();
            auto* snap = static_cast<TVobeImage*>(NewVobeObject<TVobeImage>(Bases));
            // The shared SnapshotName lets Finish find the snapshot and delete it.
            snap->SetName(SnapshotName);
            snap->SetParent(front);
            snap->AssignPicture(front->GetSurface(), nullptr);
            if (TCustomDIBX* p = snap->GetImage()) p->TransparentColor = -1;
            snap->SetIgnoreMouse(1);
            std::vector<TVobeObject*> children = ChildrenOf(front);
            for (size_t i = children.size(); i-- > 0;) {
                auto* c = dynamic_cast<TVobeControl*>(children[i]);
                if (!c || c == snap) continue;
                const bool listed = InLines(c->GetName(), lines);
                // Move mode 0 moves the unlisted children to the back base, mode 1 moves the
                // listed ones, and any other value moves none.
                const bool selected = (moveMode == 0 && !listed) || (moveMode == 1 && listed);
                if (selected) c->SetParent(Bases->BackBase());
            }
        }
    }
    if (FPhase != 3) {
        TSceneWipe* w =
            Bases->StartWipe(Bases->Current, static_cast<uint8_t>(kind), reverse, true, 0, duration);
        // The serial is taken right after the wipe starts; a later change in WipeSerial tells
        // Execute that another flip took over.
        FSerial = Bases->WipeSerial;
        if (w) {
            // The optional wipe parameters are set before the wipe is prepared.
            if (TCustomParam* p = Evaluate(FParam1)) w->SetParam(0, p->GetAsInt());
            if (TCustomParam* p = Evaluate(FParam2)) w->SetParam(1, p->GetAsInt());
            if (TCustomParam* p = Evaluate(FStrParam)) w->SetMaskName(p->GetAsStr());
            w->Prepare();
        }
    }
}

void TComFlip::Execute(TCallMan& man, TPage*&, int32_t& pc) {
    if (FPhase == 0) {
        // The switch is shown from the next step on, whatever the continue flag says.
        FPhase = 1;
        // Returning without advancing pc makes the command run again at the next step.
        man.SetRunning(false);
        return;
    }
    if (FPhase == 1) {
        // The transition's clock starts at the second call rather than in Prepare, so the held
        // step does not count toward the duration.
        FStart = GameClock;
        FPhase = 2;
    }
    // Another flip (an event handler's) ended or replaced this flip's transition: it has switched the
    // bases already, and this flip ends without switching them back.
    if (FSerial >= 0 && Bases && Bases->WipeSerial != FSerial) {
        FSerial = -1;
        ++pc;
        return;
    }
    // Elapsed time is measured from FStart; in phase 3, FStart is 0, but the phase test below
    // skips the transition.
    const int32_t elapsed = GameClock - FStart;
    // While the elapsed time is below the wipe's duration, it is passed on and the command
    // repeats; once the time is up, or when there is no wipe, the flip finishes.
    if (FPhase == 2 && Bases && Bases->Wipe && elapsed < Bases->Wipe->GetDuration()) {
        Bases->Wipe->SetElapsed(elapsed);
        return;
    }
    Finish(false);
    ++pc;
}

void TComFlip::Finish(bool all) {
    FSerial = -1;
    if (!Bases) return;
    Bases->StartWipe(1 - Bases->Current, 0, false, true, 0, 0);
    // The loop walks a copy of Objects and marks every undeleted object that has the snapshot's
    // name as deleted.
    for (TVobeObject* o : std::vector<TVobeObject*>(Bases->Objects))
        if (o->GetName() == SnapshotName && !Bases->IsDeleted(o)) Bases->MarkDeleted(o);
    // When clearing, the back base's children are marked deleted; cabinets survive a normal finish
    // and go only when all is true, as it is in Abort.
    if (FClearing)
        for (TVobeObject* c : ChildrenOf(Bases->BackBase()))
            if (all || !dynamic_cast<TVobeCabinet*>(c)) Bases->MarkDeleted(c);
}

bool TComFlip::IsWaiting() const {
    // True only for a positive time; no time, or a time of zero or below, means the flip does not
    // wait.
    TCustomParam* t = Evaluate(FTime);
    return t && t->GetAsInt() > 0;
}

void TComFlip::Abort() {
    Finish(true);
    // Abort finishes with all set and puts the phase back to 0.
    FPhase = 0;
}

void TComFlip::SaveState(std::unique_ptr<TTpMemoryStream>& state) {
    state = std::make_unique<TTpMemoryStream>();
    WriteStateVersion(*state);
    // Only the two flags are saved; the phase, the start time and the serial are not.
    WriteBool(*state, FBlock);
    WriteBool(*state, FClearing);
}

void TComFlip::LoadState(TStream& s) {
    const int32_t version = ReadStateVersion(s);
    // States below version 100 hold no flags, so both keep their present values.
    if (version >= 100) {
        FBlock = ReadBool(s);
        FClearing = ReadBool(s);
    }
}

} // namespace vobe
