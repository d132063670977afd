#pragma once
// The window record of the SDL2 substitute for the window's system calls (hosts without Windows),
// shared by its parts and by nothing else:
// - window_sdl.cpp: windows, classes, the message queue, SDL events turned into messages (keys,
//   focus, size, cursor, close), timers and the record of calls (system_api);
// - window_keys_sdl.cpp: which virtual key and scan code an SDL key event is;
// - window_monitors_sdl.cpp: SDL's displays as monitors, the window's rectangle with the window
//   manager's frame, placement, maximising and desktop fullscreen;
// - window_paint_sdl.cpp: painting, through a hardware renderer or scaled onto the window surface.
// One thread uses all of it; only the close flag of a signal handler is touched from elsewhere.

#include <SDL2/SDL.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/win32_window.hpp"
#include "host/window_frame.hpp"

namespace vesk::portable::win32_window {

struct DeviceContextTag {
    WindowTag* window = nullptr;
    int stretch_mode = 1;  // BLACKONWHITE, the system's initial mode
};

// How a window's paints reach the screen. With a renderer, StretchDIBits uploads the bitmap into
// a streaming texture and the renderer scales it; EndPaint presents. Without one, StretchDIBits
// draws into the window surface, scaled only where its source changed, and EndPaint sends the
// display only the part redrawn.
struct Presenter {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int texture_width = 0;
    int texture_height = 0;
    bool drawn = false;  // this paint drew through the renderer

    bool whole = true;  // the next EndPaint updates the whole surface
    SDL_Rect dirty{};   // else the part redrawn since the last update
    SDL_Rect sent{};    // what the last EndPaint updated
    // The surface last drawn on: its address, pixels, width, height and pitch.
    std::int64_t surface_key[5] = {};
    // What the surface shows of the last picture scaled onto it: its geometry (destination,
    // source size, alpha), the part of the surface it covers, the first surface column and row of
    // each source column and row (one more entry ends the last), and its source pixels.
    bool shown_valid = false;
    std::int64_t shown_geometry[7] = {};
    SDL_Rect shown_area{};
    std::vector<int> column_start;
    std::vector<int> row_start;
    std::vector<std::uint32_t> shown;
    int factor = 0;  // surface columns a source column covers, when a whole number
    // Parts of the surface filled black and not drawn over since.
    std::vector<SDL_Rect> black;
};

// The surface is new or the screen lost it: the next paint draws everything again.
inline void forget_surface(Presenter& p) {
    p.shown_valid = false;
    p.black.clear();
}

struct WindowTimer {
    std::uintptr_t id = 0;
    std::int64_t period_ns = 0;
    std::int64_t next_ns = 0;
    TimerProcedure procedure = nullptr;
};

// A window of the substitute. Destroyed windows keep their record (marked dead) so that a stale
// handle is refused rather than reused.
struct WindowTag {
    SDL_Window* sdl = nullptr;
    std::uint32_t sdl_id = 0;
    Procedure procedure = nullptr;
    std::intptr_t user_data = 0;
    bool alive = true;
    bool destroying = false;
    bool invalid = false;
    Rect invalid_rect{};  // the union of what was invalidated, in client coordinates
    bool painting = false;
    std::uint32_t style = 0;  // GWL_STYLE
    // The last rectangle (frame included, on the screen) the window had while neither maximised,
    // minimised nor fullscreen: what GetWindowPlacement reports as its normal position.
    Rect normal{};
    bool normal_known = false;
    // The window manager's frame as last reported (left, top, right, bottom thickness): SDL
    // forgets it in fullscreen and learns it again only some time after the window leaves it.
    Rect frame{};
    // The whole rectangle asked for before the frame was known, which the client is made to fit
    // once it is.
    window_frame::Kept kept;
    DeviceContextTag context;
    Presenter presenter;
    std::vector<WindowTimer> timers;
    std::int32_t icon_size = 0;  // of the icon given to SDL (0: none)
    std::vector<std::uint32_t> icon;
};

}  // namespace vesk::portable::win32_window

