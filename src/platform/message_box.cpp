/*
 * Shows a Windows-style message box. A test hook, if one is set, answers first. Without a display,
 * the box is written to standard error and given the headless answer. Otherwise the low nibble of
 * the flags picks SDL buttons with Japanese labels, the next nibble picks the icon, and the
 * Shift-JIS text is converted to UTF-8. Every call is counted, whichever of these paths answers
 * it.
 */
#include "platform/message_box.h"

#include <atomic>

#include <SDL.h>
#include <cstdio>
#include <mutex>

#include "platform/cp932.h"
#include "platform/platform.h"
#include "platform/sdl_internal.h"

namespace vobe {

namespace {

// Guards gHook. MessageBox copies the hook under this lock and calls the copy after releasing it,
// so a hook may itself call SetMessageBoxHook or MessageBox without deadlocking.
std::mutex gHookLock;
TMessageBoxHook gHook;

// Converts Shift-JIS to UTF-8 and turns both CR LF and a lone CR into LF. For example, "A\r\nB\rC"
// becomes "A\nB\nC": the CR before the LF is skipped, and the lone CR becomes LF.
std::string ToTerminal(const std::string& sjis) {
    std::string s = SjisToUtf8(sjis);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            if (i + 1 < s.size() && s[i + 1] == '\n') continue;
            out += '\n';
        } else {
            out += s[i];
        }
    }
    return out;
}

struct ButtonSet {
    int count;
    int ids[3];
    const char* labels[3];
};

// Low-nibble values 6 to 15 fall to the default and show a single OK button. The "(&X)"
// accelerator suffixes are removed later by StripAccel.
ButtonSet ButtonsOf(uint32_t flags) {
    switch (flags & 0x0F) {
    case MB_OKCANCEL: return {2, {IDOK, IDCANCEL}, {"OK", "キャンセル"}};
    case MB_ABORTRETRYIGNORE:
        return {3, {IDABORT, IDRETRY, IDIGNORE}, {"中止(&A)", "再試行(&R)", "無視(&I)"}};
    case MB_YESNOCANCEL: return {3, {IDYES, IDNO, IDCANCEL}, {"はい(&Y)", "いいえ(&N)", "キャンセル"}};
    case MB_YESNO: return {2, {IDYES, IDNO}, {"はい(&Y)", "いいえ(&N)"}};
    case MB_RETRYCANCEL: return {2, {IDRETRY, IDCANCEL}, {"再試行(&R)", "キャンセル"}};
    default: return {1, {IDOK}, {"OK"}};
    }
}

// Cuts everything from "(&" to the end: "はい(&Y)" becomes "はい". A label without "(&" is returned
// unchanged.
std::string StripAccel(const char* label) {
    std::string s(label);
    size_t p = s.find("(&");
    if (p != std::string::npos) s.erase(p);
    return s;
}

} // namespace

// A non-zero override always wins. Otherwise OKCANCEL, YESNOCANCEL, RETRYCANCEL and any unknown
// low nibble all give IDCANCEL.
int HeadlessAnswer(uint32_t flags, int headlessAnswer) {
    if (headlessAnswer != 0) return headlessAnswer;
    switch (flags & 0x0F) {
    case MB_OK: return IDOK;
    case MB_YESNO: return IDNO;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    default: return IDCANCEL;
    }
}

void SetMessageBoxHook(TMessageBoxHook hook) {
    std::lock_guard<std::mutex> g(gHookLock);
    gHook = std::move(hook);
}

namespace {
std::atomic<int> gShown{0};
} // namespace

int MessageBoxCount() {
    return gShown.load();
}

int MessageBox(const std::string& text, const std::string& caption, uint32_t flags, int headlessAnswer) {
    // Counted before the hook runs, so boxes answered by the hook count too.
    ++gShown;
    {
        TMessageBoxHook hook;
        {
            std::lock_guard<std::mutex> g(gHookLock);
            hook = gHook;
        }
        if (hook) return hook(text, caption, flags);
    }
    if (!HasDisplay()) {
        std::string line = ToTerminal(caption) + ": " + ToTerminal(text) + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
        return HeadlessAnswer(flags, headlessAnswer);
    }
    ButtonSet set = ButtonsOf(flags);
    std::string labels[3];
    SDL_MessageBoxButtonData buttons[3];
    // Only MB_DEFBUTTON2 is read, and only when there is a second button; otherwise the first
    // button is the default.
    int defIndex = (flags & MB_DEFBUTTON2) && set.count > 1 ? 1 : 0;
    for (int i = 0; i < set.count; ++i) {
        labels[i] = StripAccel(set.labels[i]);
        buttons[i].flags = 0;
        if (i == defIndex) buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (set.ids[i] == IDCANCEL || set.ids[i] == IDNO || (set.count == 1))
            buttons[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons[i].buttonid = set.ids[i];
        buttons[i].text = labels[i].c_str();
    }
    // Escape answers the last cancelling button only once.
    bool escapeSeen = false;
    // Walks from the end, so only the last marked button keeps Escape. For YESNOCANCEL, both No
    // and Cancel are marked; No loses the flag, and Escape answers IDCANCEL.
    for (int i = set.count - 1; i >= 0; --i) {
        if (buttons[i].flags & SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT) {
            if (escapeSeen) buttons[i].flags &= ~SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
            escapeSeen = true;
        }
    }
    // MB_ICONQUESTION, MB_ICONINFORMATION and no icon all fall to SDL's information icon.
    uint32_t icon = flags & 0xF0;
    uint32_t sdlFlags = icon == MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                        : icon == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                                 : SDL_MESSAGEBOX_INFORMATION;
    std::string utf8Text = ToTerminal(text), utf8Caption = ToTerminal(caption);
    SDL_MessageBoxData data{};
    data.flags = sdlFlags;
    data.window = MainSdlWindow();
    data.title = utf8Caption.c_str();
    data.message = utf8Text.c_str();
    data.numbuttons = set.count;
    data.buttons = buttons;
    int answer = 0;
    if (SDL_ShowMessageBox(&data, &answer) != 0) {
        std::string line = utf8Caption + ": " + utf8Text + "\n";
        std::fwrite(line.data(), 1, line.size(), stderr);
        return HeadlessAnswer(flags, headlessAnswer);
    }
    // Closing the box without a button is the cancelling answer.
    if (answer < 0) return HeadlessAnswer(flags, 0);
    return answer;
}

} // namespace vobe
