/*
 * Holds the script's variables in one global collection indexed by name. The constructor fills the
 * first SYS_VAR_COUNT items with TParamSystem objects, which read and write engine state through
 * the collection's Sources and own fields. Script variables are added after them by AddParam and
 * AddNamedParam. Lookups prefer a local at CurrentDepth over globals, and references (TParamVar)
 * bind to an item or one of its elements. Saving writes non-system items with each reference after
 * its target, followed by the collection's settings; newer stream versions add later fields.
 */
#include "values/param_collection.h"

#include <algorithm>
#include <set>

#include "archive/stream.h"
#include "core/error.h"
#include "platform/cp932.h"
#include "platform/globals.h"

namespace vobe {

// The single live collection. CreateParamCollection replaces it and FreeParamCollection resets it
// to null.
TParamCollection* ParamCollection = nullptr;

TParamCollection* CreateParamCollection() {
    // Any previous collection is deleted first, so pointers into it are invalid once this returns.
    FreeParamCollection();
    ParamCollection = new TParamCollection();
    return ParamCollection;
}

void FreeParamCollection() {
    delete ParamCollection;
    // Reset to null so a later FreeParamCollection or CreateParamCollection deletes nothing twice.
    ParamCollection = nullptr;
}

namespace {

// Names by system variable number. The constructor names item n with entry n, so this order must
// match the sv constants and SysVarTypes.
const char* const SysVarNames[SYS_VAR_COUNT] = {
    "@Result",
    "@LClick",
    "@RClick",
    "@LPush",
    "@RPush",
    "@MouseX",
    "@MouseY",
    "@TextDelay",
    "@HistoryCount",
    "@ParamCount",
    "@ParamStr",
    "@Sender",
    "@ScrWidth",
    "@ScrHeight",
    "@TickCount",
    "@PCTickCount",
    "@UpdateCount",
    "@Year",
    "@Month",
    "@Day",
    "@Week",
    "@Hour",
    "@Min",
    "@Sec",
    "@Fonts",
    "@FixedFonts",
    "@FullScr",
    "@Cursor",
    "@SelStr",
    "@SelIndex",
    "@Pi",
    "@CGDither",
    "@1Hour",
    "@1Min",
    "@1Sec",
    "@KeyPush",
    "@KeyClick",
    "@DisplayModeCount",
    "@DisplayModeIndex",
    "@Title",
    "@SoundON",
    "@ActiveCompo",
    "@KeyRepeat",
    "@HistoryMaxCount",
    "@Temp",
    "@MidiPort",
    "@MidiPorts",
    "@WheelDown",
    "@WheelUp",
    "@StackCount",
};

// The type of each system variable (@Result and @Temp take their target's).
const TParamType SysVarTypes[SYS_VAR_COUNT] = {
    PT_INT,   PT_BOOL, PT_BOOL,  PT_BOOL,  PT_BOOL,  PT_INT,  PT_INT,  PT_INT,  PT_INT,  PT_INT,
    PT_STR,   PT_STR,  PT_INT,   PT_INT,   PT_INT,   PT_INT,  PT_INT,  PT_INT,  PT_INT,  PT_INT,
    PT_INT,   PT_INT,  PT_INT,   PT_INT,   PT_STR,   PT_STR,  PT_BOOL, PT_STR,  PT_STR,  PT_INT,
    PT_FLOAT, PT_BOOL, PT_FLOAT, PT_FLOAT, PT_FLOAT, PT_BOOL, PT_BOOL, PT_INT,  PT_INT,  PT_STR,
    PT_BOOL,  PT_STR,  PT_BOOL,  PT_INT,   PT_INT,   PT_STR,  PT_STR,  PT_BOOL, PT_BOOL, PT_INT,
};

// Element count reported by GetCount for @KeyPush, @KeyClick and @KeyRepeat.
constexpr int32_t KeyArrayCount = 258;

// Reached from the default case of the Read* switches when a variable is read through a method
// that doesn't serve its type. It never returns.
[[noreturn]] void RaiseInternalError() {
    throw EVobeError(SJ("内部エラー"));
}

// Raised when a name resolves to no item; the message quotes the name.
[[noreturn]] void RaiseNoVariable(std::string_view name) {
    throw EVobeError("\"" + std::string(name) + SJ("\" 変数がありません"));
}

} // namespace

const char* SysVarName(int32_t n) {
    // Any number outside 0..SYS_VAR_COUNT-1, negatives included, gives an empty string instead of
    // reading past the table.
    return n >= 0 && n < SYS_VAR_COUNT ? SysVarNames[n] : "";
}

void CheckVariableName(std::string_view name) {
    // The empty check comes first, so name[0] is always valid. A name containing a space or
    // starting with an ASCII digit is rejected: "1x" and "a b" throw, "x1" passes. The leading @
    // of system names is allowed.
    if (name.empty() || name.find(' ') != std::string_view::npos || (name[0] >= '0' && name[0] <= '9'))
        throw EVobeError("\"" + std::string(name) + SJ("\"：変数名が不正です"));
}

// ---- TParamSystem --------------------------------------------------------------------------------------

bool TParamSystem::IsArray() const {
    // These five are the array-like system variables. Their counts come from GetCount, and their
    // scalar reads use index -1.
    switch (FNumber) {
    case svParamStr:
    case svKeyPush:
    case svKeyClick:
    case svKeyRepeat:
    case svMidiPorts: return true;
    default: return false;
    }
}

TCustomParam* TParamSystem::Delegate() const {
    // @Result forwards to the current call's result variable, or to nothing when no call source is
    // set.
    if (FNumber == svResult) return FStore.Sources.Call ? FStore.Sources.Call->ResultParam() : nullptr;
    // @Temp forwards to the item named by TempTarget. An empty or unknown name gives no target.
    if (FNumber == svTemp) {
        if (FStore.TempTarget.empty()) return nullptr;
        TParamCollectionItem* item = FStore.FindItem(FStore.TempTarget);
        return item ? &item->GetParam() : nullptr;
    }
    return nullptr;
}

// @Result and @Temp pass the operation on (under the guard against reference cycles); without a target
// they answer as a plain integer 0 of count 1.
#define VOBE_SYS_DELEGATE(fallback, call)                                                                    \
    if (FNumber == svResult || FNumber == svTemp) {                                                          \
        TDelegationGuard guard;                                                                              \
        TCustomParam* p = guard.Ok() ? Delegate() : nullptr;                                                 \
        if (!p) return fallback;                                                                             \
        return p->call;                                                                                      \
    }

void TParamSystem::CheckIndex(int32_t i) const {
    // Both bounds are checked against the live count. An array whose source is unset has count 0
    // and refuses every index.
    if (i < 0 || i >= GetCount()) RaiseIndexError();
}

int32_t TParamSystem::GetCount() const {
    VOBE_SYS_DELEGATE(1, GetCount())
    switch (FNumber) {
    // A negative parameter count from the call source is clamped to 0.
    case svParamStr: return FStore.Sources.Call ? std::max(0, FStore.Sources.Call->ParamCount()) : 0;
    case svKeyPush:
    case svKeyClick:
    case svKeyRepeat: return KeyArrayCount;
    case svMidiPorts: return FStore.Sources.Media ? std::max(0, FStore.Sources.Media->MidiPortCount()) : 0;
    default: return 1;
    }
}

// Only the delegating variables can resize. For every other system variable the call does nothing.
void TParamSystem::SetCount(int32_t n) {
    VOBE_SYS_DELEGATE(void(), SetCount(n))
}

TParamType TParamSystem::GetParamType() const {
    VOBE_SYS_DELEGATE(PT_INT, GetParamType())
    return SysVarTypes[FNumber];
}

// Element i in the variable's own type. Arrays give their element; for a scalar i is 0.
int32_t TParamSystem::ReadInt(int32_t) const {
    // Each case falls back to 0 when its source is unset, so a collection without Sources still
    // answers. The index is ignored because every integer variable is scalar.
    const TSystemValueSources& src = FStore.Sources;
    switch (FNumber) {
    case svMouseX: return src.Scene ? src.Scene->GetMouseX() : 0;
    case svMouseY: return src.Scene ? src.Scene->GetMouseY() : 0;
    case svTextDelay: return FStore.TextDelay;
    case svHistoryCount: return src.History ? src.History->HistoryCount() : 0;
    case svParamCount: return src.Call ? src.Call->ParamCount() : 0;
    case svScrWidth: return src.Project ? src.Project->ScrWidth() : 0;
    case svScrHeight: return src.Project ? src.Project->ScrHeight() : 0;
    case svTickCount: return GameClock;
    case svPCTickCount: return src.Display ? src.Display->PCTickCount() : 0;
    case svUpdateCount: return FrameCount;
    // tm months and weekdays start at 0, so they are shifted by one: tm_mon 0 reads 1, and tm_wday
    // 0 (Sunday) reads 1. Years are stored as an offset from 1900.
    case svYear: return FStore.CurrentTime().tm_year + 1900;
    case svMonth: return FStore.CurrentTime().tm_mon + 1;
    case svDay: return FStore.CurrentTime().tm_mday;
    case svWeek: return FStore.CurrentTime().tm_wday + 1;
    case svHour: return FStore.CurrentTime().tm_hour;
    case svMin: return FStore.CurrentTime().tm_min;
    // tm_sec can reach 60 on a leap second, so it is capped to keep the value within 0..59.
    case svSec: return std::min(59, FStore.CurrentTime().tm_sec);
    case svSelIndex: return FStore.SelIndex;
    case svDisplayModeCount: return src.Display ? src.Display->DisplayModeCount() : 0;
    case svDisplayModeIndex: return src.Display ? src.Display->GetDisplayModeIndex() : 0;
    case svHistoryMaxCount: return src.History ? src.History->GetHistoryMaxCount() : 0;
    case svStackCount: return src.Call ? src.Call->StackCount() : 0;
    // RaiseInternalError is [[noreturn]], so no value is needed after the switch.
    default: RaiseInternalError();
    }
}

long double TParamSystem::ReadFloat(int32_t) const {
    switch (FNumber) {
    case svPi: return 3.141592653589793238462643383279502884L;
    // These are fractions of a day: one hour is 1/24 and one second is 1/86400.
    case sv1Hour: return 1.0L / 24;
    case sv1Min: return 1.0L / (24 * 60);
    case sv1Sec: return 1.0L / (24 * 60 * 60);
    default: RaiseInternalError();
    }
}

bool TParamSystem::ReadBool(int32_t i) const {
    const TSystemValueSources& src = FStore.Sources;
    ISysSceneValues* scene = src.Scene;
    switch (FNumber) {
    case svLClick: return scene && scene->GetLClick();
    case svRClick: return scene && scene->GetRClick();
    case svLPush: return scene && scene->IsLeftHeld();
    case svRPush: return scene && scene->IsRightHeld();
    case svFullScr: return src.Display && src.Display->GetFullScr();
    case svCGDither: return scene && scene->GetCGDither();
    case svSoundON: return scene && scene->GetSoundON();
    case svWheelDown: return scene && scene->WheelDown();
    case svWheelUp: return scene && scene->WheelUp();
    // The key arrays: element k; their scalar value is false (i is -1 for the scalar read).
    case svKeyPush: return i >= 0 && scene && scene->KeyPush(i);
    case svKeyClick: return i >= 0 && scene && scene->KeyClick(i);
    case svKeyRepeat: return i >= 0 && scene && scene->KeyRepeat(i);
    default: RaiseInternalError();
    }
}

std::string TParamSystem::ReadStr(int32_t i) const {
    const TSystemValueSources& src = FStore.Sources;
    switch (FNumber) {
    // An element read needs i >= 0, so the scalar read with -1 yields an empty string.
    case svParamStr: return i >= 0 && src.Call ? src.Call->ParamStr(i) : std::string();
    case svSender: return src.Call ? src.Call->Sender() : std::string();
    case svFonts: return src.Display ? src.Display->Fonts(false) : std::string();
    case svFixedFonts: return src.Display ? src.Display->Fonts(true) : std::string();
    case svCursor: return FStore.CursorText;
    case svSelStr: return FStore.SelStr;
    case svTitle: return src.Project ? src.Project->Title() : std::string();
    case svActiveCompo: return src.Scene ? src.Scene->GetActiveCompo() : std::string();
    case svMidiPort: return src.Media ? src.Media->GetMidiPort() : std::string();
    case svMidiPorts: return i >= 0 && src.Media ? src.Media->MidiPortName(i) : std::string();
    default: RaiseInternalError();
    }
}

// Only the writable integer variables act. A write to any other integer variable is dropped
// without an error.
void TParamSystem::WriteInt(int32_t v) {
    const TSystemValueSources& src = FStore.Sources;
    switch (FNumber) {
    case svMouseX:
        if (src.Scene) src.Scene->SetMouseX(v);
        break;
    case svMouseY:
        if (src.Scene) src.Scene->SetMouseY(v);
        break;
    case svTextDelay: FStore.TextDelay = v; break;
    case svSelIndex: FStore.SelIndex = v; break;
    case svDisplayModeIndex:
        if (src.Display) src.Display->SetDisplayModeIndex(v);
        break;
    case svHistoryMaxCount:
        if (src.History) src.History->SetHistoryMaxCount(v);
        break;
    default: break; // read-only
    }
}

// Writes to @LPush, @RPush, the wheel flags and the key arrays fall to the default case and are
// ignored.
void TParamSystem::WriteBool(bool b) {
    const TSystemValueSources& src = FStore.Sources;
    switch (FNumber) {
    case svLClick:
        if (src.Scene) src.Scene->SetLClick(b);
        break;
    case svRClick:
        if (src.Scene) src.Scene->SetRClick(b);
        break;
    case svFullScr:
        if (src.Display) src.Display->SetFullScr(b);
        break;
    case svCGDither:
        if (src.Scene) src.Scene->SetCGDither(b);
        break;
    case svSoundON:
        if (src.Scene) src.Scene->SetSoundON(b);
        break;
    default: break;
    }
}

// @ParamStr, @Sender, @Fonts, @FixedFonts, @Title and @MidiPorts are not written here.
void TParamSystem::WriteStr(const std::string& s) {
    const TSystemValueSources& src = FStore.Sources;
    switch (FNumber) {
    case svCursor: FStore.CursorText = s; break;
    case svSelStr: FStore.SelStr = s; break;
    case svActiveCompo:
        if (src.Scene) src.Scene->SetActiveCompo(s);
        break;
    case svMidiPort:
        if (src.Media) src.Media->SetMidiPort(s);
        break;
    default: break;
    }
}

// Reads: the variable's value in its own type, then the conversion table. Scalar reads of the arrays
// use index -1 (their scalar value: false or "").
#define VOBE_SYS_READ(index, asInt, asFloat, asBool, asStr)                                                  \
    switch (SysVarTypes[FNumber]) {                                                                          \
    case PT_INT: {                                                                                           \
        int32_t v = ReadInt(index);                                                                          \
        return asInt;                                                                                        \
    }                                                                                                        \
    case PT_FLOAT: {                                                                                         \
        long double v = ReadFloat(index);                                                                    \
        return asFloat;                                                                                      \
    }                                                                                                        \
    case PT_BOOL: {                                                                                          \
        bool v = ReadBool(index);                                                                            \
        return asBool;                                                                                       \
    }                                                                                                        \
    default: {                                                                                               \
        std::string v = ReadStr(index);                                                                      \
        return asStr;                                                                                        \
    }                                                                                                        \
    }

bool TParamSystem::GetAsBool() const {
    VOBE_SYS_DELEGATE(false, GetAsBool())
    const int32_t i = IsArray() ? -1 : 0;
    VOBE_SYS_READ(i, v != 0, v != 0, v, StrToBool(v))
}

long double TParamSystem::GetAsFloat() const {
    VOBE_SYS_DELEGATE(0.0L, GetAsFloat())
    const int32_t i = IsArray() ? -1 : 0;
    // A boolean true reads as 1.0, and text that doesn't parse reads as 0.
    VOBE_SYS_READ(i, static_cast<long double>(v), v, v ? 1.0L : 0.0L, StrToFloatDef(v, 0))
}

int32_t TParamSystem::GetAsInt() const {
    VOBE_SYS_DELEGATE(0, GetAsInt())
    const int32_t i = IsArray() ? -1 : 0;
    // Booleans read as 1 or 0. Unparsable text reads as 0, and floats go through FloatToInt.
    VOBE_SYS_READ(i, v, FloatToInt(v), v ? 1 : 0, StrToIntDef(v, 0))
}

std::string TParamSystem::GetAsStr() const {
    VOBE_SYS_DELEGATE(std::string(), GetAsStr())
    const int32_t i = IsArray() ? -1 : 0;
    // Every type is formatted to text, so string variables pass through unchanged.
    VOBE_SYS_READ(i, IntToStr(v), FloatToStr(v), BoolToStr(v), v)
}

int32_t TParamSystem::GetIntAt(int32_t i) const {
    VOBE_SYS_DELEGATE(0, GetIntAt(i))
    CheckIndex(i);
    VOBE_SYS_READ(i, v, FloatToInt(v), v ? 1 : 0, StrToIntDef(v, 0))
}

long double TParamSystem::GetFloatAt(int32_t i) const {
    VOBE_SYS_DELEGATE(0.0L, GetFloatAt(i))
    CheckIndex(i);
    VOBE_SYS_READ(i, static_cast<long double>(v), v, v ? 1.0L : 0.0L, StrToFloatDef(v, 0))
}

bool TParamSystem::GetBoolAt(int32_t i) const {
    VOBE_SYS_DELEGATE(false, GetBoolAt(i))
    CheckIndex(i);
    VOBE_SYS_READ(i, v != 0, v != 0, v, StrToBool(v))
}

std::string TParamSystem::GetStrAt(int32_t i) const {
    VOBE_SYS_DELEGATE(std::string(), GetStrAt(i))
    CheckIndex(i);
    VOBE_SYS_READ(i, IntToStr(v), FloatToStr(v), BoolToStr(v), v)
}

#undef VOBE_SYS_READ

// Writes: converted to the variable's type first. The arrays ignore writes.
void TParamSystem::SetAsInt(int32_t v) {
    VOBE_SYS_DELEGATE(void(), SetAsInt(v))
    if (IsArray()) return;
    switch (SysVarTypes[FNumber]) {
    case PT_INT: WriteInt(v); break;
    case PT_BOOL: WriteBool(v != 0); break;
    case PT_STR: WriteStr(IntToStr(v)); break;
    // PT_FLOAT variables (@Pi and the day fractions) have no write path and end up here.
    default: break;
    }
}

void TParamSystem::SetAsFloat(long double x) {
    VOBE_SYS_DELEGATE(void(), SetAsFloat(x))
    if (IsArray()) return;
    switch (SysVarTypes[FNumber]) {
    // A float written to an integer variable is converted with FloatToInt first.
    case PT_INT: WriteInt(FloatToInt(x)); break;
    case PT_BOOL: WriteBool(x != 0); break;
    case PT_STR: WriteStr(FloatToStr(x)); break;
    default: break;
    }
}

void TParamSystem::SetAsBool(bool b) {
    VOBE_SYS_DELEGATE(void(), SetAsBool(b))
    if (IsArray()) return;
    switch (SysVarTypes[FNumber]) {
    case PT_INT: WriteInt(b ? 1 : 0); break;
    case PT_BOOL: WriteBool(b); break;
    case PT_STR: WriteStr(BoolToStr(b)); break;
    default: break;
    }
}

void TParamSystem::SetAsStr(const std::string& s) {
    VOBE_SYS_DELEGATE(void(), SetAsStr(s))
    if (IsArray()) return;
    switch (SysVarTypes[FNumber]) {
    // Unparsable text writes 0.
    case PT_INT: WriteInt(StrToIntDef(s, 0)); break;
    // Text into a flag is read as a decimal number.
    case PT_BOOL: WriteBool(StrToIntDef(s, 0) != 0); break;
    case PT_STR: WriteStr(s); break;
    default: break;
    }
}

void TParamSystem::SetIntAt(int32_t i, int32_t v) {
    VOBE_SYS_DELEGATE(void(), SetIntAt(i, v))
    CheckIndex(i);
    SetAsInt(v);
}

void TParamSystem::SetFloatAt(int32_t i, long double x) {
    VOBE_SYS_DELEGATE(void(), SetFloatAt(i, x))
    CheckIndex(i);
    SetAsFloat(x);
}

void TParamSystem::SetBoolAt(int32_t i, bool b) {
    VOBE_SYS_DELEGATE(void(), SetBoolAt(i, b))
    CheckIndex(i);
    SetAsBool(b);
}

void TParamSystem::SetStrAt(int32_t i, const std::string& s) {
    VOBE_SYS_DELEGATE(void(), SetStrAt(i, s))
    CheckIndex(i);
    SetAsStr(s);
}

// The arrays count as one dimension of their element count, so that copies and sizes see them whole.
int32_t TParamSystem::GetDimCount() const {
    VOBE_SYS_DELEGATE(1, GetDimCount())
    return 1;
}

int32_t TParamSystem::GetDim(int32_t k) const {
    VOBE_SYS_DELEGATE(1, GetDim(k))
    return k == 0 && IsArray() ? GetCount() : 1;
}

std::vector<int32_t> TParamSystem::GetDims() const {
    VOBE_SYS_DELEGATE(std::vector<int32_t>(), GetDims())
    if (IsArray()) return {GetCount()};
    return {};
}

void TParamSystem::AssignValues(const TCustomParam& src) {
    // The shape-changing and bulk operations only act through a delegate. On any other system
    // variable they do nothing.
    VOBE_SYS_DELEGATE(void(), AssignValues(src))
}
void TParamSystem::SetDims(const std::vector<int32_t>& dims) {
    VOBE_SYS_DELEGATE(void(), SetDims(dims))
}
void TParamSystem::FillInt(int32_t v) {
    VOBE_SYS_DELEGATE(void(), FillInt(v))
}
void TParamSystem::FillFloat(long double x) {
    VOBE_SYS_DELEGATE(void(), FillFloat(x))
}
void TParamSystem::FillBool(bool b) {
    VOBE_SYS_DELEGATE(void(), FillBool(b))
}
void TParamSystem::FillStr(const std::string& s) {
    VOBE_SYS_DELEGATE(void(), FillStr(s))
}
void TParamSystem::CopyMem(const TCustomParam& src) {
    VOBE_SYS_DELEGATE(void(), CopyMem(src))
}
void TParamSystem::ClearDims() {
    VOBE_SYS_DELEGATE(void(), ClearDims())
}

int32_t TParamSystem::IndexOfStr(const std::string& s, bool caseSensitive, bool partial) const {
    // Without a target, @Result and @Temp answer -1. Other system variables use the base search
    // over their elements.
    VOBE_SYS_DELEGATE(-1, IndexOfStr(s, caseSensitive, partial))
    return TCustomParam::IndexOfStr(s, caseSensitive, partial);
}

#undef VOBE_SYS_DELEGATE

// ---- TParamCollectionItem ------------------------------------------------------------------------------

TParamCollectionItem::TParamCollectionItem(std::unique_ptr<TCustomParam> param) : FParam(std::move(param)) {
    // A null param is replaced by an integer variable, so every item holds a param.
    if (!FParam) FParam = std::make_unique<TParamInt>();
}

// Each Set(nullptr) must unlink that reference from FLinks, or the loop below would never end.
TParamCollectionItem::~TParamCollectionItem() {
    // Cut every reference to this item: they read as unbound from now on.
    while (FLinks) FLinks->Set(nullptr);
}

void TParamCollectionItem::SetParam(std::unique_ptr<TCustomParam> param) {
    // A null param is ignored and the current one is kept, so the item never loses its value.
    if (param) FParam = std::move(param);
}

void TParamCollectionItem::SetName(const std::string& name) {
    // The name is validated before the base class updates the name index.
    CheckVariableName(name);
    THashCollectionItem::SetName(name);
}

// ---- TParamCollection ----------------------------------------------------------------------------------

TParamCollection::TParamCollection() {
    // One TParamSystem is created per system number, in order, so item n is system variable n.
    // DeleteDepth and WriteItems rely on this when they start at SYS_VAR_COUNT.
    for (int32_t n = 0; n < SYS_VAR_COUNT; ++n) {
        auto item = std::make_unique<TParamCollectionItem>(
            std::make_unique<TParamSystem>(*this, static_cast<uint8_t>(n)));
        // The item is flagged as a system variable before it is added.
        item->FSystem = true;
        TParamCollectionItem* p = item.get();
        Add(std::move(item));
        // The name is set after Add, so the item already belongs to the collection when SetName
        // runs.
        p->SetName(SysVarNames[n]);
    }
}

// Items are deleted from the last index down, so script variables, which were added after the
// system ones, go first.
TParamCollection::~TParamCollection() {
    // Free the script variables before the system ones: references may point at either.
    while (Count() > 0) Delete(Count() - 1);
}

std::unique_ptr<TParamCollectionItem> TParamCollection::NewItem(TParamType type) {
    std::unique_ptr<TCustomParam> param = CreateParam(type);
    // CreateParam returns null for a type code it doesn't know, and that becomes an error quoting
    // the code.
    if (!param) throw EVobeError(SJ("変数の型が不正です(") + IntToStr(type) + ")");
    return std::make_unique<TParamCollectionItem>(std::move(param));
}

TParamCollectionItem* TParamCollection::AddParam(TParamType type) {
    // Add takes ownership; the returned pointer stays owned by the collection.
    return static_cast<TParamCollectionItem*>(Add(NewItem(type)));
}

TParamCollectionItem* TParamCollection::AddNamedParam(TParamType type, const std::string& name) {
    // The name is checked before the item is added, so a bad name leaves the collection unchanged.
    CheckVariableName(name);
    TParamCollectionItem* item = AddParam(type);
    item->SetName(name);
    return item;
}

// byDepth reports whether a local of this name exists at any depth. Example: with a global x and a
// local x at depth 2, CurrentDepth 2 returns the local, and CurrentDepth 1 returns the global with
// byDepth true.
TParamCollectionItem* TParamCollection::FindVisible(std::string_view name, uint64_t foldedHash,
                                                    bool& byDepth) const {
    // The items of this name, newest first (the order of the bucket chain), through the collection's
    // name index.
    byDepth = false;
    TParamCollectionItem* found = nullptr;
    for (THashCollectionItem* p = Find(name, foldedHash); p; p = p->NextSameName()) {
        auto* item = static_cast<TParamCollectionItem*>(p);
        if (item->Local) {
            byDepth = true;
            if (item->Depth == CurrentDepth) return item;
            continue;
        }
        // Older items come later: among globals of one name the oldest wins.
        found = item;
    }
    return found;
}

// The result is stored with the generation and depth it was found under. AnyDepth is set when no
// local of the name exists, so the cached item holds at every depth.
TParamCollectionItem* TParamCollection::FindAndKeep(std::string_view name, uint64_t foldedHash,
                                                    TNameCache& cache) const {
    bool byDepth;
    cache.Item = FindVisible(name, foldedHash, byDepth);
    cache.Generation = NameGeneration();
    cache.Depth = CurrentDepth;
    cache.AnyDepth = !byDepth;
    return cache.Item;
}

// The normal lookup is tried first. Failing that, the bucket is scanned for any item of the name,
// compared case-insensitively, whatever its Local flag or Depth.
TParamCollectionItem* TParamCollection::FindLinkTarget(std::string_view name) const {
    if (TParamCollectionItem* item = FindItem(name)) return item;
    for (THashCollectionItem* p = BucketHead(HashName(name)); p; p = p->NextInBucket())
        if (AnsiSameText(p->GetName(), name)) return static_cast<TParamCollectionItem*>(p);
    return nullptr;
}

// This lookup takes one exact scope. With local set it wants a local at CurrentDepth; otherwise it
// wants the first global of the name in the bucket. It never falls back from one scope to the
// other.
TParamCollectionItem* TParamCollection::FindScoped(std::string_view name, bool local) const {
    for (THashCollectionItem* p = BucketHead(HashName(name)); p; p = p->NextInBucket()) {
        if (!AnsiSameText(p->GetName(), name)) continue;
        auto* item = static_cast<TParamCollectionItem*>(p);
        if (local ? (item->Local && item->Depth == CurrentDepth) : !item->Local) return item;
    }
    return nullptr;
}

std::unique_ptr<TCustomParam> TParamCollection::CopyParam(std::string_view name) const {
    TParamCollectionItem* item = FindItem(name);
    // An unknown name gives null instead of throwing.
    if (!item) return nullptr;
    std::unique_ptr<TCustomParam> copy;
    CopyValue(*item, name, copy);
    return copy;
}

void TParamCollection::CopyValue(const TParamCollectionItem& item, std::string_view name,
                                 std::unique_ptr<TCustomParam>& dest) const {
    // Only the types from PT_INT through PT_STR can be copied; any other type throws with the
    // variable's name.
    const TParamType type = item.GetParamType();
    if (type < PT_INT || type > PT_STR) throw EVobeError(std::string(name) + SJ(":不正な変数です"));
    // dest is reused when it already holds a plain variable of the same type. A reference, or a
    // variable of another type, is replaced by a fresh one.
    if (!dest || dest->AsVar() || dest->GetParamType() != type) dest = CreateParam(type);
    dest->AssignValues(item.GetParam());
}

void TParamCollection::DeleteItem(TParamCollectionItem* item) {
    // Null pointers, system variables and items of another collection are ignored.
    if (!item || item->IsSystem() || item->GetCollection() != this) return;
    Delete(item->GetIndex());
}

void TParamCollection::DeleteDepth(int32_t d) {
    // A change of any Depth comes with a new generation (ScopeChanged), so the last walk still holds.
    if (FMaxDepthGeneration == NameGeneration() && d > FMaxDepth) return;
    // -1 means no script variable is left. Example: with depths {0,1,2}, deleting 2 leaves
    // FMaxDepth 1, so a later DeleteDepth(3) in the same generation returns at once.
    int32_t maxDepth = -1;
    // The walk runs from the end so deletions don't shift unvisited indices, and it stops at
    // SYS_VAR_COUNT so system variables are untouched.
    for (int32_t i = Count() - 1; i >= SYS_VAR_COUNT; --i) {
        const int32_t depth = Item(i)->Depth;
        if (depth == d)
            Delete(i);
        else
            maxDepth = std::max(maxDepth, depth);
    }
    FMaxDepth = maxDepth;
    FMaxDepthGeneration = NameGeneration();
}

// Script variables whose Status is false are removed; status variables survive. The text delay,
// cursor text and history settings are then reset.
void TParamCollection::ClearGame() {
    for (int32_t i = Count() - 1; i >= 0; --i) {
        TParamCollectionItem* item = Item(i);
        if (!item->IsSystem() && !item->Status) Delete(i);
    }
    TextDelay = 50;
    CursorText.clear();
    std::fill(std::begin(HistorySettings), std::end(HistorySettings), 0);
}

void TParamCollection::BindElement(TParamVar& ref, std::string_view name,
                                   const std::vector<int32_t>& indices) const {
    TParamCollectionItem* target = FindItem(name);
    // A missing name raises an error before any binding happens.
    if (!target) RaiseNoVariable(name);
    BindElement(ref, *target, indices);
}

void TParamCollection::BindElement(TParamVar& ref, TParamCollectionItem& item,
                                   const std::vector<int32_t>& indices) const {
    TParamCollectionItem* target = &item;
    // The error prefix (for example a[1,2] followed by a line break) is built only when an error
    // is about to be thrown.
    auto prefix = [&]() {
        std::string s(target->GetName());
        s += '[';
        for (size_t k = 0; k < indices.size(); ++k) {
            if (k) s += ',';
            s += IntToStr(indices[k]);
        }
        return s + "]\r\n";
    };
    // The number of indices must equal the target's dimension count.
    if (static_cast<int32_t>(indices.size()) != target->GetDimCount())
        throw EVobeError(prefix() + SJ("添え字が不正です"));
    // The indices are flattened with the last one varying fastest. For dims {3,4} and indices
    // {1,2}: k=1 adds 2×1 and factor becomes 4, then k=0 adds 1×4, giving 6. The 64-bit sums keep
    // large products from wrapping in 32 bits.
    int64_t flat = 0, factor = 1;
    for (int32_t k = static_cast<int32_t>(indices.size()) - 1; k >= 0; --k) {
        flat += static_cast<int64_t>(indices[static_cast<size_t>(k)]) * factor;
        factor *= target->GetDim(k);
    }
    // Only the upper bound is checked here.
    if (flat >= target->GetCount()) throw EVobeError(prefix() + SJ("要素数を超えています"));
    ref.SetTarget(target);
    // A negative position is left for the element access to refuse.
    ref.Index = flat < 0 ? -1 : static_cast<int32_t>(flat);
}

const std::tm& TParamCollection::CurrentTime() const {
    // The time is cached per GameClock value, so every calendar read within one tick sees the same
    // moment.
    if (!FTimeValid || FTimeClock != GameClock) {
        std::tm now{};
        // The display source's clock is tried first, then the system local time. If both fail, the
        // fields stay zeroed.
        if (!(Sources.Display && Sources.Display->Now(now))) {
            std::time_t t = std::time(nullptr);
            if (std::tm* lt = std::localtime(&t)) now = *lt;
        }
        FTime = now;
        FTimeClock = GameClock;
        FTimeValid = true;
    }
    return FTime;
}

// ---- stream forms --------------------------------------------------------------------------------------

namespace {

// Record layout, which ReadItems reads back in the same order: type byte, name, the param's own
// data, status byte, Reserved byte, Depth as 32 bits, then the Local byte.
void WriteItemRecord(TStream& s, const TParamCollectionItem& item) {
    // The class's own code: a reference is type 0 whatever its target holds.
    const TCustomParam& param = item.GetParam();
    WriteByte(s, param.AsVar() ? PT_NONE : param.GetParamType());
    WriteStr(s, item.GetName());
    item.GetParam().SaveToStream(s);
    WriteByte(s, item.Status ? 1 : 0);
    WriteByte(s, item.Reserved);
    WriteInt32(s, item.Depth);
    WriteByte(s, item.Local ? 1 : 0);
}

} // namespace

// Script variables with the requested Status and a non-empty name are collected, their count is
// written, and then their records follow.
void TParamCollection::WriteItems(TStream& s, bool status) const {
    std::vector<const TParamCollectionItem*> work;
    for (int32_t i = SYS_VAR_COUNT; i < Count(); ++i) {
        const TParamCollectionItem* item = Item(i);
        // Unnamed items are invisible to the script and have nothing to restore.
        if (item->IsSystem() || item->Status != status || item->GetName().empty()) continue;
        work.push_back(item);
    }
    WriteInt32(s, static_cast<int32_t>(work.size()));
    // A reference is written after its target, so that loading can link it by name. Passes run from the
    // last entry to the first; a reference whose target is never written here (a system or status
    // variable, a deleted one, a cycle) is written once a pass writes nothing else.
    std::set<std::string> written;
    while (!work.empty()) {
        bool progress = false;
        // Walking backwards lets erase at k leave the unvisited entries 0..k-1 in place. Example:
        // for work [r, t] where r refers to t, t is written first, and then r finds its target
        // written.
        for (size_t k = work.size(); k-- > 0;) {
            const TParamCollectionItem* item = work[k];
            if (auto* ref = item->GetParam().AsVar()) {
                TParamCollectionItem* target = ref->GetTarget();
                // Names are compared in lower case, matching the case-insensitive lookups. A
                // reference with no target is written at once.
                if (target && !written.count(AnsiLowerCase(target->GetName()))) continue;
            }
            WriteItemRecord(s, *item);
            written.insert(AnsiLowerCase(item->GetName()));
            work.erase(work.begin() + static_cast<std::ptrdiff_t>(k));
            progress = true;
        }
        // If a pass writes nothing, every remaining entry is waiting on a target that won't be
        // written, so they are written as they stand, last to first.
        if (!progress) {
            for (size_t k = work.size(); k-- > 0;) WriteItemRecord(s, *work[k]);
            work.clear();
        }
    }
}

void TParamCollection::ReadItems(TStream& s) {
    const int32_t n = ReadInt32(s);
    // Every record takes at least 18 bytes.
    if (n < 0 || n > s.Remaining() / 18) throw EStreamError(SJ("変数の数が不正です"));
    for (int32_t k = 0; k < n; ++k) {
        // The item is created from the type byte before the try block, so a bad type throws with
        // nothing added.
        const TParamType type = ReadByte(s);
        TParamCollectionItem* item = AddParam(type);
        try {
            std::string name = ReadStr(s);
            // An unnamed record is still read in full to keep the stream aligned, and is dropped
            // afterwards.
            if (!name.empty()) item->SetName(name);
            // References load with the collection so they can find their target by name, which
            // WriteItems placed earlier in the stream.
            if (auto* ref = item->GetParam().AsVar())
                ref->LoadFromStream(s, this);
            else
                item->GetParam().LoadFromStream(s);
            item->Status = ReadByte(s) != 0;
            item->Reserved = ReadByte(s);
            item->Depth = ReadInt32(s);
            item->Local = ReadByte(s) != 0;
            // Depth and Local change after the item has joined the index, so the name generation
            // is bumped to make cached lookups refresh.
            ScopeChanged();
            if (name.empty()) Delete(item->GetIndex());
        } catch (...) {
            // The record being read goes; the ones before it stay.
            Delete(item->GetIndex());
            throw;
        }
    }
}

// The field order here must match LoadFromStream.
void TParamCollection::SaveToStream(TStream& s) const {
    WriteItems(s, false);
    WriteInt32(s, TextDelay);
    WriteStr(s, CursorText);
    WriteStr(s, SelStr);
    WriteInt32(s, SelIndex);
    for (int32_t v : HistorySettings) WriteInt32(s, v);
    WriteStr(s, TempTarget);
}

void TParamCollection::LoadFromStream(TStream& s, int32_t version) {
    // Non-status script variables are dropped first so the loaded ones replace them; status
    // variables are kept.
    for (int32_t i = Count() - 1; i >= 0; --i) {
        TParamCollectionItem* item = Item(i);
        if (!item->IsSystem() && !item->Status) Delete(i);
    }
    ReadItems(s);
    TextDelay = ReadInt32(s);
    CursorText = vobe::ReadStr(s);
    // Older streams lack later fields: SelStr and SelIndex appear after version 102, the history
    // settings after 112, and TempTarget after 120. A missing field keeps its current value.
    if (version > 102) {
        SelStr = vobe::ReadStr(s);
        SelIndex = ReadInt32(s);
    }
    if (version > 112)
        for (int32_t& v : HistorySettings) v = ReadInt32(s);
    if (version > 120) TempTarget = vobe::ReadStr(s);
}

void TParamCollection::SaveStatusToStream(TStream& s) const {
    WriteItems(s, true);
}

void TParamCollection::LoadStatusFromStream(TStream& s) {
    // Status records are added to the existing items; nothing is removed first.
    ReadItems(s);
}

// ---- the variable listing -------------------------------------------------------------------------

std::string DumpVariables(const TParamCollection& store) {
    // Named script variables are listed sorted by name. A scalar or reference gives one line, and
    // a dimensioned variable gives one line per element, each as name, type and value separated by
    // tabs.
    std::vector<const TParamCollectionItem*> items;
    for (int32_t i = 0; i < store.Count(); ++i) {
        const TParamCollectionItem* item = store.Item(i);
        if (!item->IsSystem() && !item->GetName().empty()) items.push_back(item);
    }
    // stable_sort keeps items of the same name in collection order.
    std::stable_sort(items.begin(), items.end(),
                     [](const TParamCollectionItem* a, const TParamCollectionItem* b) {
                         return a->GetName() < b->GetName(); // char_traits<char> compares the bytes unsigned
                     });
    static const char* const typeNames[] = {"ref", "int", "float", "bool", "str"};
    std::string out;
    for (const TParamCollectionItem* item : items) {
        const TCustomParam& param = item->GetParam();
        const TParamType type = param.AsVar() ? PT_NONE : param.GetParamType();
        const std::string prefix = item->GetName();
        const char* typeName = type <= PT_STR ? typeNames[type] : "ref";
        // References and undimensioned variables print one line. A reference prints whatever
        // GetAsStr gives through it.
        if (param.AsVar() || param.Dims.empty()) {
            out += prefix + "\t" + typeName + "\t" + param.GetAsStr() + "\n";
            continue;
        }
        for (int32_t i = 0; i < param.GetCount(); ++i)
            out += prefix + "[" + IntToStr(i) + "]\t" + typeName + "\t" + param.GetStrAt(i) + "\n";
    }
    return out;
}

} // namespace vobe
