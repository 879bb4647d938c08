/*
 * Turns SDL input into TPlatformEvent values and shows one SDL window made of two textured layers:
 * the panel, scaled into the view, and the chrome, drawn above it unscaled. Poll and Wait call
 * Translate, then the file-level MapPointer, which rewrites pointer positions from real pixels to
 * client coordinates through the view layout of the window held in gPointerMap. Create sets that
 * window both as the main SDL window and as gPointerMap; the Impl destructor clears both. Render
 * steps the cursor animation, composes both layers and presents them. Clipboard calls fall back to
 * a string of their own when there is no video or no main window.
 */
#include "platform/window.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>

#include "platform/cp932.h"
#include "platform/keys.h"
#include "platform/sdl_internal.h"
#include "platform/view_layout.h"

namespace vobe {

namespace {

// SDL_GetModState gives the modifier state at the moment of translation, not the state stored with
// the queued event.
void FillModifiers(TPlatformEvent& ev) {
    SDL_Keymod m = SDL_GetModState();
    ev.Shift = (m & KMOD_SHIFT) != 0;
    ev.Ctrl = (m & KMOD_CTRL) != 0;
    ev.Alt = (m & KMOD_ALT) != 0;
}

// Buttons other than the three listed, such as the side buttons, become mbNone, and Translate then
// drops the event.
TMouseButton ButtonOf(Uint8 b) {
    switch (b) {
    case SDL_BUTTON_LEFT: return mbLeft;
    case SDL_BUTTON_RIGHT: return mbRight;
    case SDL_BUTTON_MIDDLE: return mbMiddle;
    default: return mbNone;
    }
}

} // namespace

// click is reset first, so a caller can test it for every button; a return of 0 means a click or
// an unmapped button, and click tells the two apart.
int32_t PadButtonToVK(int32_t button, TMouseButton& click) {
    click = mbNone;
    switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return VK_RETURN;
    case SDL_CONTROLLER_BUTTON_B: click = mbRight; return 0;
    case SDL_CONTROLLER_BUTTON_X: click = mbLeft; return 0;
    case SDL_CONTROLLER_BUTTON_Y: return VK_ESCAPE;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return VK_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return VK_DOWN;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return VK_LEFT;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return VK_RIGHT;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return VK_PRIOR;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return VK_NEXT;
    default: return 0;
    }
}

