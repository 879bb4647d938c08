// A compiled expression: a flat list of three-address operations (destination := operand op operand),
// read from and written to the stored form that pages embed, and evaluated against the variable store.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "values/param.h"
#include "values/param_collection.h"
#include "values/sys_func_table.h"

namespace vobe {

class TStream;

// Operation codes (one byte in the stored form).
enum TOpeCode : uint8_t {
    ocNone = 0,
    ocTo = 1,        // =
    ocPlus = 2,      // +
    ocMinus = 3,     // -
    ocMul = 4,       // *
    ocDiv = 5,       // /
    ocMod = 6,       // %
    ocOr = 7,        // |
    ocAnd = 8,       // &
    ocXor = 9,       // ^
    ocDimTo = 10,    // name[i, j, ...]: dest becomes a reference to the element
    ocFunc = 11,     // name(a, b, ...)
    ocEqual = 12,    // ==
    ocBig = 13,      // >
    ocSmall = 14,    // <
    ocEBig = 15,     // >=
    ocESmall = 16,   // <=
    ocShiftL = 17,   // <<
    ocShiftR = 18,   // >> (logical)
    ocComboStr = 19, // ++
    ocNEqual = 20,   // <>
};
constexpr int32_t OPE_CODE_COUNT = 21;

// The symbolic name of a code ("ocTo"); a code above 20 gives its decimal number.
std::string OpeCodeName(uint8_t op);

class TVobeParser;

// One operation. Operands are constants (TParamInt, TParamFloat, TParamFlag, TParamStr) or variable
// references (TParamVar with Name, bound again by name whenever the operation runs; between runs the
// binding means nothing). For ocFunc the operands are the arguments only.
class TOpeData {
public:
    uint8_t Op = ocNone;
    std::string Dest;
    uint8_t FuncId = 0;
    TParamList Operands;

    // Rebuilds the list of the variable operands after Operands or Dest changed.
    void IndexVars();
    struct TVarRef {
        TParamVar* Var;
        uint64_t Hash;     // FoldedNameHash of its name
        int32_t Name = -1; // the expression's name slot
    };
    const std::vector<TVarRef>& Vars() const { return FVars; }
    uint64_t DestHash() const { return FDestHash; }

private:
    friend class TVobeParser;
    std::vector<TVarRef> FVars;
    uint64_t FDestHash = 0;
    int32_t FDestName = -1;        // the expression's name slot of Dest
    TVobeParser* FOwner = nullptr; // told when the names change
};

class TVobeParser {
public:
    TVobeParser() = default;
    ~TVobeParser();
    TVobeParser(const TVobeParser&) = delete;
    TVobeParser& operator=(const TVobeParser&) = delete;

    // Clears the list, then reads the stored form. Counts and lengths that run past the stream are
    // refused with an error before anything is allocated for them.
    void LoadFromStream(TStream& s);
    void SaveToStream(TStream& s) const;
    // Replaces the list with copies of other's operations.
    void Assign(const TVobeParser& other);
    // Evaluates against the player's store (ParamCollection). Afterwards Result holds the value of an
    // expression that is not an assignment, or null. An error inside an operation ends the evaluation
    // silently; only fetching the result can raise ("%s:不正な変数です").
    void Execute();
    void Clear();

    int32_t Count() const { return static_cast<int32_t>(FList.size()); }
    TOpeData& Items(int32_t i) const { return *FList[static_cast<size_t>(i)]; }
    // Appends an operation (the parser owns it).
    TOpeData& Add(std::unique_ptr<TOpeData> op);

    TCustomParam* Result() const { return FHasResult ? FResult.get() : nullptr; }
    std::unique_ptr<TCustomParam> TakeResult() {
        if (!FHasResult) return nullptr;
        FHasResult = false;
        return std::move(FResult);
    }

private:
    friend class TOpeData;
    // One distinct name of the expression (names equal ignoring case share one). The store's answer
    // for it is kept until the store changes; a temporary ("____…") the store does not hold is the
    // expression's own item, made once and started afresh at each evaluation that reaches it.
    struct TName {
        std::string Text;
        uint64_t Hash = 0;
        TParamCollection::TNameCache Stored;
        bool TempName = false;
        bool Live = false; // the running evaluation made the temporary
        TParamType TempType = PT_NONE;
        std::unique_ptr<TParamCollectionItem> Temp;
    };
    void IndexNames();
    TParamCollectionItem* Lookup(const TParamCollection& store, TName& n) const {
        return n.Live ? n.Temp.get() : store.FindItem(n.Text, n.Hash, n.Stored);
    }
    TParamCollectionItem* MakeTemp(int32_t slot, const TOpeData& op);
    void Perform(TParamCollection& store, TOpeData& op);

    std::vector<std::unique_ptr<TOpeData>> FList;
    std::unique_ptr<TCustomParam> FResult;
    bool FHasResult = false;
    std::vector<TName> FNames;
    bool FIndexed = false;
    std::vector<int32_t> FLive;    // the slots of the temporaries the running evaluation made
    int32_t FResultName = -1;      // the slot of "____arg" when the last operation assigns it
    std::vector<int32_t> FIndices; // element indices of ocDimTo
    bool FRunning = false;
};

// One operation as text, the form `vobetool expr ops` prints: OPNAME, DEST, then the operands
// (int:V, float:V, bool:TRUE, str:"V", var:NAME; func:NAME first for a call), separated by tabs.
// Shift-JIS.
std::string FormatOperation(const TVobeParser& parser, int32_t i);

} // namespace vobe