namespace vesk::portable::win32_window::sdl {

namespace ww = win32_window;

struct WaitableTimer {
    bool manual_reset = false;
    bool armed = false;
    bool signalled = false;
    std::int64_t due_ns = 0;
    std::int64_t period_ns = 0;
};

struct RegisteredClass {
    std::wstring name;
    ww::WindowClass record;
};

struct Substitute {
    std::vector<RegisteredClass> classes;
    std::vector<std::unique_ptr<ww::WindowTag>> windows;
    std::vector<std::unique_ptr<WaitableTimer>> timers;
    std::deque<ww::Message> queue;
    bool quit_posted = false;
    int quit_code = 0;
    std::uint32_t last_error = 0;
    ww::Window focus = nullptr;
    bool video = false;
    bool headless = false;       // the driver shows nothing (chosen by SDL_VIDEODRIVER)
    std::int64_t pumped_ns = 0;  // when SDL last read the display connection
    std::uint16_t next_atom = 0xC000;
};

// The substitute's one state: every window, class, waitable timer and queued message.
Substitute& state();

// --- window_sdl.cpp ---

// Sets what GetLastError answers.
void fail(std::uint32_t error);
std::int64_t steady_ns();
// A window of the substitute that is not destroyed.
bool live(ww::Window window);
// Queues a message for the window, as PostMessageW does.
void post(ww::Window window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam);
// The whole client area needs painting and the screen all of it again.
void invalidate_whole(ww::WindowTag& window);
// Starts SDL's video on a driver that shows windows (or the one SDL_VIDEODRIVER names).
bool start_video();
// The window was just shown: it is painted whole, its place kept, and it may take the focus.
void became_visible(ww::Window window);

// --- window_keys_sdl.cpp ---

// A key as Windows names it: its virtual key, set-1 scan code and whether it is an extended key;
// vk 0 for a key the substitute does not give.
struct VirtualKey {
    std::uint32_t vk = 0;
    std::uint32_t scan = 0;
    bool extended = false;
};
// The key of an SDL event: its place (scancode), the symbol the layout prints on it, NumLock.
VirtualKey virtual_key(SDL_Scancode code, SDL_Keycode symbol, bool numlock);

// --- window_monitors_sdl.cpp ---

bool fullscreen(const ww::WindowTag& window);
// The window manager's frame around the client area (left, top, right, bottom thickness).
ww::Rect borders(ww::WindowTag& window);
// The frame the window has as far as it is known: none for a window without one (no caption, or
// fullscreen); nothing while the window manager has not told it.
std::optional<ww::Rect> known_frame(ww::WindowTag& window);
// The window's rectangle on the screen, frame included (a rectangle kept until the frame was told
// is taken first).
ww::Rect outer_rect(ww::WindowTag& window);
// Every window that waits for its frame and now has it takes the rectangle kept for it.
void settle_frames();
// Keeps the normal position while the window is in its normal state.
void remember_normal(ww::WindowTag& window);

std::int32_t adjust_window_rect(ww::Rect* rect, std::uint32_t style, std::int32_t menu);
std::int32_t client_rect(ww::Window window, ww::Rect* rect);
std::int32_t window_rect(ww::Window window, ww::Rect* rect);
ww::Monitor monitor_from_window(ww::Window window, std::uint32_t flags);
ww::Monitor monitor_from_point(ww::Point point, std::uint32_t flags);
std::int32_t monitor_info(ww::Monitor monitor, ww::MonitorInfo* info);
std::uint32_t dpi_for_window(ww::Window window);
std::int32_t adjust_for_dpi(ww::Rect* rect, std::uint32_t style, std::int32_t menu, std::uint32_t ex_style,
                            std::uint32_t dpi);
std::int32_t set_window_pos(ww::Window window, ww::Window after, std::int32_t x, std::int32_t y, std::int32_t width,
                            std::int32_t height, std::uint32_t flags);
std::int32_t get_placement(ww::Window window, ww::WindowPlacement* placement);
std::int32_t set_placement(ww::Window window, const ww::WindowPlacement* placement);
std::int32_t show_window(ww::Window window, int command);

// --- window_paint_sdl.cpp ---

// Chooses how a new window's paints reach the screen: a renderer the GPU runs, else the surface.
void start_presenting(ww::Window window);
void drop_renderer(ww::Presenter& p);
std::int32_t invalidate_rect(ww::Window window, const ww::Rect* rect, std::int32_t erase);
ww::DeviceContext begin_paint(ww::Window window, ww::PaintStruct* paint);
std::int32_t end_paint(ww::Window window, const ww::PaintStruct* paint);
int set_stretch_mode(ww::DeviceContext context, int mode);
int stretch_bits(ww::DeviceContext context, int x_dest, int y_dest, int dest_width, int dest_height, int x_src,
                 int y_src, int src_width, int src_height, const void* bits, const ww::BitmapInfo* info,
                 std::uint32_t usage, std::uint32_t rop);
int pat_blt(ww::DeviceContext context, int x, int y, int width, int height, std::uint32_t rop);

}  // namespace vesk::portable::win32_window::sdl
