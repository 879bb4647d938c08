/*
 * The control-flow commands: conditions, loops, exits, jumps, calls, waits and resets. Each
 * Execute gets the current page and program counter by reference and steers the interpreter by
 * moving pc, or by setting the page to null to leave it. Branch chains are found by indent, where
 * a body is every following command indented deeper than its head. Loops and breaks jump to stored
 * indices (FEnd, FHead, FTarget) instead of searching. A wait keeps a countdown across frames:
 * Prepare sets it up, and SaveState and LoadState carry it through a save.
 */
#include "script/flow_commands.h"

#include "platform/globals.h"
#include "script/call_man.h"
#include "script/page.h"

namespace vobe {

// The visit order is the stored order that the reader and the writer both follow, so reordering
// these calls changes the page format.
void TComJump::VisitFields(TFieldVisitor& v) {
    v.Str("page", FPageName);
    v.Int("target", FTarget);
    v.Expr("cond", FCond);
}

void TComCall::VisitFields(TFieldVisitor& v) {
    v.Str("page", FPageName);
    v.Int("target", FTarget);
    v.Str("result", FResultVar);
    v.Expr("cond", FCond);
    v.ExprList("arg", FArgs);
}

void TComWait::VisitFields(TFieldVisitor& v) {
    v.Expr("cond", FCond);
    v.Expr("time", FTime);
    // Pages older than version 107 carry no block field, so FBlockEvents stays null and Prepare's
    // EvalBool gives false.
    if (v.Version() >= 107) v.Expr("block", FBlockEvents);
}

// ---- conditions ------------------------------------------------------------------------------------

void TComIf::Execute(TCallMan&, TPage*& page, int32_t& pc) {
    ++pc;
    // A true condition runs on into the body at pc; an absent condition counts as false.
    if (EvalBool(FCond, false)) return;
    const int32_t count = page->Count();
    // The branch was not taken, so the scan looks for the next sibling at the same indent.
    // Example: an if at index 5 with indent 1, its body at 6–7 with indent 2, and an elseif at 8
    // with indent 1 whose condition is true: 6 and 7 are passed over, and pc becomes 9, the
    // elseif's body.
    for (int32_t i = pc; i < count; ++i) {
        TCommand* c = page->Items(i);
        if (c->indent > indent) continue; // the body of the branch not taken
        if (c->indent < indent) {
            pc = i; // the chain ends with its block
            return;
        }
        const int32_t kind = c->GetKind();
        // An elseif whose condition is false is passed over, and the scan goes on to the next
        // sibling.
        if ((kind == ckElseif && EvalBool(static_cast<TComElseif*>(c)->FCond, false)) || kind == ckElse) {
            pc = i + 1;
            return;
        }
        if (kind != ckElseif) {
            pc = i;
            return;
        }
    }
    pc = count; // nothing follows: the page ends
}

namespace {

// Past the body that follows the command at pc (every later command indented deeper).
void SkipBody(const TPage& page, int32_t indent, int32_t& pc) {
    const int32_t count = page.Count();
    ++pc;
    while (pc < count && page.Items(pc)->indent > indent) ++pc;
}

} // namespace

void TComElseif::Execute(TCallMan&, TPage*& page, int32_t& pc) {
    // Control reaches an elseif only by falling out of a branch that ran, so this branch's body is
    // skipped; a later elseif or else in the chain does the same in turn.
    SkipBody(*page, indent, pc);
}

void TComElse::Execute(TCallMan&, TPage*& page, int32_t& pc) {
    SkipBody(*page, indent, pc);
}

// ---- loops -----------------------------------------------------------------------------------------

void TComWhile::Execute(TCallMan&, TPage*&, int32_t& pc) {
    ++pc;
    // A false or absent condition goes to FEnd, the index past the loop.
    if (!EvalBool(FCond, false)) pc = FEnd;
}

void TComWhileInit::Execute(TCallMan&, TPage*&, int32_t& pc) {
    ++pc;
    // The init expression is evaluated once for its effect; its value is discarded.
    Evaluate(FExpr);
}

void TComWhileLoop::Execute(TCallMan&, TPage*&, int32_t& pc) {
    // Jumps back to the loop head, where the while test runs again; the step expression is
    // evaluated first.
    pc = FHead;
    Evaluate(FExpr);
}

void TComBreak::Execute(TCallMan&, TPage*& page, int32_t& pc) {
    // Unlike continue, pc is advanced only when the break does not fire.
    if (!EvalBool(FCond, false)) {
        ++pc;
        return;
    }
    // A negative target leaves the page altogether.
    if (FTarget < 0)
        page = nullptr;
    else
        pc = FTarget;
}

void TComContinue::Execute(TCallMan&, TPage*& page, int32_t& pc) {
    ++pc;
    if (!EvalBool(FCond, false)) return;
    if (FTarget < 0)
        page = nullptr;
    else
        pc = FTarget;
}

void TComExit::Execute(TCallMan&, TPage*& page, int32_t& pc) {
    if (EvalBool(FCond, false))
        page = nullptr;
    else
        ++pc;
}

// ---- jumps and calls -------------------------------------------------------------------------------

void TComJump::Execute(TCallMan& man, TPage*& page, int32_t& pc) {
    ++pc;
    // When the condition fails or the page file is unavailable, nothing happens and pc already
    // points past the jump.
    if (!EvalBool(FCond, false) || !man.FileAvailable(FPageName)) return;
    page = man.LoadPage(FPageName);
    pc = FTarget;
}

void TComCall::Execute(TCallMan& man, TPage*&, int32_t& pc) {
    ++pc;
    if (!EvalBool(FCond, false) || !man.FileAvailable(FPageName)) return;
    std::vector<std::string> args;
    args.reserve(FArgs.size());
    // Arguments that yield no value are dropped, so the ones after them move up in the list.
    for (const TExprPtr& a : FArgs)
        if (TCustomParam* v = Evaluate(a)) args.push_back(v->GetAsStr());
    // The page is read before anything changes, so that one that cannot be read leaves the caller
    // where it was.
    TPage* callee = man.FindOrLoad(FPageName);
    // pc already points past this command when the call is made.
    man.CallPage(callee, FTarget, FResultVar, std::move(args));
}

// ---- waits -----------------------------------------------------------------------------------------

void TComWait::Prepare(TCallMan&) {
    // The time and block expressions are evaluated once per wait. An absent time gives 0, and then
    // Execute waits until the condition turns false.
    FTimeLeft = EvalInt(FTime, 0);
    FFirstFrame = 1;
    FBlock = EvalBool(FBlockEvents, false);
}

void TComWait::Execute(TCallMan&, TPage*&, int32_t& pc) {
    // An absent condition counts as true; a false condition ends the wait at once.
    if (!EvalBool(FCond, true)) {
        ++pc;
        return;
    }
    if (FTimeLeft != 0) {
        if (FFirstFrame != 0) {
            // The frame the wait starts in does not count.
            FFirstFrame = 0;
        } else {
            // Example: with FTimeLeft 100 and FrameDelta 16, the first call is skipped, and the
            // seventh decrement reaches -12, ending the wait on the eighth call.
            FTimeLeft -= FrameDelta;
            if (FTimeLeft <= 0) {
                ++pc;
                return;
            }
        }
    }
    // Still waiting: the interpreter ends the frame here.
}

void TComWait::SaveState(std::unique_ptr<TTpMemoryStream>& state) {
    state = std::make_unique<TTpMemoryStream>();
    // LoadState reads these fields in this same order.
    WriteStateVersion(*state);
    WriteInt32(*state, FTimeLeft);
    WriteInt32(*state, FFirstFrame);
    WriteBool(*state, FBlock);
}

void TComWait::LoadState(TStream& s) {
    const int32_t version = ReadStateVersion(s);
    FTimeLeft = ReadInt32(s);
    FFirstFrame = ReadInt32(s);
    // States older than 100 carry no block flag, so FBlock keeps the value Prepare gave it.
    if (version >= 100) FBlock = ReadBool(s);
}

// ---- resets and the end ----------------------------------------------------------------------------

void TComPCReset::Execute(TCallMan& man, TPage*&, int32_t&) {
    // pc is left alone here; the call manager sets the new position.
    man.PCReset(FPageName, FTarget, FAll != 0);
}

void TComReset::Execute(TCallMan& man, TPage*&, int32_t&) {
    man.ResetGame(FPageName, FTarget);
}

void TComTerminate::Execute(TCallMan& man, TPage*&, int32_t& pc) {
    ++pc;
    man.Terminate();
}

} // namespace vobe