namespace {

// Controller events carry no window, so the main window's id is used; that lets MapPointer convert
// a pad click like a real one. Modifier flags are not filled for pad events.
bool TranslatePad(const SDL_ControllerButtonEvent& b, bool down, TPlatformEvent& ev) {
    TMouseButton click = mbNone;
    const int32_t vk = PadButtonToVK(b.button, click);
    if (vk == 0 && click == mbNone) return false;
    SDL_Window* w = MainSdlWindow();
    ev.WindowId = w ? SDL_GetWindowID(w) : 0;
    if (vk != 0) {
        ev.Kind = down ? TPlatformEvent::evKeyDown : TPlatformEvent::evKeyUp;
        ev.VK = vk;
        return true;
    }
    // A click where the pointer is.
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    ev.Kind = down ? TPlatformEvent::evMouseDown : TPlatformEvent::evMouseUp;
    ev.Button = click;
    ev.X = x;
    ev.Y = y;
    return true;
}

// Translates one SDL event; false for events the player does not use.
bool Translate(const SDL_Event& e, TPlatformEvent& ev) {
    // Resets every field, so nothing from the event the caller passed in earlier carries over into
    // this one.
    ev = TPlatformEvent();
    switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
        // Opened once; SDL keeps it until the pad goes (its handle is not needed afterwards).
        if (SDL_IsGameController(e.cdevice.which)) SDL_GameControllerOpen(e.cdevice.which);
        return false;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: return TranslatePad(e.cbutton, e.type == SDL_CONTROLLERBUTTONDOWN, ev);
    case SDL_QUIT: ev.Kind = TPlatformEvent::evQuit; return true;
    case SDL_WINDOWEVENT:
        ev.WindowId = e.window.windowID;
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: ev.Kind = TPlatformEvent::evClose; return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: ev.Kind = TPlatformEvent::evActivate; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: ev.Kind = TPlatformEvent::evDeactivate; return true;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESTORED: ev.Kind = TPlatformEvent::evExpose; return true;
        default: return false;
        }
    case SDL_MOUSEMOTION:
        // Motion that SDL synthesises from touch input is dropped.
        if (e.motion.which == SDL_TOUCH_MOUSEID) return false;
        ev.Kind = TPlatformEvent::evMouseMove;
        ev.WindowId = e.motion.windowID;
        ev.X = e.motion.x;
        ev.Y = e.motion.y;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        ev.Kind = e.type == SDL_MOUSEBUTTONDOWN ? TPlatformEvent::evMouseDown : TPlatformEvent::evMouseUp;
        ev.WindowId = e.button.windowID;
        ev.Button = ButtonOf(e.button.button);
        ev.X = e.button.x;
        ev.Y = e.button.y;
        FillModifiers(ev);
        // An unmapped button (mbNone) yields false, so the event is skipped.
        return ev.Button != mbNone;
    case SDL_MOUSEWHEEL: {
        int32_t y = e.wheel.y;
        // Normalises the sign so positive always means up: a flipped wheel reporting y = -1
        // becomes Wheel = 1.
        if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
        // A purely horizontal scroll has y = 0 and is dropped.
        if (y == 0) return false;
        ev.Kind = TPlatformEvent::evWheel;
        ev.WindowId = e.wheel.windowID;
        ev.Wheel = y;
        return true;
    }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        ev.Kind = e.type == SDL_KEYDOWN ? TPlatformEvent::evKeyDown : TPlatformEvent::evKeyUp;
        ev.WindowId = e.key.windowID;
        ev.VK = SdlKeyToVK(e.key.keysym.sym, e.key.keysym.scancode);
        ev.Repeat = e.key.repeat != 0;
        FillModifiers(ev);
        // Keys for which SdlKeyToVK returns 0 are dropped.
        return ev.VK != 0;
    case SDL_TEXTINPUT:
        ev.Kind = TPlatformEvent::evText;
        ev.WindowId = e.text.windowID;
        ev.Text = e.text.text;
        return true;
    case SDL_TEXTEDITING:
        ev.Kind = TPlatformEvent::evComposition;
        ev.WindowId = e.edit.windowID;
        ev.Text = e.edit.text;
        return true;
    default:
        // The frame request type is 0 when none was registered; the first check keeps anything
        // from being read as a frame request in that case. PostFrameRequest stores the window id
        // in user.code.
        if (FrameRequestEventType() != 0 && e.type == FrameRequestEventType()) {
            ev.Kind = TPlatformEvent::evFrameRequest;
            ev.WindowId = static_cast<uint32_t>(e.user.code);
            return true;
        }
        return false;
    }
}

// Bits per pixel as display drivers count them: a 5-5-5 mode is a 16-bit mode with a flag.
int32_t BitsOf(Uint32 format) {
    int32_t bpp = SDL_BYTESPERPIXEL(format);
    if (bpp >= 3) return bpp == 3 ? 24 : 32;
    if (bpp == 2) return 16;
    return SDL_BITSPERPIXEL(format);
}

bool Is555(Uint32 format) {
    return format == SDL_PIXELFORMAT_RGB555 || format == SDL_PIXELFORMAT_BGR555 ||
           format == SDL_PIXELFORMAT_ARGB1555;
}

TDisplayMode ModeOf(const SDL_DisplayMode& m) {
    TDisplayMode d;
    d.Width = m.w;
    d.Height = m.h;
    d.Bits = BitsOf(m.format);
    d.Refresh = m.refresh_rate;
    d.Is555 = Is555(m.format);
    d.Format = m.format;
    return d;
}

// Depth 15 and 16 get 2-byte formats; every other depth, 24 and 32 included, gets RGB888.
Uint32 TextureFormatOf(int32_t depth) {
    switch (depth) {
    case 15: return SDL_PIXELFORMAT_RGB555;
    case 16: return SDL_PIXELFORMAT_RGB565;
    default: return SDL_PIXELFORMAT_RGB888; // 0x00RRGGBB in a 32-bit word
    }
}

} // namespace

// The one window whose view maps pointer positions (null while there is none).
static TPlatformWindow::Impl* gPointerMap = nullptr;
// Declared here and defined after Impl, because it needs Impl's complete type.
static bool MapPointer(TPlatformEvent& ev);

// SDL events that do not translate are consumed and lost; the loop goes on until one translates or
// the queue is empty.
bool PollPlatformEvent(TPlatformEvent& ev) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
        if (Translate(e, ev)) return MapPointer(ev);
    return false;
}

