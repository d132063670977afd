#pragma once
// The window's system calls: the USER32, GDI32 and KERNEL32 functions the title window uses, as a
// record of function pointers with this program's own types. On Windows the record holds the
// system's functions (window_win32.cpp); elsewhere a substitute over SDL2 (window_sdl.cpp) gives
// the same calls with the behaviour the window relies on; tests fill it with fakes.
//
// The records below have the layout of the system's own on 64-bit hosts (checked where the
// system's headers are seen), so the real calls take them as they are. Wide strings are wchar_t,
// 16 bits on Windows. One thread makes every call; the substitute is not thread-safe.
//
// What the substitute gives, as the window needs it:
// - a class registered twice fails with error 1410; WM_NCCREATE carries the creation parameter;
// - windows have no non-client area of their own: AdjustWindowRect[ExForDpi] leaves the rectangle
//   as it is. The window manager's frame, once it has told SDL (after the window is shown), is
//   part of GetWindowRect and of the rectangles CreateWindowExW, SetWindowPos and
//   Get/SetWindowPlacement take, as on Windows: a rectangle given before then is the client's
//   until the frame is told, and the client is then made smaller to fit it (no frame ever told:
//   the client is the rectangle); GetDpiForWindow is 96;
// - a monitor is one of SDL's displays: rcMonitor its bounds, rcWork its usable bounds;
// - a window whose style has WS_THICKFRAME can be resized and maximised; size changes come as
//   WM_SIZE, and the minimum track size of WM_GETMINMAXINFO (asked once at creation) is the
//   smallest size the window manager lets the player make it;
// - a window of style WS_POPUP placed over the whole of its monitor is SDL's desktop fullscreen
//   (the window manager knows it as fullscreen); any other placement leaves it. The style takes
//   effect with SetWindowPos' SWP_FRAMECHANGED: WS_CAPTION a frame, WS_THICKFRAME resizable;
// - the mouse moving over a window sends WM_SETCURSOR with HTCLIENT; SetCursor(null) hides the
//   mouse cursor over the windows, any other cursor shows SDL's arrow, as the default procedure
//   does for WM_SETCURSOR;
// - key messages carry the virtual key, the scan code (bits 16..23; right Shift 0x36), the
//   extended bit 24, the previous-state bit 30 (auto-repeat and key-up) and bit 31 on key-up;
//   keypad keys give digits with NumLock on, navigation keys (not extended) with it off; Alt held
//   gives the WM_SYS... forms;
// - LoadIconW gives the program's icon (host/icon.hpp) for program_icon, of any instance; a window
//   of a class with that icon shows it (SDL_SetWindowIcon);
// - focus changes give WM_SETFOCUS / WM_KILLFOCUS, the close button WM_CLOSE (the default
//   procedure destroys the window), destruction WM_DESTROY, PostQuitMessage WM_QUIT;
// - WM_PAINT comes when the queue is empty and the window was invalidated; BeginPaint's rcPaint is
//   the union of the rectangles invalidated since the last paint (the whole client area after a
//   size change or an exposure); StretchDIBits copies a 32-bit top-down or bottom-up bitmap onto
//   the window surface with nearest-pixel scaling, PatBlt with BLACKNESS fills a rectangle black,
//   and EndPaint shows the surface;
// - SetTimer timers post WM_TIMER; waitable timers are one-shot, due in negative 100 ns units
//   (relative); MsgWaitForMultipleObjectsEx wakes for a signalled timer, queued input or time-out;
// - SetWindowTextW gives the window's title to SDL as UTF-8.

#include <cstdint>

