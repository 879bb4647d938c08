/*
 * Implements the out-of-line parts of the shared containers: the bounds error, rectangle set
 * operations, the integer list and the dirty-rectangle list. Each index check in these classes
 * ends in RaiseListIndexError, which throws EVobeError. TClipList merges each added rectangle with
 * its near neighbours until none is near, and raises its changed flag on each change so its owner
 * knows to redraw.
 */
#include "core/containers.h"

#include <cstdio>

#include "core/error.h"

namespace vobe {

void RaiseListIndexError(int64_t index) {
    char buf[64];
    // The longest possible message, with a 20-character int64 value, still fits the 64-byte buffer
    // with its terminating zero.
    std::snprintf(buf, sizeof buf, "List index out of bounds (%lld)", static_cast<long long>(index));
    throw EVobeError(buf);
}

// ---- TRect ---------------------------------------------------------------------------------------

TRect UnionRect(const TRect& a, const TRect& b) {
    // An empty operand is ignored. Two empty operands give all zeros rather than either one's own
    // coordinates.
    if (a.IsEmpty()) return b.IsEmpty() ? TRect{} : b;
    if (b.IsEmpty()) return a;
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

TRect IntersectRect(const TRect& a, const TRect& b) {
    TRect r{std::max(a.Left, b.Left), std::max(a.Top, b.Top), std::min(a.Right, b.Right),
            std::min(a.Bottom, b.Bottom)};
    // Example: (0,0,10,10) and (5,5,20,20) give (5,5,10,10). Disjoint inputs produce Right <= Left
    // or Bottom <= Top and are normalized to all zeros.
    return r.IsEmpty() ? TRect{} : r;
}

bool RectsIntersect(const TRect& a, const TRect& b) {
    return !IntersectRect(a, b).IsEmpty();
}

TRect OffsetRect(const TRect& r, int32_t dx, int32_t dy) {
    return {WrapAdd(r.Left, dx), WrapAdd(r.Top, dy), WrapAdd(r.Right, dx), WrapAdd(r.Bottom, dy)};
}

// ---- TIntList ------------------------------------------------------------------------------------

int32_t TIntList::Get(int32_t i) const {
    if (i < 0 || i >= Count()) RaiseListIndexError(i);
    return FItems[static_cast<size_t>(i)];
}

void TIntList::Put(int32_t i, int32_t v) {
    if (i < 0) RaiseListIndexError(i);
    // Example: a two-item list [a, b] given Put(4, 7) becomes [a, b, 0, 0, 7].
    if (i >= Count()) FItems.resize(static_cast<size_t>(i) + 1, 0);
    FItems[static_cast<size_t>(i)] = v;
}

void TIntList::Delete(int32_t i) {
    if (i < 0 || i >= Count()) RaiseListIndexError(i);
    FItems.erase(FItems.begin() + i);
}

int32_t TIntList::IndexOf(int32_t v) const {
    // Returns the first occurrence, or -1 when v isn't listed.
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i] == v) return static_cast<int32_t>(i);
    return -1;
}

// ---- TClipList -----------------------------------------------------------------------------------

namespace {

bool Near(const TRect& e, const TRect& r) {
    // Right and Bottom are exclusive, so a gap of up to MergeDistance counts as near. With e.Right
    // 100, r.Left 120 is near and r.Left 121 is not. Overlapping rectangles are always near.
    const int32_t d = TClipList::MergeDistance;
    // 64-bit sums: rectangles near the int32 limits must not wrap into "near".
    return !(int64_t{e.Right} + d < r.Left || int64_t{e.Bottom} + d < r.Top ||
             r.Right < int64_t{e.Left} - d || r.Bottom < int64_t{e.Top} - d);
}

} // namespace

void TClipList::AddRect(const TRect& rect) {
    if (rect.IsEmpty()) return;
    TRect r = rect;
    // Each merge removes one rectangle and restarts the scan with the union, so this ends.
    for (;;) {
        bool merged = false;
        for (size_t i = 0; i < FRects.size(); ++i) {
            const TRect e = FRects[i];
            if (!Near(e, r)) continue;
            // When a listed rectangle covers r, it also covers everything already merged into r.
            // The call then ends without adding anything.
            if (e.Contains(r)) return;
            FRects.erase(FRects.begin() + static_cast<std::ptrdiff_t>(i));
            FChanged = true;
            // Example: with (0,0,10,10) listed, adding (25,0,30,10) merges to (0,0,30,10). The
            // scan restarts because the larger rectangle may now be near others.
            r = UnionRect(r, e);
            merged = true;
            break;
        }
        if (!merged) break;
    }
    FRects.push_back(r);
    FChanged = true;
}

const TRect& TClipList::Get(int32_t i) const {
    if (i < 0 || i >= Count()) RaiseListIndexError(i);
    return FRects[static_cast<size_t>(i)];
}

void TClipList::Delete(int32_t i) {
    if (i < 0 || i >= Count()) RaiseListIndexError(i);
    FRects.erase(FRects.begin() + i);
    FChanged = true;
}

void TClipList::Clear() {
    // Clearing an empty list leaves the flag as it was.
    if (!FRects.empty()) FChanged = true;
    FRects.clear();
}

} // namespace vobe
