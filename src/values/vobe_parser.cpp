/*
 * Evaluates compiled expressions: a TVobeParser holds an ordered list of TOpeData operations, each
 * with an operation code, a destination name, a function id for ocFunc, and operands that are
 * literals or variable references. LoadFromStream and SaveToStream read and write the binary form,
 * and Assign deep-copies another parser. Execute builds the name index lazily, then for each
 * operation binds its variable operands to items of the global ParamCollection and calls Perform.
 * Perform creates "____" temporaries on demand and writes the destination. When the last operation
 * is an ocTo into "____arg", Execute copies that value out as the result. Add and IndexVars mark
 * the index stale, so the next Execute rebuilds it.
 */
#include "values/vobe_parser.h"

#include <cmath>
#include <exception>
#include <limits>
#include <unordered_map>

#include "archive/stream.h"
#include "core/error.h"
#include "platform/cp932.h"
#include "values/param_collection.h"
#include "values/prop_table.h"

namespace vobe {

namespace {

// Indexed by operation code. OpeCodeName falls back to the decimal number for any code at or past
// OPE_CODE_COUNT.
const char* const OpeCodeNames[OPE_CODE_COUNT] = {
    "ocNone",  "ocTo",   "ocPlus",   "ocMinus",  "ocMul",    "ocDiv",      "ocMod",
    "ocOr",    "ocAnd",  "ocXor",    "ocDimTo",  "ocFunc",   "ocEqual",    "ocBig",
    "ocSmall", "ocEBig", "ocESmall", "ocShiftL", "ocShiftR", "ocComboStr", "ocNEqual",
};

[[noreturn]] void RaiseNoVariable(const std::string& name) {
    throw EVobeError("\"" + name + SJ("\" 変数がありません"));
}

[[noreturn]] void RaiseDivByZero() {
    throw EVobeError(SJ("0 で除算しました"));
}

// The error of an operation the evaluator cannot perform: the destination, the code and the operands.
[[noreturn]] void RaiseBadOperation(const TOpeData& op) {
    // The message lists each operand's text on its own line after the destination and the code
    // name, so the faulty operation can be identified from the error alone.
    std::string msg =
        SJ("不正な式") + "\r\n\r\n" + SJ("代入先:") + op.Dest + SJ("演算タイプ:") + OpeCodeName(op.Op);
    for (const auto& operand : op.Operands) msg += "\r\n" + operand->GetAsStr();
    throw EVobeError(msg);
}

// Every operand access goes through this check. An operation with too few operands raises the
// bad-operation error instead of reading past the vector.
const TCustomParam& Operand(const TOpeData& op, size_t i) {
    if (i >= op.Operands.size()) RaiseBadOperation(op);
    return *op.Operands[i];
}

// Only names of four or more characters whose first four are underscores count as temporaries;
// "____arg" is one of them.
bool IsTempName(const std::string& name) {
    return name.size() >= 4 && name.compare(0, 4, "____") == 0;
}

// Maps a property's declared kind to a value type. An unknown id raises, and any declared kind
// other than int, flag or float gives a string.
TParamType PropertyType(int32_t id) {
    const TPropInfo* info = FindPropInfo(id);
    if (!info) throw EVobeError(SJ("GetPropの引数が違います"));
    switch (info->Declared) {
    case pkInt: return PT_INT;
    case pkFlag: return PT_BOOL;
    case pkFloat: return PT_FLOAT;
    default: return PT_STR;
    }
}

// The type a new temporary gets: mostly decided by operand 0 alone.
TParamType TempType(const TOpeData& op) {
    // Only the ocFunc case looks past operand 0, using operand 1 for GetProp. For example, ocPlus
    // with a string operand 0 makes a PT_STR temporary, a float one makes PT_FLOAT, and a bool
    // makes PT_INT. For GetProp, only the low byte of operand 1 is the property id: 0x1234 looks
    // up 0x34. A FuncId at or past SYS_FUNC_COUNT raises before the table is read.
    switch (op.Op) {
    case ocTo: return Operand(op, 0).GetParamType();
    case ocPlus: {
        TParamType t = Operand(op, 0).GetParamType();
        return t == PT_STR ? PT_STR : t == PT_FLOAT ? PT_FLOAT : PT_INT;
    }
    case ocMinus:
    case ocMul:
    case ocDiv: return Operand(op, 0).GetParamType() == PT_FLOAT ? PT_FLOAT : PT_INT;
    case ocMod:
    case ocOr:
    case ocAnd:
    case ocXor:
    case ocShiftL:
    case ocShiftR: return PT_INT;
    case ocDimTo: return PT_NONE;
    case ocFunc:
        if (op.FuncId >= SYS_FUNC_COUNT) RaiseBadOperation(op);
        if (op.FuncId == SF_GETPROP) return PropertyType(Operand(op, 1).GetAsInt() & 0xFF);
        return SysFuncInfo(op.FuncId).Result;
    case ocEqual:
    case ocBig:
    case ocSmall:
    case ocEBig:
    case ocESmall:
    case ocNEqual: return PT_BOOL;
    case ocComboStr: return PT_STR;
    default: RaiseBadOperation(op);
    }
}

// Perform passes only ocPlus through ocDiv, so the default branch is division. The zero check
// comes first, so 1/0 raises the division error rather than producing infinity. Only a non-finite
// result from finite inputs raises; operands that are already infinite or NaN pass through.
long double FloatOp(uint8_t op, long double a, long double b) {
    long double r;
    switch (op) {
    case ocPlus: r = a + b; break;
    case ocMinus: r = a - b; break;
    case ocMul: r = a * b; break;
    default:
        if (b == 0) RaiseDivByZero();
        r = a / b;
        break;
    }
    // The processor's floating-point exceptions end the evaluation, as an overflow would.
    if (!std::isfinite(r) && std::isfinite(a) && std::isfinite(b))
        throw EVobeError(SJ("浮動小数点演算でオーバーフローしました"));
    return r;
}

// Addition, subtraction and multiplication wrap through unsigned arithmetic, so 2147483647 + 1
// gives -2147483648. Division and remainder truncate toward zero: -7 / 2 is -3 and -7 % 2 is -1.
int32_t IntOp(uint8_t op, int32_t a, int32_t b) {
    const uint32_t ua = static_cast<uint32_t>(a), ub = static_cast<uint32_t>(b);
    switch (op) {
    case ocPlus: return static_cast<int32_t>(ua + ub);
    case ocMinus: return static_cast<int32_t>(ua - ub);
    case ocMul: return static_cast<int32_t>(ua * ub);
    default:
        if (b == 0) RaiseDivByZero();
        // The one quotient that does not fit: the processor faults on it as on a zero divisor.
        if (a == std::numeric_limits<int32_t>::min() && b == -1)
            throw EVobeError(SJ("整数演算でオーバーフローしました"));
        return op == ocMod ? a % b : a / b;
    }
}

// Any code other than the five named ones falls to the default, so it compares as not-equal.
template <typename T> bool Compare(uint8_t op, const T& a, const T& b) {
    switch (op) {
    case ocEqual: return a == b;
    case ocBig: return a > b;
    case ocSmall: return a < b;
    case ocEBig: return a >= b;
    case ocESmall: return a <= b;
    default: return a != b; // ocNEqual
    }
}

// A variable operand copies only its name. Its binding is not copied; Execute binds it again
// before use. Any other operand becomes a fresh parameter of the same type holding the same
// values.
std::unique_ptr<TCustomParam> CopyOperand(const TCustomParam& src) {
    if (const TParamVar* v = src.AsVar()) {
        auto copy = std::make_unique<TParamVar>();
        copy->Name = v->Name;
        return copy;
    }
    std::unique_ptr<TCustomParam> copy = CreateParam(src.GetParamType());
    copy->AssignValues(src);
    return copy;
}

} // namespace

std::string OpeCodeName(uint8_t op) {
    return op < OPE_CODE_COUNT ? std::string(OpeCodeNames[op]) : std::to_string(op);
}

// ---- TOpeData ----------------------------------------------------------------------------------------

void TOpeData::IndexVars() {
    // Called again whenever the destination or an operand's name changes. The cached hashes only
    // pre-filter names for IndexNames, and clearing the owner's FIndexed forces the index to be
    // rebuilt at the next Execute.
    FVars.clear();
    for (auto& p : Operands)
        if (TParamVar* v = p->AsVar()) FVars.push_back({v, FoldedNameHash(v->Name)});
    FDestHash = FoldedNameHash(Dest);
    if (FOwner) FOwner->FIndexed = false;
}

// ---- TVobeParser -------------------------------------------------------------------------------------

TVobeParser::~TVobeParser() = default;

// Clear does not touch FRunning or FLive; those belong to a running Execute.
void TVobeParser::Clear() {
    FList.clear();
    FResult.reset();
    FHasResult = false;
    FNames.clear();
    FIndexed = false;
}

// The owner is set before IndexVars so that its stale-index mark reaches this parser. The returned
// reference stays valid until the list is cleared, because operations are held by unique_ptr.
TOpeData& TVobeParser::Add(std::unique_ptr<TOpeData> op) {
    op->FOwner = this;
    op->IndexVars();
    FList.push_back(std::move(op));
    FIndexed = false;
    return *FList.back();
}

// Gives each distinct name used as a destination or variable operand one slot in FNames. Two names
// share a slot only when their hashes match and AnsiSameText judges them equal. Slots are stored
// as indices, not references, because emplace_back may move FNames.
void TVobeParser::IndexNames() {
    FNames.clear();
    std::unordered_multimap<uint64_t, int32_t> byHash;
    auto slot = [&](const std::string& text, uint64_t hash) {
        auto [from, to] = byHash.equal_range(hash);
        for (auto it = from; it != to; ++it)
            if (AnsiSameText(FNames[static_cast<size_t>(it->second)].Text, text)) return it->second;
        TName& n = FNames.emplace_back();
        n.Text = text;
        n.Hash = hash;
        n.TempName = IsTempName(text);
        const auto k = static_cast<int32_t>(FNames.size() - 1);
        byHash.emplace(hash, k);
        return k;
    };
    for (auto& op : FList) {
        op->FDestName = slot(op->Dest, op->FDestHash);
        for (auto& v : op->FVars) v.Name = slot(v.Var->Name, v.Hash);
    }
    FResultName = -1;
    // The result is taken only when the final operation is ocTo into exactly "____arg". This
    // comparison is case-sensitive, unlike slot matching.
    if (!FList.empty() && FList.back()->Op == ocTo && FList.back()->Dest == "____arg")
        FResultName = FList.back()->FDestName;
    FIndexed = true;
}

// Reuses the slot's temporary item when the needed type is unchanged and resets its value;
// otherwise it replaces the item with a new one of that type. Each call records the slot in FLive
// so Execute can end it afterwards.
TParamCollectionItem* TVobeParser::MakeTemp(int32_t slot, const TOpeData& op) {
    TName& n = FNames[static_cast<size_t>(slot)];
    const TParamType type = TempType(op);
    if (!n.Temp || n.TempType != type) {
        std::unique_ptr<TParamCollectionItem> item = TParamCollection::NewItem(type);
        item->SetName(op.Dest); // refuses a name the store would refuse
        n.Temp = std::move(item);
        n.TempType = type;
    } else {
        n.Temp->GetParam().Reset();
    }
    n.Live = true;
    FLive.push_back(slot);
    return n.Temp.get();
}

// Clear runs first, so after a read error the parser keeps the operations added before the
// failure.
void TVobeParser::LoadFromStream(TStream& s) {
    Clear();
    const int32_t n = ReadInt32(s);
    // An operation takes at least nine bytes: code, destination length, operand count.
    if (n < 0 || n > s.Remaining() / 9) throw EStreamError(SJ("式の演算数が不正です"));
    FList.reserve(static_cast<size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        auto op = std::make_unique<TOpeData>();
        op->Op = ReadByte(s);
        op->Dest = ReadStr(s);
        int32_t k = ReadInt32(s);
        // An operand takes at least two bytes; a negative count means none.
        if (k > s.Remaining() / 2) throw EStreamError(SJ("式のオペランド数が不正です"));
        // The function id byte follows the operand count and precedes the operands; only ocFunc
        // operations have one.
        if (op->Op == ocFunc) op->FuncId = ReadByte(s);
        for (int32_t j = 0; j < k; ++j) {
            const uint8_t tag = ReadByte(s);
            std::unique_ptr<TCustomParam> p;
            switch (tag) {
            case 1:
                p = std::make_unique<TParamInt>();
                p->SetAsInt(ReadInt32(s));
                break;
            case 2:
                p = std::make_unique<TParamFloat>();
                p->SetAsFloat(ReadExtended(s));
                break;
            case 3:
                p = std::make_unique<TParamFlag>();
                p->SetAsBool(ReadByte(s) != 0);
                break;
            case 4:
                p = std::make_unique<TParamStr>();
                p->SetAsStr(ReadStr(s));
                break;
            // Tags 1 to 4 are literals. Any other tag is a variable name; SaveToStream writes 0
            // for variables.
            default: {
                auto v = std::make_unique<TParamVar>();
                v->Name = ReadStr(s);
                p = std::move(v);
                break;
            }
            }
            op->Operands.push_back(std::move(p));
        }
        Add(std::move(op));
    }
}

// Mirrors LoadFromStream field by field. A literal of any type other than int, float or bool is
// written as a string, tag 4, so it reads back as a string.
void TVobeParser::SaveToStream(TStream& s) const {
    WriteInt32(s, Count());
    for (const auto& op : FList) {
        WriteByte(s, op->Op);
        WriteStr(s, op->Dest);
        WriteInt32(s, static_cast<int32_t>(op->Operands.size()));
        if (op->Op == ocFunc) WriteByte(s, op->FuncId);
        for (const auto& p : op->Operands) {
            if (const TParamVar* v = p->AsVar()) {
                WriteByte(s, 0);
                WriteStr(s, v->Name);
                continue;
            }
            switch (p->GetParamType()) {
            case PT_INT:
                WriteByte(s, 1);
                WriteInt32(s, p->GetAsInt());
                break;
            case PT_FLOAT:
                WriteByte(s, 2);
                WriteExtended(s, p->GetAsFloat());
                break;
            case PT_BOOL:
                WriteByte(s, 3);
                WriteByte(s, p->GetAsBool() ? 1 : 0);
                break;
            default:
                WriteByte(s, 4);
                WriteStr(s, p->GetAsStr());
                break;
            }
        }
    }
}

// The copy is built completely before Clear, so the other parser's operations are read intact. The
// result, bindings and name index are not copied; Clear leaves the index stale so Execute rebuilds
// it.
void TVobeParser::Assign(const TVobeParser& other) {
    if (&other == this) return;
    std::vector<std::unique_ptr<TOpeData>> list;
    for (const auto& src : other.FList) {
        auto op = std::make_unique<TOpeData>();
        op->Op = src->Op;
        op->Dest = src->Dest;
        op->FuncId = src->FuncId;
        for (const auto& p : src->Operands) op->Operands.push_back(CopyOperand(*p));
        op->FOwner = this;
        op->IndexVars();
        list.push_back(std::move(op));
    }
    Clear();
    FList = std::move(list);
}

void TVobeParser::Execute() {
    // Cleared first, so a run that is skipped or fails reports no result.
    FHasResult = false;
    TParamCollection* store = ParamCollection;
    // The same expression is never evaluated inside its own evaluation.
    if (!store || FRunning) return;
    if (!FIndexed) IndexNames();
    FRunning = true;
    bool completed = false;
    try {
        for (const auto& p : FList) {
            TOpeData& op = *p;
            // Bindings are made just before each operation runs, after the earlier operations have
            // run.
            for (const auto& v : op.Vars()) {
                TParamCollectionItem* item = Lookup(*store, FNames[static_cast<size_t>(v.Name)]);
                if (!item) RaiseNoVariable(v.Var->Name);
                v.Var->SetTarget(item);
                // Bound to a reference variable: stand for the element it stands for.
                const TParamVar* ref = item->GetParam().AsVar();
                // An ordinary variable gets index 0.
                v.Var->Index = ref ? ref->Index : 0;
            }
            Perform(*store, op);
        }
        completed = true;
    } catch (const std::exception&) {
        // An error ends the evaluation; what was done stays done.
    }

    std::exception_ptr error;
    // An error while fetching the result is held until the temporaries are released and FRunning
    // is cleared, then rethrown, so the parser can run again.
    if (completed && FResultName >= 0) {
        try {
            if (TParamCollectionItem* item = Lookup(*store, FNames[static_cast<size_t>(FResultName)])) {
                store->CopyValue(*item, "____arg", FResult);
                FHasResult = true;
            }
        } catch (...) {
            error = std::current_exception();
        }
    }
    // The temporaries end with the evaluation, even when the result cannot be fetched; an array one
    // gives its memory back at once.
    for (int32_t slot : FLive) {
        TName& n = FNames[static_cast<size_t>(slot)];
        n.Live = false;
        // Scalar temporaries keep their item so MakeTemp can reuse it at the next run.
        if (!n.Temp->GetParam().Dims.empty()) n.Temp->GetParam().Reset();
    }
    FLive.clear();
    FRunning = false;
    if (error) std::rethrow_exception(error);
}

void TVobeParser::Perform(TParamCollection& store, TOpeData& op) {
    // A temporary is created only when the name is not found in the store and is temp-named. Any
    // other unknown destination raises the missing-variable error.
    TParamCollectionItem* dest = Lookup(store, FNames[static_cast<size_t>(op.FDestName)]);
    if (!dest && FNames[static_cast<size_t>(op.FDestName)].TempName) {
        dest = MakeTemp(op.FDestName, op);
        // The new reference temporary is bound to the element of array operand 0 at the indices
        // given by operands 1 onward; the FIndices buffer is reused between calls.
        if (op.Op == ocDimTo) {
            const TParamVar* array = Operand(op, 0).AsVar();
            if (!array || !array->GetTarget()) RaiseNoVariable(Operand(op, 0).GetAsStr());
            FIndices.clear();
            for (size_t i = 1; i < op.Operands.size(); ++i) FIndices.push_back(op.Operands[i]->GetAsInt());
            store.BindElement(*dest->GetParam().AsVar(), *array->GetTarget(), FIndices);
        }
    }
    if (!dest) RaiseNoVariable(op.Dest);
    TCustomParam& D = dest->GetParam();

    switch (op.Op) {
    case ocTo: {
        const TCustomParam& A = Operand(op, 0);
        // A is converted to the destination's type. A destination of any other type is left
        // unchanged.
        switch (D.GetParamType()) {
        case PT_INT: D.SetAsInt(A.GetAsInt()); break;
        case PT_FLOAT: D.SetAsFloat(A.GetAsFloat()); break;
        case PT_BOOL: D.SetAsBool(A.GetAsBool()); break;
        case PT_STR: D.SetAsStr(A.GetAsStr()); break;
        default: break;
        }
        break;
    }
    case ocPlus:
    case ocMinus:
    case ocMul:
    case ocDiv: {
        const TCustomParam& A = Operand(op, 0);
        const TCustomParam& B = Operand(op, 1);
        // The destination's type, not the operands', chooses the arithmetic: both operands are
        // first converted to float or to int.
        if (D.GetParamType() == PT_FLOAT)
            D.SetAsFloat(FloatOp(op.Op, A.GetAsFloat(), B.GetAsFloat()));
        else
            D.SetAsInt(IntOp(op.Op, A.GetAsInt(), B.GetAsInt()));
        break;
    }
    case ocMod: D.SetAsInt(IntOp(ocMod, Operand(op, 0).GetAsInt(), Operand(op, 1).GetAsInt())); break;
    case ocOr: D.SetAsInt(Operand(op, 0).GetAsInt() | Operand(op, 1).GetAsInt()); break;
    case ocAnd: D.SetAsInt(Operand(op, 0).GetAsInt() & Operand(op, 1).GetAsInt()); break;
    case ocXor: D.SetAsInt(Operand(op, 0).GetAsInt() ^ Operand(op, 1).GetAsInt()); break;
    case ocShiftL: {
        const uint32_t a = static_cast<uint32_t>(Operand(op, 0).GetAsInt());
        // The shift count is masked to 0..31, so a shift by 33 shifts by 1. Shifts act on the
        // unsigned value, so a right shift fills with zeros: -8 >> 1 gives 2147483644.
        D.SetAsInt(static_cast<int32_t>(a << (Operand(op, 1).GetAsInt() & 31)));
        break;
    }
    case ocShiftR: {
        const uint32_t a = static_cast<uint32_t>(Operand(op, 0).GetAsInt());
        D.SetAsInt(static_cast<int32_t>(a >> (Operand(op, 1).GetAsInt() & 31)));
        break;
    }
    case ocComboStr: D.SetAsStr(Operand(op, 0).GetAsStr() + Operand(op, 1).GetAsStr()); break;
    case ocDimTo: break; // bound when the temporary was made
    case ocFunc:
        if (!SysFunctions) throw EVobeError(SJ("システム関数がありません"));
        // lastIndex is the operand count minus one, which is -1 when there are no operands.
        SysFunctions->CallFunction(D, op.FuncId, static_cast<int32_t>(op.Operands.size()) - 1, op.Operands);
        break;
    case ocEqual:
    case ocBig:
    case ocSmall:
    case ocEBig:
    case ocESmall:
    case ocNEqual: {
        const TCustomParam& A = Operand(op, 0);
        const TCustomParam& B = Operand(op, 1);
        bool r;
        // Operand A's type chooses the comparison, and B is converted to it. With a string A, both
        // sides compare as text, so the comparison is lexicographic.
        switch (A.GetParamType()) {
        case PT_STR: r = Compare(op.Op, A.GetAsStr(), B.GetAsStr()); break;
        case PT_FLOAT: r = Compare(op.Op, A.GetAsFloat(), B.GetAsFloat()); break;
        case PT_BOOL: r = Compare<int>(op.Op, A.GetAsBool() ? 1 : 0, B.GetAsBool() ? 1 : 0); break;
        default: r = Compare(op.Op, A.GetAsInt(), B.GetAsInt()); break;
        }
        D.SetAsBool(r);
        break;
    }
    default: break; // ocNone and unknown codes do nothing
    }
}

// ---- text form ---------------------------------------------------------------------------------------

std::string FormatOperation(const TVobeParser& parser, int32_t i) {
    // Builds one tab-separated line: the code name, the destination, then "func:" with the
    // function name or number, then each operand tagged var:, int:, float:, bool: or quoted str:.
    const TOpeData& op = parser.Items(i);
    std::string line = OpeCodeName(op.Op) + "\t" + op.Dest;
    if (op.Op == ocFunc) {
        line += "\tfunc:";
        line +=
            op.FuncId < SYS_FUNC_COUNT ? std::string(SysFuncInfo(op.FuncId).Name) : std::to_string(op.FuncId);
    }
    for (const auto& p : op.Operands) {
        line += '\t';
        if (const TParamVar* v = p->AsVar()) {
            line += "var:" + v->Name;
            continue;
        }
        switch (p->GetParamType()) {
        case PT_INT: line += "int:" + p->GetAsStr(); break;
        case PT_FLOAT: line += "float:" + p->GetAsStr(); break;
        case PT_BOOL: line += "bool:" + p->GetAsStr(); break;
        default: line += "str:\"" + p->GetAsStr() + "\""; break;
        }
    }
    return line;
}

} // namespace vobe