bool WaitPlatformEvent(TPlatformEvent& ev, int32_t timeoutMs) {
    SDL_Event e;
    // The deadline is kept in unsigned ticks, and the difference is cast to signed. That keeps the
    // remaining time right across a wrap of the 32-bit counter. A negative timeout counts as 0.
    uint32_t until = SDL_GetTicks() + static_cast<uint32_t>(std::max(0, timeoutMs));
    for (;;) {
        // Example: a 100 ms timeout after 150 ms spent on skipped events gives -50, clamped to 0
        // for one last wait.
        int32_t left = static_cast<int32_t>(until - SDL_GetTicks());
        if (left < 0) left = 0;
        if (!SDL_WaitEventTimeout(&e, left)) return false;
        if (Translate(e, ev)) return MapPointer(ev);
        // Once the deadline has passed, an untranslatable event ends the wait instead of looping
        // again.
        if (left == 0) return false;
    }
}

// Does nothing when no custom event type is registered. Otherwise the id travels in user.code, and
// Translate reads it back.
void PostFrameRequest(uint32_t windowId) {
    if (FrameRequestEventType() == 0) return;
    SDL_Event e{};
    e.type = FrameRequestEventType();
    e.user.code = static_cast<Sint32>(windowId);
    SDL_PushEvent(&e);
}

// Builds a genuine SDL mouse event, so it takes the same Translate and MapPointer path as real
// input and its real coordinates are mapped to client ones. Kinds other than move, down and up are
// ignored.
void PostPointerEvent(uint32_t windowId, TPlatformEvent::TKind kind, int32_t realX, int32_t realY,
                      TMouseButton button) {
    // Zero initialisation leaves motion.which at 0, not SDL_TOUCH_MOUSEID, so Translate's touch
    // filter keeps the event.
    SDL_Event e{};
    if (kind == TPlatformEvent::evMouseMove) {
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = windowId;
        e.motion.x = realX;
        e.motion.y = realY;
    } else if (kind == TPlatformEvent::evMouseDown || kind == TPlatformEvent::evMouseUp) {
        e.type = kind == TPlatformEvent::evMouseDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = windowId;
        // mbLeft and mbNone both become the left button.
        e.button.button = button == mbRight    ? SDL_BUTTON_RIGHT
                          : button == mbMiddle ? SDL_BUTTON_MIDDLE
                                               : SDL_BUTTON_LEFT;
        e.button.state = kind == TPlatformEvent::evMouseDown ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = realX;
        e.button.y = realY;
    } else {
        return;
    }
    SDL_PushEvent(&e);
}

void StartTextInput() {
    // The check on the current state means repeated calls do not restart text input.
    if (SDL_WasInit(SDL_INIT_VIDEO) && !SDL_IsTextInputActive()) SDL_StartTextInput();
}

void StopTextInput() {
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_IsTextInputActive()) SDL_StopTextInput();
}

void SetTextInputRect(const TRect& r) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
    // TRect edges become SDL's x, y, width, height form.
    SDL_Rect rect{r.Left, r.Top, r.Width(), r.Height()};
    SDL_SetTextInputRect(&rect);
}

namespace {
std::string gOwnClipboard; // the clipboard of a run without a display
}

std::string GetClipboardText() {
    // Without video or a main window, the process-local string is used, so copy and paste still
    // pair up.
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !MainSdlWindow()) return gOwnClipboard;
    char* t = SDL_GetClipboardText();
    // A null result becomes an empty string; SDL's buffer is copied and then freed.
    std::string out = t ? t : "";
    SDL_free(t);
    return out;
}

void SetClipboardText(const std::string& utf8) {
    if (!SDL_WasInit(SDL_INIT_VIDEO) || !MainSdlWindow()) {
        gOwnClipboard = utf8;
        return;
    }
    SDL_SetClipboardText(utf8.c_str());
}

std::vector<TDisplayMode> ListDisplayModes() {
    std::vector<TDisplayMode> modes;
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return modes;
    // Only display 0 is listed; modes whose query fails are skipped, so the list may be shorter
    // than n.
    int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) == 0) modes.push_back(ModeOf(m));
    }
    return modes;
}

bool GetDesktopMode(TDisplayMode& mode) {
    SDL_DisplayMode m;
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDesktopDisplayMode(0, &m) != 0) return false;
    mode = ModeOf(m);
    return true;
}

