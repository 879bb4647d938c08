/*
 * Runs a small sound-settings dialog in its own window: a DirectSound check box and a delay track
 * bar whose positions 1 to 5 are stored as 100 to 500 ms in the Sound section of the ini file at
 * iniPath_. ShowModal loads the settings through FormCreate, then loops on platform events until
 * visible_ turns false. Mouse and key events go to handlers that change widget state and set
 * dirty_, and the form is repainted and uploaded only while dirty_ is set. Focus is kept in
 * focused_ and moves over four widgets in a fixed order, skipping disabled ones. OK saves before
 * closing, while Cancel and closing the window save nothing.
 */
#include "shell/form_config.h"

#include <algorithm>
#include <cstdio>

#include "platform/catalog.h"
#include "platform/cp932.h"
#include "platform/ini_file.h"
#include "platform/keys.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/timer.h"

namespace vobe {

// The layout is fixed in client coordinates; the track bar starts at 1, and the check box holds
// focus.
TFormConfig::TFormConfig(std::string iniPath) : iniPath_(std::move(iniPath)) {
    CheckSound.Bounds = {12, 14, 258, 31};
    CheckSound.Caption = SJ(Tr("DirectSoundを使用する(&S)"));
    LabelBuff.Bounds = {12, 46, 258, 60};
    LabelBuff.Caption = SJ(Tr("サウンドの遅延時間(&D)："));
    TrackBuff.Bounds = {12, 64, 258, 94};
    TrackBuff.Min = 1;
    TrackBuff.Max = 5;
    TrackBuff.PageSize = 1;
    TrackBuff.Position = 1;
    LabelBuffInfo.Bounds = {150, 98, 250, 112};
    LabelBuffInfo.RightAlign = true;
    btnOK.Bounds = {102, 140, 177, 165};
    btnOK.Caption = "OK";
    btnOK.Default = true;
    btnCancel.Bounds = {183, 140, 258, 165};
    btnCancel.Caption = SJ(Tr("キャンセル"));
    focused_ = &CheckSound;
    CheckSound.Focused = true;
}

std::string TFormConfig::Caption() {
    return SJ(Tr("動作設定"));
}

void TFormConfig::FormCreate() {
    visible_ = true;
    TIniFile ini(iniPath_);
    // DirectSound defaults to on when the key is missing; CheckSoundClick then enables or disables
    // the delay controls to match.
    CheckSound.Checked = ini.ReadBool("Sound", "DirectSound", true);
    CheckSoundClick();
    // The stored delay in ms is divided down to a position: 500 gives 5, 450 gives 4, and 900
    // gives 9, which is clamped to 5.
    SetPosition(ini.ReadInteger("Sound", "DelayTime", 500) / 100);
    // Called again because SetPosition skips the update when the position does not change, as with
    // a stored 100, which equals the starting position 1.
    TrackBuffChange();
}

void TFormConfig::FormClose() {
    visible_ = false;
    // Clearing visible_ ends the ShowModal loop.
    dirty_ = true;
}

void TFormConfig::CheckSoundClick() {
    // The delay applies only to the player's own wave output, used when DirectSound is off.
    bool own = !CheckSound.Checked;
    LabelBuff.Enabled = own;
    TrackBuff.Enabled = own;
    LabelBuffInfo.Enabled = own;
    // Focus leaves the track bar when the track bar is disabled, so focus never stays on a
    // disabled widget.
    if (!own && focused_ == &TrackBuff) SetFocus(&CheckSound);
    dirty_ = true;
}

void TFormConfig::TrackBuffChange() {
    char buf[32];
    // Position 3 shows "300ms".
    std::snprintf(buf, sizeof(buf), "%dms", TrackBuff.Position * 100);
    LabelBuffInfo.Caption = buf;
    dirty_ = true;
}

void TFormConfig::btnOKClick() {
    TIniFile ini(iniPath_);
    // The && stops at the first failed write, so UpdateFile runs only after both values have been
    // written.
    bool ok = ini.WriteBool("Sound", "DirectSound", CheckSound.Checked) &&
              ini.WriteInteger("Sound", "DelayTime", TrackBuff.Position * 100) && ini.UpdateFile();
    if (!ok) {
        // The settings were not saved: say so and leave the dialog open.
        MessageBox(iniPath_ + SJ(Tr(" に書き込めません")), Caption(), MB_OK | MB_ICONERROR);
        return;
    }
    FormClose();
}

void TFormConfig::btnCancelClick() {
    FormClose();
}

void TFormConfig::SetPosition(int32_t p) {
    // Out-of-range positions are clamped; an unchanged position neither updates the label nor
    // marks the form dirty.
    p = std::clamp(p, TrackBuff.Min, TrackBuff.Max);
    if (p == TrackBuff.Position) return;
    TrackBuff.Position = p;
    TrackBuffChange();
}

TWidget* TFormConfig::FocusOrder(int32_t i) {
    // The focus order is check box, track bar, OK, Cancel; MoveFocus passes only indexes 0 to 3.
    TWidget* order[] = {&CheckSound, &TrackBuff, &btnOK, &btnCancel};
    return order[i];
}

int32_t TFormConfig::FocusIndex() const {
    const TWidget* order[] = {&CheckSound, &TrackBuff, &btnOK, &btnCancel};
    for (int32_t i = 0; i < 4; ++i)
        if (order[i] == focused_) return i;
    // A focused_ outside the order counts as index 0.
    return 0;
}

void TFormConfig::SetFocus(TWidget* w) {
    // Null, disabled or already focused widgets are ignored.
    if (!w || !w->Enabled || w == focused_) return;
    if (focused_) focused_->Focused = false;
    focused_ = w;
    w->Focused = true;
    // A focused push button is the one Enter presses; otherwise OK is.
    btnOK.Default = w != &btnCancel;
    dirty_ = true;
}

void TFormConfig::MoveFocus(bool back) {
    int32_t i = FocusIndex();
    for (int32_t n = 0; n < 4; ++n) {
        // Going back adds 3 mod 4, which is one step back: from the check box (0), going back
        // reaches Cancel (3). There are at most four tries, and landing on the current widget
        // changes nothing.
        i = (i + (back ? 3 : 1)) % 4;
        if (FocusOrder(i)->Enabled) {
            SetFocus(FocusOrder(i));
            return;
        }
    }
}

void TFormConfig::ClickFocused() {
    if (focused_ == &CheckSound) {
        CheckSound.Checked = !CheckSound.Checked;
        CheckSoundClick();
    } else if (focused_ == &btnOK) {
        btnOKClick();
    } else if (focused_ == &btnCancel) {
        btnCancelClick();
    }
}

void TFormConfig::KeyDown(int32_t vk, bool shift) {
    if (!visible_) return;
    switch (vk) {
    case VK_TAB: MoveFocus(shift); return;
    case VK_ESCAPE: btnCancelClick(); return;
    case VK_RETURN:
        if (focused_ == &btnCancel)
            btnCancelClick();
        else
            btnOKClick();
        return;
    case VK_SPACE: ClickFocused(); return;
    // 'S' and 'D' match the &S and &D accelerators in the captions; 'S' also toggles the box, as a
    // click would.
    case 'S':
        SetFocus(&CheckSound);
        CheckSound.Checked = !CheckSound.Checked;
        CheckSoundClick();
        return;
    case 'D': SetFocus(&TrackBuff); return; // the label's accelerator focuses its track bar
    default: break;
    }
    // Keys not handled above go to the track bar when it has focus and is enabled; otherwise the
    // arrow keys move focus.
    if (focused_ == &TrackBuff && TrackBuff.Enabled) {
        switch (vk) {
        case VK_LEFT:
        // Up and Left lower the position, and Down and Right raise it; the page keys move by
        // PageSize, which is 1.
        case VK_UP: SetPosition(TrackBuff.Position - 1); break;
        case VK_RIGHT:
        case VK_DOWN: SetPosition(TrackBuff.Position + 1); break;
        case VK_PRIOR: SetPosition(TrackBuff.Position - TrackBuff.PageSize); break;
        case VK_NEXT: SetPosition(TrackBuff.Position + TrackBuff.PageSize); break;
        case VK_HOME: SetPosition(TrackBuff.Min); break;
        case VK_END: SetPosition(TrackBuff.Max); break;
        default: break;
        }
    } else if (vk == VK_LEFT || vk == VK_UP) {
        MoveFocus(true);
    } else if (vk == VK_RIGHT || vk == VK_DOWN) {
        MoveFocus(false);
    }
}

void TFormConfig::MouseDown(TMouseButton button, int32_t x, int32_t y) {
    if (!visible_ || button != mbLeft) return;
    TWidget* hit = nullptr;
    // The last enabled widget under the pointer wins; captured_ is set even when nothing is hit,
    // so a miss clears an earlier capture.
    for (TWidget* w : {static_cast<TWidget*>(&CheckSound), static_cast<TWidget*>(&TrackBuff),
                       static_cast<TWidget*>(&btnOK), static_cast<TWidget*>(&btnCancel)})
        if (w->Enabled && w->Contains(x, y)) hit = w;
    captured_ = hit;
    if (!hit) return;
    SetFocus(hit);
    if (hit == &btnOK || hit == &btnCancel) static_cast<TPushButton*>(hit)->Pressed = true;
    if (hit == &CheckSound) CheckSound.Pressed = true;
    if (hit == &TrackBuff) {
        TRect t = TrackBuff.ThumbRect();
        if (t.Contains(x, y)) {
            draggingThumb_ = true;
        } else {
            // A click beside the thumb moves it one page towards the pointer.
            int32_t c = TrackBuff.ThumbCenterOf(TrackBuff.Position);
            // Example: a click left of the thumb's centre at position 3 gives position 2.
            SetPosition(TrackBuff.Position + (x < c ? -TrackBuff.PageSize : TrackBuff.PageSize));
        }
    }
    dirty_ = true;
}

void TFormConfig::MouseMove(int32_t x, int32_t y) {
    if (!captured_) return;
    if (captured_ == &TrackBuff && draggingThumb_) {
        // Dragging the thumb follows the pointer through PositionAt, and SetPosition clamps the
        // result.
        SetPosition(TrackBuff.PositionAt(x));
    } else if (captured_ == &btnOK || captured_ == &btnCancel) {
        auto* b = static_cast<TPushButton*>(captured_);
        bool in = b->Contains(x, y);
        // The button shows as pressed only while the pointer stays over it; the comma sets dirty_
        // in the same statement.
        if (in != b->Pressed) b->Pressed = in, dirty_ = true;
    } else if (captured_ == &CheckSound) {
        bool in = CheckSound.Contains(x, y);
        if (in != CheckSound.Pressed) CheckSound.Pressed = in, dirty_ = true;
    }
}

void TFormConfig::MouseUp(TMouseButton button, int32_t x, int32_t y) {
    if (button != mbLeft || !captured_) return;
    TWidget* w = captured_;
    captured_ = nullptr;
    draggingThumb_ = false;
    // Pressed states are cleared on every release, before the click is decided.
    btnOK.Pressed = btnCancel.Pressed = CheckSound.Pressed = false;
    dirty_ = true;
    if (!w->Contains(x, y)) return; // released elsewhere: no click
    if (w == &CheckSound) {
        CheckSound.Checked = !CheckSound.Checked;
        CheckSoundClick();
    } else if (w == &btnOK) {
        btnOKClick();
    } else if (w == &btnCancel) {
        btnCancelClick();
    }
}

void TFormConfig::Paint(TCanvas& c) {
    // The canvas is resized to the client area when needed, then the whole face is cleared and
    // every widget painted; clearing dirty_ stops repaints until something changes.
    if (c.Width() != ClientWidth || c.Height() != ClientHeight) c.Resize(ClientWidth, ClientHeight);
    c.FillRect({0, 0, ClientWidth, ClientHeight}, clBtnFace);
    CheckSound.Paint(c);
    LabelBuff.Paint(c);
    TrackBuff.Paint(c);
    LabelBuffInfo.Paint(c);
    btnOK.Paint(c);
    btnCancel.Paint(c);
    dirty_ = false;
}

void TFormConfig::ShowModal() {
    FormCreate();
    std::unique_ptr<TPlatformWindow> window;
    if (HasDisplay()) window = TPlatformWindow::Create(Caption(), ClientWidth, ClientHeight);
    // With no display or no window, the dialog closes as Cancel would and saves nothing.
    if (!window) {
        btnCancelClick();
        return;
    }
    // Centred on the desktop.
    TDisplayMode desk;
    if (GetDesktopMode(desk))
        window->SetPosition((desk.Width - ClientWidth) / 2, (desk.Height - ClientHeight) / 2);
    TCanvas canvas(ClientWidth, ClientHeight);
    window->SetChrome(0, 0, ClientWidth, ClientHeight, true);
    window->Show();
    window->Raise();
    while (visible_) {
        TPlatformEvent ev;
        // Waiting at most 100 ms keeps the loop checking visible_ and repainting even when no
        // events arrive.
        if (WaitPlatformEvent(ev, 100)) {
            switch (ev.Kind) {
            case TPlatformEvent::evClose:
            // Closing the window or quitting closes the dialog without saving.
            case TPlatformEvent::evQuit: FormClose(); break;
            case TPlatformEvent::evMouseDown: MouseDown(ev.Button, ev.X, ev.Y); break;
            case TPlatformEvent::evMouseMove: MouseMove(ev.X, ev.Y); break;
            case TPlatformEvent::evMouseUp: MouseUp(ev.Button, ev.X, ev.Y); break;
            case TPlatformEvent::evKeyDown: KeyDown(ev.VK, ev.Shift); break;
            case TPlatformEvent::evExpose: dirty_ = true; break;
            default: break;
            }
        }
        // Painting only while visible_ is set skips a repaint after the form has just closed.
        if (dirty_ && visible_) {
            Paint(canvas);
            window->UploadChrome(canvas.Pixels(), canvas.PitchBytes(), {0, 0, ClientWidth, ClientHeight});
            window->Render();
        }
    }
}

} // namespace vobe
