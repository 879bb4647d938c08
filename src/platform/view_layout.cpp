/*
 * Scales the panel into the window below the band and maps pointer positions both ways. ViewRect
 * takes the largest whole multiple that fits when Smooth is off, and otherwise fits the limiting
 * side with rounding, then centres the result. RealToClient and ClientToReal each recompute
 * ViewRect from the current fields, so they always agree with the picture.
 */
#include "platform/view_layout.h"

#include <algorithm>
#include <cmath>

namespace vobe {

namespace {

// Division rounding toward minus infinity, so that points left of or above the view stay outside.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    // C++ division truncates toward zero: -1 / 2 gives 0, and this correction makes it -1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

} // namespace

TRect TViewLayout::ViewRect() const {
    const int32_t pw = Panel.Width(), ph = Panel.Height();
    // Negative sizes count as 0, and the band is clamped to the window's height.
    const int32_t aw = std::max(0, RealWidth), top = std::clamp(Band, 0, std::max(0, RealHeight));
    const int32_t ah = std::max(0, RealHeight - top);
    // A degenerate view is an empty rectangle at the top of the scaled area.
    if (pw <= 0 || ph <= 0 || aw <= 0 || ah <= 0) return {0, top, 0, top};
    int64_t vw, vh;
    // Example: 1280x800 below the band with a 640x480 panel gives min(2, 1) = 1, so the view is
    // 640x480 with 320 pixels of bar on each side.
    const int32_t whole = std::min(aw / pw, ah / ph);
    if (whole >= 1 && !Smooth) {
        vw = int64_t(pw) * whole;
        vh = int64_t(ph) * whole;
    } else if (int64_t(aw) * ph <= int64_t(ah) * pw) {
        // The width decides; the height follows, rounded to the nearest row.
        vw = aw;
        // (2*aw*ph + pw) / (2*pw) is aw*ph/pw rounded half up; at least one row is always kept.
        vh = std::max<int64_t>(1, (int64_t(aw) * ph * 2 + pw) / (2 * int64_t(pw)));
    } else {
        vh = ah;
        vw = std::max<int64_t>(1, (int64_t(ah) * pw * 2 + ph) / (2 * int64_t(ph)));
    }
    // An odd spare pixel goes to the right or bottom bar.
    const int32_t left = static_cast<int32_t>((aw - vw) / 2), y = top + static_cast<int32_t>((ah - vh) / 2);
    return {left, y, left + static_cast<int32_t>(vw), y + static_cast<int32_t>(vh)};
}

void TViewLayout::RealToClient(int32_t rx, int32_t ry, int32_t& cx, int32_t& cy) const {
    if (ry < Band) {
        cx = rx;
        cy = ry;
        return;
    }
    const TRect v = ViewRect();
    if (v.IsEmpty()) {
        // One pixel left of and above the panel, so the position falls outside it.
        cx = Panel.Left - 1;
        cy = Panel.Top - 1;
        return;
    }
    // The client pixel whose scaled area holds the real pixel.
    cx = Panel.Left + static_cast<int32_t>(FloorDiv(int64_t(rx - v.Left) * Panel.Width(), v.Width()));
    cy = Panel.Top + static_cast<int32_t>(FloorDiv(int64_t(ry - v.Top) * Panel.Height(), v.Height()));
}

void TViewLayout::ClientToReal(int32_t cx, int32_t cy, int32_t& rx, int32_t& ry) const {
    const TRect v = ViewRect();
    if (cy < Band || v.IsEmpty() || Panel.IsEmpty()) {
        rx = cx;
        ry = cy;
        return;
    }
    // The centre of client pixel k is k + 1/2, scaled by the view. Example: at scale 2, client x 3
    // (real pixels 6 and 7) gives v.Left + 7.
    rx = v.Left + static_cast<int32_t>(
                      FloorDiv((2 * int64_t(cx - Panel.Left) + 1) * v.Width(), 2 * int64_t(Panel.Width())));
    ry = v.Top + static_cast<int32_t>(
                     FloorDiv((2 * int64_t(cy - Panel.Top) + 1) * v.Height(), 2 * int64_t(Panel.Height())));
}

} // namespace vobe