TRect WorkArea() {
    // Without video, the result is the 640x480 rectangle at the origin.
    SDL_Rect r{0, 0, 640, 480};
    // If the usable bounds (without task bars) cannot be read, the full display bounds are used
    // instead.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDisplayUsableBounds(0, &r) != 0) SDL_GetDisplayBounds(0, &r);
    // Converts to edges: x 0, y 0, w 1920, h 1040 gives Right 1920, Bottom 1040.
    return {r.x, r.y, r.x + r.w, r.y + r.h};
}

// Owns every SDL object of one window and destroys them in its destructor; TPlatformWindow
// forwards to it.
struct TPlatformWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* chrome = nullptr;
    // These are compared with real pointer pixels and used unscaled as the render destination.
    int32_t chromeX = 0, chromeY = 0, chromeW = 0, chromeH = 0;
    bool chromeVisible = false;
    SDL_Texture* panel = nullptr;
    // The current panel texture's depth and size; a change of any of them makes UploadPanel create
    // a new texture.
    int32_t panelDepth = 0, panelTexW = 0, panelTexH = 0;
    TRect panelRect;
    // Percent zoom applied to the panel texture, always positive after SetPanelScale.
    int32_t scale = 100;
    bool fullScreen = false;
    int32_t band = 0;    // unscaled rows at the top of a framed window
    bool smooth = false; // linear scaling filling the space

    TViewLayout Layout() const {
        TViewLayout l;
        int w = 0, h = 0;
        // Renderer output size can differ from window size on high-DPI displays; the window size
        // is only the fallback.
        if (SDL_GetRendererOutputSize(renderer, &w, &h) != 0) SDL_GetWindowSize(window, &w, &h);
        l.RealWidth = w;
        l.RealHeight = h;
        l.Panel = panelRect;
        // The band applies only to a framed window; in full screen the whole output is view.
        l.Band = fullScreen ? 0 : band;
        l.Smooth = smooth;
        return l;
    }
    bool InChrome(int32_t rx, int32_t ry) const {
        // Half-open test: a chrome at x 0 and width 100 covers real x 0 to 99.
        return chrome && chromeVisible && rx >= chromeX && rx < chromeX + chromeW && ry >= chromeY &&
               ry < chromeY + chromeH;
    }
    // Mouse positions arrive in real pixels; the player works in client coordinates.
    void MapPointer(TPlatformEvent& ev) const {
        // Real positions are saved before X and Y may be overwritten with client coordinates.
        ev.RealX = ev.X;
        ev.RealY = ev.Y;
        ev.InChrome = InChrome(ev.X, ev.Y);
        if (ev.InChrome) return; // the chrome is never scaled
        Layout().RealToClient(ev.RealX, ev.RealY, ev.X, ev.Y);
    }
    // The pointer's own pictures as loaded, and the SDL cursors made of them at cursorScale.
    std::vector<TCursorFrame> cursorFrames;
    std::vector<TCursorStep> cursorSteps; // checked: every Frame is an index into cursorFrames
    // Parallel to cursorFrames, one entry per frame, null where the cursor could not be made, so
    // step frame indices stay valid.
    std::vector<SDL_Cursor*> cursors;
    // The scale the cursors were last made at; it is 0 until MakeCursors runs.
    double cursorScale = 0;
    uint32_t cursorStart = 0; // SDL ticks when the animation started
    // Index into cursorSteps of the step now showing.
    size_t cursorIndex = 0;
    // True while this window has set its own cursor rather than the system arrow.
    bool cursorShown = false;

    // Callers set another cursor first whenever a freed cursor might be current; see
    // SetCursorFrames and the destructor.
    void FreeCursors() {
        for (SDL_Cursor* c : cursors)
            if (c) SDL_FreeCursor(c);
        cursors.clear();
    }
    // The scale at which the panel reaches the screen, so that the cursor keeps its size against the game.
    double PanelScale() const {
        const TViewLayout l = Layout();
        const TRect v = l.ViewRect();
        const int32_t pw = l.Panel.Right - l.Panel.Left;
        if (pw <= 0 || v.Right <= v.Left) return 1.0;
        // Example: a view 1280 wide over a panel 640 wide gives 2.0. The ratio is clamped to
        // 0.25..8, and 1.0 is used when either width is empty.
        return std::clamp(static_cast<double>(v.Right - v.Left) / pw, 0.25, 8.0);
    }
    // One SDL cursor is made per frame, at the given scale. At exactly 1.0 the frame is used as
    // loaded.
    void MakeCursors(double scale) {
        FreeCursors();
        cursorScale = scale;
        for (const TCursorFrame& f : cursorFrames) {
            const TCursorFrame sized = scale == 1.0 ? f : ScaleCursorFrame(f, scale);
            SDL_Cursor* made = nullptr;
            if (sized.Width > 0 && sized.Height > 0 &&
                sized.Pixels.size() == static_cast<size_t>(sized.Width) * static_cast<size_t>(sized.Height)) {
                // The surface wraps sized.Pixels without copying them, as 32-bit ARGB rows of
                // width x 4 bytes, and is freed as soon as the cursor is made.
                SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
                    const_cast<uint32_t*>(sized.Pixels.data()), sized.Width, sized.Height, 32,
                    sized.Width * 4, SDL_PIXELFORMAT_ARGB8888);
                if (s) {
                    made = SDL_CreateColorCursor(s, sized.HotX, sized.HotY);
                    SDL_FreeSurface(s);
                }
            }
            cursors.push_back(made);
        }
    }
    SDL_Cursor* CurrentCursor() const {
        // Null with no steps, with a frame outside cursors, or where that frame's cursor could not
        // be made.
        if (cursorIndex >= cursorSteps.size()) return nullptr;
        const auto frame = static_cast<size_t>(cursorSteps[cursorIndex].Frame);
        return frame < cursors.size() ? cursors[frame] : nullptr;
    }
    // Follows a change of scale and steps the animation; called as the window renders.
    void UpdateCursor() {
        if (cursorFrames.empty()) return;
        const double scale = PanelScale();
        // New cursors are made only when the panel scale has really moved, for instance after the
        // user resized the window.
        const bool remade = std::abs(scale - cursorScale) > 1e-6;
        if (remade) MakeCursors(scale);
        // CursorStepAt receives the milliseconds since the animation started; unsigned subtraction
        // keeps this right across a tick wrap.
        const size_t index = CursorStepAt(cursorSteps, static_cast<int64_t>(SDL_GetTicks() - cursorStart));
        if (!remade && index == cursorIndex) return;
        cursorIndex = index;
        // SDL is touched only while the custom cursor is shown; a frame without a cursor shows the
        // arrow.
        if (cursorShown) SDL_SetCursor(CurrentCursor() ? CurrentCursor() : SDL_GetDefaultCursor());
    }

    ~Impl() {
        // The arrow is set before the cursors are freed, so no freed cursor stays current.
        // Textures go before the renderer, and the renderer before the window.
        if (cursorShown) SDL_SetCursor(SDL_GetDefaultCursor());
        FreeCursors();
        if (chrome) SDL_DestroyTexture(chrome);
        if (panel) SDL_DestroyTexture(panel);
        if (renderer) SDL_DestroyRenderer(renderer);
        // Clears the globals that point at this window, so no event or clipboard call reaches it
        // after it is gone.
        if (gPointerMap == this) gPointerMap = nullptr;
        if (window) {
            if (MainSdlWindow() == window) SetMainSdlWindow(nullptr);
            SDL_DestroyWindow(window);
        }
    }

    void Compose() {
        // The whole output is cleared to black each time, then the panel and then the chrome are
        // drawn, so the chrome is always on top.
        SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
        SDL_RenderSetClipRect(renderer, nullptr);
        SDL_RenderClear(renderer);
        // The panel rectangle is checked to be non-empty because its width and height are divisors
        // below.
        if (panel && !panelRect.IsEmpty()) {
            const TRect v = Layout().ViewRect();
            if (!v.IsEmpty()) {
                SDL_Rect clip{v.Left, v.Top, v.Width(), v.Height()};
                SDL_RenderSetClipRect(renderer, &clip);
                // The game's own zoom first, then the view's scale.
                const int64_t w = int64_t(panelTexW) * scale / 100, h = int64_t(panelTexH) * scale / 100;
                // Example: a 640x480 texture at scale 200, with a 1280x960 view over a 640x480
                // panel rectangle, gives w = 1280 and a destination 2560x1920. The clip then shows
                // its top-left 1280x960.
                SDL_Rect dst{v.Left, v.Top, static_cast<int>(w * v.Width() / panelRect.Width()),
                             static_cast<int>(h * v.Height() / panelRect.Height())};
                SDL_RenderCopy(renderer, panel, nullptr, &dst);
                SDL_RenderSetClipRect(renderer, nullptr);
            }
        }
        if (chrome && chromeVisible) {
            SDL_Rect dst{chromeX, chromeY, chromeW, chromeH};
            SDL_RenderCopy(renderer, chrome, nullptr, &dst);
        }
    }
};