namespace vesk::portable::win32_window {

struct WindowTag;
using Window = WindowTag*;  // HWND
struct DeviceContextTag;
using DeviceContext = DeviceContextTag*;  // HDC
using Handle = void*;                     // HANDLE (waitable timers)
using Instance = void*;                   // HINSTANCE / HMODULE
using Cursor = void*;                     // HCURSOR
using Icon = void*;                       // HICON
struct MonitorTag;
using Monitor = MonitorTag*;  // HMONITOR

// The window procedure: window, message, wParam, lParam; returns LRESULT.
using Procedure = std::intptr_t (*)(Window, std::uint32_t, std::uintptr_t, std::intptr_t);
using TimerProcedure = void (*)(Window, std::uint32_t, std::uintptr_t, std::uint32_t);

struct Rect {  // RECT
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

struct Point {  // POINT
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct MonitorInfo {  // MONITORINFO, 40 bytes
    std::uint32_t size = sizeof(MonitorInfo);
    Rect monitor{};
    Rect work{};
    std::uint32_t flags = 0;
};

struct MinMaxInfo {  // MINMAXINFO, 40 bytes: WM_GETMINMAXINFO's lParam points at one
    Point reserved{};
    Point max_size{};
    Point max_position{};
    Point min_track_size{};
    Point max_track_size{};
};

// WINDOWPLACEMENT, 44 bytes. The positions are in workspace coordinates: relative to the work
// area of the window's monitor, not to the screen, where a taskbar sits at its top or left.
struct WindowPlacement {
    std::uint32_t length = sizeof(WindowPlacement);
    std::uint32_t flags = 0;
    std::uint32_t show = 0;  // showCmd
    Point min_position{};
    Point max_position{};
    Rect normal{};  // rcNormalPosition
};

struct Message {  // MSG, 48 bytes
    Window window = nullptr;
    std::uint32_t message = 0;
    std::uintptr_t wparam = 0;
    std::intptr_t lparam = 0;
    std::uint32_t time = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
};

struct WindowClass {  // WNDCLASSW, 72 bytes
    std::uint32_t style = 0;
    Procedure procedure = nullptr;
    std::int32_t class_extra = 0;
    std::int32_t window_extra = 0;
    Instance instance = nullptr;
    Icon icon = nullptr;
    Cursor cursor = nullptr;
    void* background = nullptr;
    const wchar_t* menu_name = nullptr;
    const wchar_t* class_name = nullptr;
};

struct CreateStruct {  // CREATESTRUCTW, 80 bytes: WM_NCCREATE's lParam points at one
    void* create_params = nullptr;
    Instance instance = nullptr;
    void* menu = nullptr;
    Window parent = nullptr;
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t y = 0;
    std::int32_t x = 0;
    std::int32_t style = 0;
    const wchar_t* name = nullptr;
    const wchar_t* class_name = nullptr;
    std::uint32_t ex_style = 0;
};

struct PaintStruct {  // PAINTSTRUCT, 72 bytes
    DeviceContext context = nullptr;
    std::int32_t erase = 0;
    Rect paint{};
    std::int32_t restore = 0;
    std::int32_t incremental = 0;
    std::uint8_t reserved[32]{};
};

struct BitmapInfoHeader {  // BITMAPINFOHEADER, 40 bytes
    std::uint32_t size = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;  // negative: rows top-down
    std::uint16_t planes = 0;
    std::uint16_t bit_count = 0;
    std::uint32_t compression = 0;
    std::uint32_t size_image = 0;
    std::int32_t x_pels_per_meter = 0;
    std::int32_t y_pels_per_meter = 0;
    std::uint32_t colors_used = 0;
    std::uint32_t colors_important = 0;
};

struct BitmapInfo {  // BITMAPINFO with one colour entry
    BitmapInfoHeader header{};
    std::uint32_t colors[1]{};
};

// Messages.
inline constexpr std::uint32_t wm_create = 0x0001;
inline constexpr std::uint32_t wm_destroy = 0x0002;
inline constexpr std::uint32_t wm_size = 0x0005;
inline constexpr std::uint32_t wm_setfocus = 0x0007;
inline constexpr std::uint32_t wm_killfocus = 0x0008;
inline constexpr std::uint32_t wm_paint = 0x000F;
inline constexpr std::uint32_t wm_close = 0x0010;
inline constexpr std::uint32_t wm_queryendsession = 0x0011;
inline constexpr std::uint32_t wm_quit = 0x0012;
inline constexpr std::uint32_t wm_erasebkgnd = 0x0014;
inline constexpr std::uint32_t wm_endsession = 0x0016;
inline constexpr std::uint32_t wm_setcursor = 0x0020;
inline constexpr std::uint32_t wm_getminmaxinfo = 0x0024;
inline constexpr std::uint32_t wm_nccreate = 0x0081;
inline constexpr std::uint32_t wm_ncdestroy = 0x0082;
inline constexpr std::uint32_t wm_keydown = 0x0100;
inline constexpr std::uint32_t wm_keyup = 0x0101;
inline constexpr std::uint32_t wm_char = 0x0102;
inline constexpr std::uint32_t wm_syskeydown = 0x0104;
inline constexpr std::uint32_t wm_syskeyup = 0x0105;
inline constexpr std::uint32_t wm_syschar = 0x0106;
inline constexpr std::uint32_t wm_timer = 0x0113;
inline constexpr std::uint32_t wm_mousemove = 0x0200;
inline constexpr std::uint32_t wm_dpichanged = 0x02E0;

// WM_SIZE's wParam; WM_SETCURSOR's hit test (low word of lParam).
inline constexpr std::uintptr_t size_restored = 0;
inline constexpr std::uintptr_t size_minimized = 1;
inline constexpr std::uintptr_t size_maximized = 2;
inline constexpr std::uint32_t htclient = 1;

// Window styles and placement.
inline constexpr std::uint32_t ws_overlappedwindow = 0x00CF0000;
inline constexpr std::uint32_t ws_visible = 0x10000000;
inline constexpr std::uint32_t ws_popup = 0x80000000u;
inline constexpr std::uint32_t ws_caption = 0x00C00000;
inline constexpr std::uint32_t ws_thickframe = 0x00040000;
inline constexpr int gwl_style = -16;
inline constexpr std::int32_t cw_usedefault = static_cast<std::int32_t>(0x80000000u);
inline constexpr int gwlp_userdata = -21;
inline constexpr std::uintptr_t idc_arrow = 32512;  // MAKEINTRESOURCE(32512)
// MAKEINTRESOURCE(1): the program's icon in the executable's resources (host/resources).
inline constexpr std::uintptr_t program_icon = 1;

// SetWindowPos flags.
inline constexpr std::uint32_t swp_nosize = 0x0001;
inline constexpr std::uint32_t swp_nomove = 0x0002;
inline constexpr std::uint32_t swp_nozorder = 0x0004;
inline constexpr std::uint32_t swp_noactivate = 0x0010;
inline constexpr std::uint32_t swp_framechanged = 0x0020;
inline constexpr std::uint32_t swp_noownerzorder = 0x0200;

// ShowWindow commands (also WINDOWPLACEMENT's showCmd) and WINDOWPLACEMENT's flags.
inline constexpr int sw_hide = 0;
inline constexpr int sw_shownormal = 1;
inline constexpr int sw_showminimized = 2;
inline constexpr int sw_showmaximized = 3;
inline constexpr int sw_show = 5;
inline constexpr int sw_minimize = 6;
inline constexpr int sw_restore = 9;
inline constexpr std::uint32_t wpf_restoretomaximized = 0x0002;

// MonitorFromWindow / MonitorFromPoint.
inline constexpr std::uint32_t monitor_defaulttonull = 0;
inline constexpr std::uint32_t monitor_defaulttoprimary = 1;
inline constexpr std::uint32_t monitor_defaulttonearest = 2;

// The screen's logical DPI at 100% scaling.
inline constexpr std::uint32_t default_dpi = 96;

// Errors (GetLastError).
inline constexpr std::uint32_t error_invalid_parameter = 87;
inline constexpr std::uint32_t error_invalid_window_handle = 1400;
inline constexpr std::uint32_t error_class_already_exists = 1410;
inline constexpr std::uint32_t error_cannot_find_class = 1407;
inline constexpr std::uint32_t error_invalid_handle = 6;
inline constexpr std::uint32_t error_resource_name_not_found = 1814;

// Messages and waits.
inline constexpr std::uint32_t pm_remove = 0x0001;
inline constexpr std::uint32_t qs_allinput_touch_pointer = 0x1CFF;
inline constexpr std::uint32_t mwmo_inputavailable = 0x0004;
inline constexpr std::uint32_t infinite = 0xFFFFFFFFu;
inline constexpr std::uint32_t wait_object_0 = 0;
inline constexpr std::uint32_t wait_timeout = 0x102;
inline constexpr std::uint32_t wait_failed = 0xFFFFFFFFu;

// Waitable timers.
inline constexpr std::uint32_t create_waitable_timer_high_resolution = 0x2;
inline constexpr std::uint32_t timer_access = 0x100002;  // SYNCHRONIZE | TIMER_MODIFY_STATE

// Painting.
inline constexpr int coloroncolor = 3;
inline constexpr std::uint32_t bi_rgb = 0;
inline constexpr std::uint32_t dib_rgb_colors = 0;
inline constexpr std::uint32_t srccopy = 0x00CC0020;
inline constexpr std::uint32_t blackness = 0x00000042;

// Virtual keys the window handles itself.
inline constexpr std::uint32_t vk_return = 0x0D;
inline constexpr std::uint32_t vk_menu = 0x12;  // Alt (VK_LMENU 0xA4, VK_RMENU 0xA5 are its sides)
inline constexpr std::uint32_t vk_f11 = 0x7A;

// Key message lParam bits.
inline constexpr std::uint32_t key_extended = 1u << 24;
inline constexpr std::uint32_t key_alt = 1u << 29;
inline constexpr std::uint32_t key_previous = 1u << 30;
inline constexpr std::uint32_t key_transition = 1u << 31;

struct Api {
    // USER32
    std::uint16_t (*RegisterClassW)(const WindowClass* window_class);
    std::int32_t (*AdjustWindowRect)(Rect* rect, std::uint32_t style, std::int32_t menu);
    Window (*CreateWindowExW)(std::uint32_t ex_style, const wchar_t* class_name, const wchar_t* title,
                              std::uint32_t style, std::int32_t x, std::int32_t y, std::int32_t width,
                              std::int32_t height, Window parent, void* menu, Instance instance, void* param);
    Cursor (*LoadCursorW)(Instance instance, const wchar_t* name);
    Icon (*LoadIconW)(Instance instance, const wchar_t* name);
    std::intptr_t (*GetWindowLongPtrW)(Window window, int index);
    std::intptr_t (*SetWindowLongPtrW)(Window window, int index, std::intptr_t value);
    std::intptr_t (*DefWindowProcW)(Window window, std::uint32_t message, std::uintptr_t wparam,
                                    std::intptr_t lparam);
    std::int32_t (*GetMessageW)(Message* message, Window window, std::uint32_t first, std::uint32_t last);
    std::int32_t (*PeekMessageW)(Message* message, Window window, std::uint32_t first, std::uint32_t last,
                                 std::uint32_t remove);
    std::int32_t (*TranslateMessage)(const Message* message);
    std::intptr_t (*DispatchMessageW)(const Message* message);
    std::intptr_t (*SendMessageW)(Window window, std::uint32_t message, std::uintptr_t wparam,
                                  std::intptr_t lparam);
    std::uint32_t (*MsgWaitForMultipleObjectsEx)(std::uint32_t count, const Handle* handles,
                                                 std::uint32_t milliseconds, std::uint32_t wake_mask,
                                                 std::uint32_t flags);
    std::uintptr_t (*SetTimer)(Window window, std::uintptr_t id, std::uint32_t milliseconds,
                               TimerProcedure procedure);
    void (*PostQuitMessage)(int exit_code);
    std::int32_t (*DestroyWindow)(Window window);
    std::int32_t (*InvalidateRect)(Window window, const Rect* rect, std::int32_t erase);
    DeviceContext (*BeginPaint)(Window window, PaintStruct* paint);
    std::int32_t (*EndPaint)(Window window, const PaintStruct* paint);
    std::int32_t (*GetClientRect)(Window window, Rect* rect);
    Window (*GetForegroundWindow)();
    Monitor (*MonitorFromWindow)(Window window, std::uint32_t flags);
    Monitor (*MonitorFromPoint)(Point point, std::uint32_t flags);
    std::int32_t (*GetMonitorInfoW)(Monitor monitor, MonitorInfo* info);
    // GetDpiForWindow and AdjustWindowRectExForDpi exist from Windows 10 1607; before it the
    // record's functions answer 96 and use AdjustWindowRectEx.
    std::uint32_t (*GetDpiForWindow)(Window window);
    std::int32_t (*AdjustWindowRectExForDpi)(Rect* rect, std::uint32_t style, std::int32_t menu,
                                             std::uint32_t ex_style, std::uint32_t dpi);
    std::int32_t (*GetWindowRect)(Window window, Rect* rect);
    std::int32_t (*SetWindowPos)(Window window, Window insert_after, std::int32_t x, std::int32_t y,
                                 std::int32_t width, std::int32_t height, std::uint32_t flags);
    std::int32_t (*GetWindowPlacement)(Window window, WindowPlacement* placement);
    std::int32_t (*SetWindowPlacement)(Window window, const WindowPlacement* placement);
    std::int32_t (*ShowWindow)(Window window, int command);
    Cursor (*SetCursor)(Cursor cursor);
    std::int32_t (*SetWindowTextW)(Window window, const wchar_t* text);
    // GDI32
    int (*SetStretchBltMode)(DeviceContext context, int mode);
    int (*StretchDIBits)(DeviceContext context, int x_dest, int y_dest, int dest_width, int dest_height,
                         int x_src, int y_src, int src_width, int src_height, const void* bits,
                         const BitmapInfo* info, std::uint32_t usage, std::uint32_t rop);
    std::int32_t (*PatBlt)(DeviceContext context, int x, int y, int width, int height, std::uint32_t rop);
    // KERNEL32
    Instance (*GetModuleHandleW)(const wchar_t* name);
    Handle (*CreateWaitableTimerExW)(void* attributes, const wchar_t* name, std::uint32_t flags,
                                     std::uint32_t access);
    std::int32_t (*SetWaitableTimer)(Handle timer, const std::int64_t* due, std::int32_t period,
                                     void* completion, void* argument, std::int32_t resume);
    std::int32_t (*CancelWaitableTimer)(Handle timer);
    std::int32_t (*CloseHandle)(Handle handle);
    std::uint32_t (*GetLastError)();
};

// The host's own functions: the system's on Windows, the SDL2 substitute elsewhere.
Api system_api();

}  // namespace vesk::portable::win32_window
