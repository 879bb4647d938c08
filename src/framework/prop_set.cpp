/*
 * Reads and writes an object's numbered properties through a TCustomParam: GetProp stores the
 * object's value into `target`, SetProp converts `source` and hands it to the object's setter. A
 * few properties are handled by hand (name, parent, priority, tag, caret, the three params, the
 * nine border sources and six border alignments), and the rest become case labels by expanding
 * VOBE_PROPERTY_ACCESSORS, whose type token picks a Store or Read helper by name. A null object,
 * an id outside 0..PROP_COUNT-1 or an id without a case raises EVobeError.
 */
#include "framework/prop_set.h"

#include "core/error.h"
#include "framework/vobe_object.h"
#include "platform/cp932.h"
#include "values/param.h"

namespace vobe {

namespace {

// The Store helpers are picked by token pasting (Store##T), so each type token of the accessor
// list needs a Store and a Read helper of matching name.
void StoreInt(TCustomParam& t, int32_t v) {
    t.SetAsInt(v);
}
void StoreFlag(TCustomParam& t, bool v) {
    t.SetAsBool(v);
}
void StoreStr(TCustomParam& t, const std::string& v) {
    t.SetAsStr(v);
}

// Font style masks keep only bold, italic, underline and strike-out.
int32_t ReadInt(int32_t id, const TCustomParam& s) {
    int32_t v = s.GetAsInt();
    // 0x0F keeps the low four bits only; a stored 0x13 reads as 0x03.
    if (id == PR_FONTSTYLE || id == PR_FONTHOVERSTYLE) v &= 0x0F;
    return v;
}
// The id is taken only so that every Read helper fits the same macro call.
bool ReadFlag(int32_t, const TCustomParam& s) {
    return s.GetAsBool();
}
std::string ReadStr(int32_t, const TCustomParam& s) {
    return s.GetAsStr();
}

// Being noreturn, these let a case end in a raise without a following return.
[[noreturn]] void RaiseGet() {
    throw EVobeError(SJ("GetPropエラー"));
}
[[noreturn]] void RaiseSet() {
    throw EVobeError(SJ("SetPropエラー"));
}

// The cell of PR_BORDERHALIGNT/C/B (1, 4, 7) and PR_BORDERVALIGNL/C/R (3, 4, 5).
int32_t HAlignCell(int32_t id) {
    // Relies on the three ids being consecutive: offsets 0, 1, 2 step by 3 down the middle column
    // of a 3×3 grid numbered 0..8 row by row; VAlignCell steps by 1 along the middle row.
    return 1 + 3 * (id - PR_BORDERHALIGNT);
}
int32_t VAlignCell(int32_t id) {
    return 3 + (id - PR_BORDERVALIGNL);
}

} // namespace

void GetProp(TVobeObject* obj, int32_t id, TCustomParam& target) {
    // Checked before the switch so that no getter is reached with a null object.
    if (!obj || id < 0 || id >= PROP_COUNT) RaiseGet();
    switch (id) {
    case PR_NAME: target.SetAsStr(obj->GetName()); return;
    case PR_PARENT: target.SetAsStr(obj->GetParentName()); return;
    case PR_PRIORITY: target.SetAsInt(obj->GetPriority()); return;
    case PR_TAG: target.SetAsStr(obj->GetTag()); return;
    case PR_COMPOTYPE: target.SetAsInt(obj->GetCompoType()); return;
    case PR_CARETX: target.SetAsInt(obj->GetCaretPoint().X); return;
    case PR_CARETY: target.SetAsInt(obj->GetCaretPoint().Y); return;
    case PR_PARAM1: target.SetAsFloat(obj->GetParam(0)); return;
    case PR_PARAM2: target.SetAsFloat(obj->GetParam(1)); return;
    case PR_PARAM3: target.SetAsFloat(obj->GetParam(2)); return;
    case PR_BORDERSOURCETL:
    case PR_BORDERSOURCETC:
    case PR_BORDERSOURCETR:
    case PR_BORDERSOURCECL:
    case PR_BORDERSOURCECC:
    case PR_BORDERSOURCECR:
    case PR_BORDERSOURCEBL:
    case PR_BORDERSOURCEBC:
    // The nine source ids must be consecutive from TL, giving indexes 0..8.
    case PR_BORDERSOURCEBR: target.SetAsStr(obj->GetBorderSource(id - PR_BORDERSOURCETL)); return;
    case PR_BORDERHALIGNT:
    case PR_BORDERHALIGNC:
    case PR_BORDERHALIGNB: target.SetAsInt(obj->GetBorderHAlign(HAlignCell(id))); return;
    case PR_BORDERVALIGNL:
    case PR_BORDERVALIGNC:
    case PR_BORDERVALIGNR: target.SetAsInt(obj->GetBorderVAlign(VAlignCell(id))); return;
// Def is unused here; GetProp passes this macro for both arguments, so entries of both kinds
// become readable, while SetProp skips the second kind.
#define VOBE_GET(pid, T, Acc, Def)                                                                           \
    case pid: Store##T(target, obj->Get##Acc()); return;
        VOBE_PROPERTY_ACCESSORS(VOBE_GET, VOBE_GET)
#undef VOBE_GET
    default: RaiseGet();
    }
}

void SetProp(TVobeObject* obj, int32_t id, const TCustomParam& source) {
    if (!obj || id < 0 || id >= PROP_COUNT) RaiseSet();
    // Handled before the switch so PausedChanged fires only when the stored value really differs
    // afterwards; writing the same value, or one the setter refuses, sends no notification.
    if (id == PR_PAUSED) {
        const bool was = obj->GetPaused();
        obj->SetPaused(ReadFlag(PR_PAUSED, source));
        if (obj->GetPaused() != was) obj->PausedChanged();
        return;
    }
    switch (id) {
    case PR_NAME: obj->SetName(source.GetAsStr()); return;
    case PR_PARENT: obj->SetParentName(source.GetAsStr()); return;
    case PR_PRIORITY: obj->SetPriority(source.GetAsInt()); return;
    case PR_TAG: obj->SetTag(source.GetAsStr()); return;
    case PR_APPEARX:
    // These raise, while the ids below are read-only and a write to them is silently ignored.
    case PR_APPEARY: RaiseSet();
    case PR_COMPOTYPE:
    case PR_CARETX:
    case PR_CARETY:
    case PR_PLAYING:
    case PR_CARETHEIGHT: return;
    case PR_PARAM1: obj->SetParam(0, source.GetAsFloat()); return;
    case PR_PARAM2: obj->SetParam(1, source.GetAsFloat()); return;
    case PR_PARAM3: obj->SetParam(2, source.GetAsFloat()); return;
    case PR_BORDERSOURCETL:
    case PR_BORDERSOURCETC:
    case PR_BORDERSOURCETR:
    case PR_BORDERSOURCECL:
    case PR_BORDERSOURCECC:
    case PR_BORDERSOURCECR:
    case PR_BORDERSOURCEBL:
    case PR_BORDERSOURCEBC:
    case PR_BORDERSOURCEBR: obj->SetBorderSource(id - PR_BORDERSOURCETL, source.GetAsStr()); return;
    case PR_BORDERHALIGNT:
    case PR_BORDERHALIGNC:
    case PR_BORDERHALIGNB: obj->SetBorderHAlign(HAlignCell(id), source.GetAsInt()); return;
    case PR_BORDERVALIGNL:
    case PR_BORDERVALIGNC:
    case PR_BORDERVALIGNR: obj->SetBorderVAlign(VAlignCell(id), source.GetAsInt()); return;
#define VOBE_SET(pid, T, Acc, Def)                                                                           \
    case pid:                                                                                                \
        obj->Set##Acc(Read##T(pid, source));                                                                 \
        return;
#define VOBE_SKIP(pid, T, Acc, Def)
        // VOBE_SKIP expands to nothing, so entries of the second kind get no case here and a write
        // to them raises through the default.
        VOBE_PROPERTY_ACCESSORS(VOBE_SET, VOBE_SKIP)
#undef VOBE_SET
#undef VOBE_SKIP
    default: RaiseSet();
    }
}

} // namespace vobe