// Only pointer events of gPointerMap's window are mapped; wheel, keys and other windows keep their
// values. It always returns true, so callers return it as "an event was taken".
static bool MapPointer(TPlatformEvent& ev) {
    const bool pointer = ev.Kind == TPlatformEvent::evMouseMove || ev.Kind == TPlatformEvent::evMouseDown ||
                         ev.Kind == TPlatformEvent::evMouseUp;
    if (pointer && gPointerMap && ev.WindowId == SDL_GetWindowID(gPointerMap->window))
        gPointerMap->MapPointer(ev);
    return true;
}

TPlatformWindow::TPlatformWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TPlatformWindow::~TPlatformWindow() = default;

// The only way to build a window. If any step fails, impl goes out of scope and its destructor
// destroys what was already made.
std::unique_ptr<TPlatformWindow> TPlatformWindow::Create(const std::string& sjisCaption, int32_t w,
                                                         int32_t h) {
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return nullptr;
    auto impl = std::make_unique<Impl>();
    std::string title = SjisToUtf8(sjisCaption);
    // Hidden and resizable, at least 1x1; the caption is converted from Shift-JIS to the UTF-8 SDL
    // expects.
    impl->window = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                    std::max(1, w), std::max(1, h), SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (!impl->window) return nullptr;
    impl->renderer = SDL_CreateRenderer(impl->window, -1, 0);
    // An accelerated renderer is tried first, then a software renderer.
    if (!impl->renderer) impl->renderer = SDL_CreateRenderer(impl->window, -1, SDL_RENDERER_SOFTWARE);
    if (!impl->renderer) return nullptr;
    // A later Create replaces both the main window and the pointer map with its own window.
    SetMainSdlWindow(impl->window);
    gPointerMap = impl.get();
    return std::unique_ptr<TPlatformWindow>(new TPlatformWindow(std::move(impl)));
}

uint32_t TPlatformWindow::Id() const {
    return SDL_GetWindowID(impl_->window);
}

void TPlatformWindow::SetCaption(const std::string& sjisCaption) {
    SDL_SetWindowTitle(impl_->window, SjisToUtf8(sjisCaption).c_str());
}

void TPlatformWindow::SetClientSize(int32_t w, int32_t h) {
    // Ignored in full screen, where the window covers the desktop.
    if (!impl_->fullScreen) SDL_SetWindowSize(impl_->window, std::max(1, w), std::max(1, h));
}

void TPlatformWindow::SetRealSize(int32_t w, int32_t h) {
    if (!impl_->fullScreen) SDL_SetWindowSize(impl_->window, std::max(1, w), std::max(1, h));
}

void TPlatformWindow::Maximize() {
    if (!impl_->fullScreen) SDL_MaximizeWindow(impl_->window);
}

bool TPlatformWindow::IsMaximized() const {
    return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_MAXIMIZED) != 0;
}

void TPlatformWindow::SetMinimumSize(int32_t w, int32_t h) {
    SDL_SetWindowMinimumSize(impl_->window, std::max(1, w), std::max(1, h));
}

void TPlatformWindow::SetBand(int32_t rows) {
    // Negative counts become 0; Layout ignores the band in full screen.
    impl_->band = std::max(0, rows);
}

void TPlatformWindow::SetSmoothScaling(bool smooth) {
    impl_->smooth = smooth;
    // Updates an existing texture now; UploadPanel applies the setting to textures it creates
    // later.
    if (impl_->panel)
        SDL_SetTextureScaleMode(impl_->panel, smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
}

void TPlatformWindow::GetClientSize(int32_t& w, int32_t& h) const {
    int iw = 0, ih = 0;
    // The window size in SDL's window units, which Layout uses only when the renderer output size
    // cannot be read.
    SDL_GetWindowSize(impl_->window, &iw, &ih);
    w = iw;
    h = ih;
}

void TPlatformWindow::SetPosition(int32_t x, int32_t y) {
    SDL_SetWindowPosition(impl_->window, x, y);
}

void TPlatformWindow::GetPosition(int32_t& x, int32_t& y) const {
    int ix = 0, iy = 0;
    SDL_GetWindowPosition(impl_->window, &ix, &iy);
    x = ix;
    y = iy;
}

void TPlatformWindow::SetBordered(bool bordered) {
    SDL_SetWindowBordered(impl_->window, bordered ? SDL_TRUE : SDL_FALSE);
}
void TPlatformWindow::Show() {
    SDL_ShowWindow(impl_->window);
}
void TPlatformWindow::Hide() {
    SDL_HideWindow(impl_->window);
}
bool TPlatformWindow::Visible() const {
    return (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_SHOWN) != 0;
}
void TPlatformWindow::Raise() {
    // A minimized window is restored first.
    if (SDL_GetWindowFlags(impl_->window) & SDL_WINDOW_MINIMIZED) SDL_RestoreWindow(impl_->window);
    SDL_RaiseWindow(impl_->window);
}
void TPlatformWindow::Focus() {
    SDL_SetWindowInputFocus(impl_->window);
}

// The mode is ignored: desktop full screen keeps the desktop's resolution. On failure it goes back
// to windowed and records that.
bool TPlatformWindow::EnterFullScreen(const TDisplayMode&) {
    if (SDL_SetWindowFullscreen(impl_->window, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0) {
        SDL_SetWindowFullscreen(impl_->window, 0);
        impl_->fullScreen = false;
        return false;
    }
    impl_->fullScreen = true;
    return true;
}

void TPlatformWindow::LeaveFullScreen() {
    SDL_SetWindowFullscreen(impl_->window, 0);
    impl_->fullScreen = false;
}

bool TPlatformWindow::IsFullScreen() const {
    return impl_->fullScreen;
}

void TPlatformWindow::SetChrome(int32_t x, int32_t y, int32_t w, int32_t h, bool visible) {
    Impl& d = *impl_;
    // The texture is made anew only on a size change or when none exists, and its contents must
    // then be uploaded again. A non-positive size leaves no chrome, so InChrome and Compose both
    // skip it.
    if (w != d.chromeW || h != d.chromeH || !d.chrome) {
        if (d.chrome) SDL_DestroyTexture(d.chrome);
        d.chrome = w > 0 && h > 0 ? SDL_CreateTexture(d.renderer, SDL_PIXELFORMAT_RGB888,
                                                      SDL_TEXTUREACCESS_STREAMING, w, h)
                                  : nullptr;
        d.chromeW = w;
        d.chromeH = h;
    }
    d.chromeX = x;
    d.chromeY = y;
    d.chromeVisible = visible;
}

void TPlatformWindow::UploadChrome(const uint32_t* pixels, int32_t pitchBytes, const TRect& r0) {
    Impl& d = *impl_;
    if (!d.chrome) return;
    // The rectangle is clipped to the chrome. pixels points at the chrome picture's origin.
    TRect r{std::max(0, r0.Left), std::max(0, r0.Top), std::min(d.chromeW, r0.Right),
            std::min(d.chromeH, r0.Bottom)};
    if (r.IsEmpty()) return;
    SDL_Rect sr{r.Left, r.Top, r.Width(), r.Height()};
    // Example: r at (10, 5) with a pitch of 2560 starts 5 x 2560 + 10 x 4 = 12840 bytes in.
    const auto* base =
        reinterpret_cast<const uint8_t*>(pixels) + int64_t(r.Top) * pitchBytes + int64_t(r.Left) * 4;
    SDL_UpdateTexture(d.chrome, &sr, base, pitchBytes);
}

void TPlatformWindow::SetPanel(const TRect& r) {
    impl_->panelRect = r;
}

bool TPlatformWindow::UploadPanel(const void* pixels, int32_t pitchBytes, int32_t depth, int32_t width,
                                  int32_t height, const TRect* rects, int32_t count) {
    Impl& d = *impl_;
    if (width <= 0 || height <= 0) return false;
    // Any change of depth or size replaces the texture. The new values are recorded even if
    // creation fails; panel stays null, so the next call retries and Compose skips the panel.
    if (!d.panel || d.panelDepth != depth || d.panelTexW != width || d.panelTexH != height) {
        if (d.panel) SDL_DestroyTexture(d.panel);
        d.panel =
            SDL_CreateTexture(d.renderer, TextureFormatOf(depth), SDL_TEXTUREACCESS_STREAMING, width, height);
        d.panelDepth = depth;
        d.panelTexW = width;
        d.panelTexH = height;
        if (!d.panel) return false;
        SDL_SetTextureScaleMode(d.panel, d.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
        SDL_Rect all{0, 0, width, height};
        // A new texture receives the whole width x height buffer, and true is returned.
        SDL_UpdateTexture(d.panel, &all, pixels, pitchBytes);
        return true;
    }
    // 4 bytes per pixel for depth 32, 2 bytes for 15, 16 and any other depth.
    const int32_t bpp = depth == 32 ? 4 : 2;
    // Rectangles are clipped to the surface, and empty ones are skipped.
    for (int32_t i = 0; i < count; ++i) {
        TRect r{std::max(0, rects[i].Left), std::max(0, rects[i].Top), std::min(width, rects[i].Right),
                std::min(height, rects[i].Bottom)};
        if (r.IsEmpty()) continue;
        SDL_Rect sr{r.Left, r.Top, r.Width(), r.Height()};
        const auto* base =
            static_cast<const uint8_t*>(pixels) + int64_t(r.Top) * pitchBytes + int64_t(r.Left) * bpp;
        SDL_UpdateTexture(d.panel, &sr, base, pitchBytes);
    }
    // The incremental path returns false.
    return false;
}

void TPlatformWindow::SetPanelScale(int32_t percent) {
    // Zero or negative percents fall back to 100.
    impl_->scale = percent > 0 ? percent : 100;
}

void TPlatformWindow::Render() {
    // The cursor scale follows the current layout before the frame is composed and presented.
    impl_->UpdateCursor();
    impl_->Compose();
    SDL_RenderPresent(impl_->renderer);
}

bool TPlatformWindow::ReadClient(std::vector<uint32_t>& pixels, int32_t& w, int32_t& h) {
    int ow = 0, oh = 0;
    if (SDL_GetRendererOutputSize(impl_->renderer, &ow, &oh) != 0) return false;
    // Composes without presenting and reads the back buffer; RGB888 gives 0x00RRGGBB words with
    // rows of ow x 4 bytes.
    impl_->Compose();
    pixels.assign(size_t(ow) * oh, 0);
    w = ow;
    h = oh;
    return SDL_RenderReadPixels(impl_->renderer, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), ow * 4) == 0;
}

void TPlatformWindow::SetCursorFrames(std::vector<TCursorFrame> frames, std::vector<TCursorStep> steps) {
    // The arrow first, so that no freed cursor stays set.
    if (impl_->cursorShown) SDL_SetCursor(SDL_GetDefaultCursor());
    impl_->FreeCursors();
    // Frames without steps get one step on frame 0.
    if (steps.empty() && !frames.empty()) steps.push_back({0, 0});
    // Any step naming a missing frame drops both lists, which leaves no custom cursor.
    for (const TCursorStep& step : steps)
        if (step.Frame < 0 || static_cast<size_t>(step.Frame) >= frames.size()) {
            frames.clear();
            steps.clear();
            break;
        }
    impl_->cursorFrames = std::move(frames);
    impl_->cursorSteps = std::move(steps);
    impl_->cursorIndex = 0;
    // The animation restarts, and cursors are made at the current panel scale.
    impl_->cursorStart = SDL_GetTicks();
    impl_->MakeCursors(impl_->PanelScale());
    if (impl_->cursorShown) {
        // A cursor that was showing stays shown only if the new set has a current cursor.
        impl_->cursorShown = impl_->CurrentCursor() != nullptr;
        SDL_SetCursor(impl_->cursorShown ? impl_->CurrentCursor() : SDL_GetDefaultCursor());
    }
}

void TPlatformWindow::ShowCursorImage(bool custom) {
    // The custom cursor is shown only when a current cursor exists; when nothing changes, SDL is
    // not called.
    const bool show = custom && impl_->CurrentCursor();
    if (show == impl_->cursorShown) return;
    impl_->cursorShown = show;
    SDL_SetCursor(show ? impl_->CurrentCursor() : SDL_GetDefaultCursor());
}

void TPlatformWindow::GetMouse(int32_t& x, int32_t& y) const {
    int ix = 0, iy = 0;
    SDL_GetMouseState(&ix, &iy);
    // Over the chrome the real pixels are returned unchanged; elsewhere they are mapped to client
    // coordinates, the same rule MapPointer applies.
    if (impl_->InChrome(ix, iy)) {
        x = ix;
        y = iy;
        return;
    }
    impl_->Layout().RealToClient(ix, iy, x, y);
}

void TPlatformWindow::WarpMouse(int32_t x, int32_t y) {
    int32_t rx = x, ry = y;
    // The inverse of GetMouse: client coordinates are mapped to real pixels before warping.
    impl_->Layout().ClientToReal(x, y, rx, ry);
    SDL_WarpMouseInWindow(impl_->window, rx, ry);
}

} // namespace vobe
