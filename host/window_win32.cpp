// The window record filled with the system's USER32, GDI32 and KERNEL32 functions. The records
// of win32_window.hpp have the system's layout (checked below), so most adapters only convert
// handle types.

#include <windows.h>

#include <cstddef>

#include "host/win32_window.hpp"

// Older mingw-w64 headers (version 10) lack the flag; the value is the system's.
#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace vesk::portable {

namespace {

namespace ww = win32_window;

// The adapters below cast pointers to these records straight to the system types, so their sizes
// and field offsets must match exactly or the calls would read and write the wrong bytes.
static_assert(sizeof(ww::Rect) == sizeof(RECT));
static_assert(sizeof(ww::Message) == sizeof(MSG));
static_assert(offsetof(ww::Message, window) == offsetof(MSG, hwnd));
static_assert(offsetof(ww::Message, message) == offsetof(MSG, message));
static_assert(offsetof(ww::Message, wparam) == offsetof(MSG, wParam));
static_assert(offsetof(ww::Message, lparam) == offsetof(MSG, lParam));
static_assert(offsetof(ww::Message, time) == offsetof(MSG, time));
// The x field sits where the POINT member begins, so the record's x and y take the POINT's place
// in the system record.
static_assert(offsetof(ww::Message, x) == offsetof(MSG, pt));
static_assert(sizeof(ww::WindowClass) == sizeof(WNDCLASSW));
static_assert(offsetof(ww::WindowClass, procedure) == offsetof(WNDCLASSW, lpfnWndProc));
static_assert(offsetof(ww::WindowClass, instance) == offsetof(WNDCLASSW, hInstance));
static_assert(offsetof(ww::WindowClass, icon) == offsetof(WNDCLASSW, hIcon));
static_assert(offsetof(ww::WindowClass, cursor) == offsetof(WNDCLASSW, hCursor));
static_assert(offsetof(ww::WindowClass, class_name) == offsetof(WNDCLASSW, lpszClassName));
// A handler that reads the creation record through this layout depends on these two offsets being
// correct.
static_assert(sizeof(ww::CreateStruct) == sizeof(CREATESTRUCTW));
static_assert(offsetof(ww::CreateStruct, create_params) == offsetof(CREATESTRUCTW, lpCreateParams));
static_assert(offsetof(ww::CreateStruct, ex_style) == offsetof(CREATESTRUCTW, dwExStyle));
static_assert(sizeof(ww::PaintStruct) == sizeof(PAINTSTRUCT));
static_assert(offsetof(ww::PaintStruct, paint) == offsetof(PAINTSTRUCT, rcPaint));
static_assert(sizeof(ww::BitmapInfoHeader) == sizeof(BITMAPINFOHEADER));
static_assert(sizeof(ww::BitmapInfo) == sizeof(BITMAPINFO));
// The due time passed to set_waitable_timer is a plain 64-bit integer copied into a LARGE_INTEGER,
// which must be the same size.
static_assert(sizeof(std::int64_t) == sizeof(LARGE_INTEGER));
// Message numbers and flags are redefined as our own constants so callers need not include the
// system header; each assert ties one of them to the system value.
static_assert(ww::wm_nccreate == WM_NCCREATE && ww::wm_destroy == WM_DESTROY && ww::wm_timer == WM_TIMER);
static_assert(ww::wm_keydown == WM_KEYDOWN && ww::wm_syskeyup == WM_SYSKEYUP && ww::wm_paint == WM_PAINT);
static_assert(ww::wm_setfocus == WM_SETFOCUS && ww::wm_killfocus == WM_KILLFOCUS && ww::wm_quit == WM_QUIT);
static_assert(ww::wm_close == WM_CLOSE && ww::wm_queryendsession == WM_QUERYENDSESSION &&
              ww::wm_endsession == WM_ENDSESSION);
static_assert(ww::ws_overlappedwindow == WS_OVERLAPPEDWINDOW && ww::ws_visible == WS_VISIBLE);
static_assert(ww::gwlp_userdata == GWLP_USERDATA && ww::pm_remove == PM_REMOVE);
static_assert(ww::mwmo_inputavailable == MWMO_INPUTAVAILABLE && ww::wait_failed == WAIT_FAILED);
static_assert(ww::create_waitable_timer_high_resolution == CREATE_WAITABLE_TIMER_HIGH_RESOLUTION);
// The timer is requested with only the rights to wait on it and to set or cancel it.
static_assert(ww::timer_access == (SYNCHRONIZE | TIMER_MODIFY_STATE));
static_assert(ww::coloroncolor == COLORONCOLOR && ww::srccopy == SRCCOPY && ww::dib_rgb_colors == DIB_RGB_COLORS);
static_assert(ww::error_class_already_exists == ERROR_CLASS_ALREADY_EXISTS);
// monitor_from_point builds a POINT field by field instead of casting, but the size check keeps
// the two layouts interchangeable elsewhere.
static_assert(sizeof(ww::Point) == sizeof(POINT));
// GetMonitorInfoW fills the monitor and work-area rectangles and the flags at these offsets.
static_assert(sizeof(ww::MonitorInfo) == sizeof(MONITORINFO));
static_assert(offsetof(ww::MonitorInfo, monitor) == offsetof(MONITORINFO, rcMonitor));
static_assert(offsetof(ww::MonitorInfo, work) == offsetof(MONITORINFO, rcWork));
static_assert(offsetof(ww::MonitorInfo, flags) == offsetof(MONITORINFO, dwFlags));
static_assert(sizeof(ww::MinMaxInfo) == sizeof(MINMAXINFO));
static_assert(offsetof(ww::MinMaxInfo, min_track_size) == offsetof(MINMAXINFO, ptMinTrackSize));
static_assert(offsetof(ww::MinMaxInfo, max_track_size) == offsetof(MINMAXINFO, ptMaxTrackSize));
// Placement records pass through get_placement and set_placement unchanged, so the show state,
// minimised position and normal rectangle must line up.
static_assert(sizeof(ww::WindowPlacement) == sizeof(WINDOWPLACEMENT));
static_assert(offsetof(ww::WindowPlacement, show) == offsetof(WINDOWPLACEMENT, showCmd));
static_assert(offsetof(ww::WindowPlacement, min_position) == offsetof(WINDOWPLACEMENT, ptMinPosition));
static_assert(offsetof(ww::WindowPlacement, normal) == offsetof(WINDOWPLACEMENT, rcNormalPosition));
static_assert(ww::wm_size == WM_SIZE && ww::wm_erasebkgnd == WM_ERASEBKGND && ww::wm_setcursor == WM_SETCURSOR);
static_assert(ww::wm_getminmaxinfo == WM_GETMINMAXINFO && ww::wm_dpichanged == WM_DPICHANGED);
static_assert(ww::wm_syschar == WM_SYSCHAR && ww::wm_mousemove == WM_MOUSEMOVE);
static_assert(ww::size_restored == SIZE_RESTORED && ww::size_minimized == SIZE_MINIMIZED &&
              ww::size_maximized == SIZE_MAXIMIZED && ww::htclient == HTCLIENT);
static_assert(ww::ws_popup == WS_POPUP && ww::ws_caption == WS_CAPTION && ww::ws_thickframe == WS_THICKFRAME);
static_assert(ww::gwl_style == GWL_STYLE);
static_assert(ww::swp_nosize == SWP_NOSIZE && ww::swp_nomove == SWP_NOMOVE && ww::swp_nozorder == SWP_NOZORDER &&
              ww::swp_noactivate == SWP_NOACTIVATE && ww::swp_framechanged == SWP_FRAMECHANGED &&
              ww::swp_noownerzorder == SWP_NOOWNERZORDER);
static_assert(ww::sw_hide == SW_HIDE && ww::sw_shownormal == SW_SHOWNORMAL &&
              ww::sw_showminimized == SW_SHOWMINIMIZED && ww::sw_showmaximized == SW_SHOWMAXIMIZED &&
              ww::sw_show == SW_SHOW && ww::sw_minimize == SW_MINIMIZE && ww::sw_restore == SW_RESTORE);
static_assert(ww::wpf_restoretomaximized == WPF_RESTORETOMAXIMIZED);
static_assert(ww::monitor_defaulttonull == MONITOR_DEFAULTTONULL &&
              ww::monitor_defaulttoprimary == MONITOR_DEFAULTTOPRIMARY &&
              ww::monitor_defaulttonearest == MONITOR_DEFAULTTONEAREST);
// USER_DEFAULT_SCREEN_DPI is 96, the DPI that dpi_for_window reports when no per-window value is
// available.
static_assert(ww::default_dpi == USER_DEFAULT_SCREEN_DPI && ww::blackness == BLACKNESS);
static_assert(ww::vk_return == VK_RETURN && ww::vk_menu == VK_MENU && ww::vk_f11 == VK_F11);

// Handle conversions only reinterpret the pointer value; the handle is never dereferenced or
// changed.
HWND native(ww::Window window) { return reinterpret_cast<HWND>(window); }
ww::Window ours(HWND window) { return reinterpret_cast<ww::Window>(window); }
HDC native(ww::DeviceContext context) { return reinterpret_cast<HDC>(context); }

// The procedure types differ only in their handle type; x64 has one calling convention. The cast
// goes through the generic function pointer type that the compiler accepts for this.
template <typename To, typename From>
To function_cast(From function) {
    // Going through void (*)() avoids a direct cast between unrelated function pointer types.
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(function));
}

// Returns the class atom, or 0 on failure; last_error then tells an already-registered class apart
// from other errors.
std::uint16_t register_class(const ww::WindowClass* window_class) {
    return ::RegisterClassW(reinterpret_cast<const WNDCLASSW*>(window_class));
}

// The rectangle is changed in place, growing a client-area rectangle into the outer window
// rectangle for the given style.
std::int32_t adjust_window_rect(ww::Rect* rect, std::uint32_t style, std::int32_t menu) {
    return ::AdjustWindowRect(reinterpret_cast<RECT*>(rect), style, menu);
}

ww::Window create_window(std::uint32_t ex_style, const wchar_t* class_name, const wchar_t* title,
                         std::uint32_t style, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t height, ww::Window parent, void* menu, ww::Instance instance, void* param) {
    // A null parent maps to a null HWND, which makes a top-level window.
    return ours(::CreateWindowExW(ex_style, class_name, title, style, x, y, width, height, native(parent),
                                  static_cast<HMENU>(menu), static_cast<HINSTANCE>(instance), param));
}

ww::Cursor load_cursor(ww::Instance instance, const wchar_t* name) {
    return ::LoadCursorW(static_cast<HINSTANCE>(instance), name);
}

ww::Icon load_icon(ww::Instance instance, const wchar_t* name) {
    return ::LoadIconW(static_cast<HINSTANCE>(instance), name);
}

// With gwlp_userdata these two calls store and fetch one pointer-sized value per window, which is
// enough to hold an object pointer.
std::intptr_t get_window_long(ww::Window window, int index) { return ::GetWindowLongPtrW(native(window), index); }

std::intptr_t set_window_long(ww::Window window, int index, std::intptr_t value) {
    return ::SetWindowLongPtrW(native(window), index, value);
}

std::intptr_t default_procedure(ww::Window window, std::uint32_t message, std::uintptr_t wparam,
                                std::intptr_t lparam) {
    return ::DefWindowProcW(native(window), message, wparam, lparam);
}

// GetMessageW returns 0 when it takes a quit message and -1 on error, so callers must not treat
// every nonzero result as a message.
std::int32_t get_message(ww::Message* message, ww::Window window, std::uint32_t first, std::uint32_t last) {
    return ::GetMessageW(reinterpret_cast<MSG*>(message), native(window), first, last);
}

// With pm_remove the message is taken off the queue; without it the message stays queued for a
// later read.
std::int32_t peek_message(ww::Message* message, ww::Window window, std::uint32_t first, std::uint32_t last,
                          std::uint32_t remove) {
    return ::PeekMessageW(reinterpret_cast<MSG*>(message), native(window), first, last, remove);
}

// Turns key messages into character messages such as WM_SYSCHAR, which then reach the procedure
// through a later dispatch.
std::int32_t translate_message(const ww::Message* message) {
    return ::TranslateMessage(reinterpret_cast<const MSG*>(message));
}

std::intptr_t dispatch_message(const ww::Message* message) {
    return ::DispatchMessageW(reinterpret_cast<const MSG*>(message));
}

// Calls the window procedure directly and returns only after it has handled the message.
std::intptr_t send_message(ww::Window window, std::uint32_t message, std::uintptr_t wparam, std::intptr_t lparam) {
    return ::SendMessageW(native(window), message, wparam, lparam);
}

// The handles are passed without a cast, so ww::Handle must already be the system handle type. A
// return of count means input arrived rather than a handle being signalled, and wait_failed means
// the wait itself failed.
std::uint32_t wait_for_messages(std::uint32_t count, const ww::Handle* handles, std::uint32_t milliseconds,
                                std::uint32_t wake_mask, std::uint32_t flags) {
    return ::MsgWaitForMultipleObjectsEx(count, handles, milliseconds, wake_mask, flags);
}

std::uintptr_t set_timer(ww::Window window, std::uintptr_t id, std::uint32_t milliseconds,
                         ww::TimerProcedure procedure) {
    // The timer procedure is converted through function_cast because its declared handle type
    // differs from TIMERPROC's.
    return ::SetTimer(native(window), id, milliseconds, function_cast<TIMERPROC>(procedure));
}

void post_quit(int exit_code) { ::PostQuitMessage(exit_code); }

std::int32_t destroy_window(ww::Window window) { return ::DestroyWindow(native(window)); }

// A null rectangle invalidates the whole client area; erase decides whether a background-erase
// message is sent first.
std::int32_t invalidate_rect(ww::Window window, const ww::Rect* rect, std::int32_t erase) {
    return ::InvalidateRect(native(window), reinterpret_cast<const RECT*>(rect), erase);
}

// Every begin_paint must be matched by end_paint with the same record, or the invalid region is
// not validated and paint messages keep coming.
ww::DeviceContext begin_paint(ww::Window window, ww::PaintStruct* paint) {
    return reinterpret_cast<ww::DeviceContext>(::BeginPaint(native(window), reinterpret_cast<PAINTSTRUCT*>(paint)));
}

std::int32_t end_paint(ww::Window window, const ww::PaintStruct* paint) {
    return ::EndPaint(native(window), reinterpret_cast<const PAINTSTRUCT*>(paint));
}

std::int32_t client_rect(ww::Window window, ww::Rect* rect) {
    return ::GetClientRect(native(window), reinterpret_cast<RECT*>(rect));
}

ww::Window foreground_window() { return ours(::GetForegroundWindow()); }

ww::Monitor monitor_from_window(ww::Window window, std::uint32_t flags) {
    return reinterpret_cast<ww::Monitor>(::MonitorFromWindow(native(window), flags));
}

ww::Monitor monitor_from_point(ww::Point point, std::uint32_t flags) {
    return reinterpret_cast<ww::Monitor>(::MonitorFromPoint(POINT{point.x, point.y}, flags));
}

std::int32_t monitor_info(ww::Monitor monitor, ww::MonitorInfo* info) {
    return ::GetMonitorInfoW(reinterpret_cast<HMONITOR>(monitor), reinterpret_cast<MONITORINFO*>(info));
}

// The per-monitor DPI functions of Windows 10 1607, looked up once; null where the system lacks them.
using DpiForWindow = UINT(WINAPI*)(HWND);
using AdjustForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);

// GetModuleHandleW neither loads the library nor adds a reference; user32 is already loaded
// because this file imports its functions. A missing export gives null.
template <typename Function>
Function user32_function(const char* name) {
    const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    return user32 == nullptr ? nullptr : function_cast<Function>(::GetProcAddress(user32, name));
}

std::uint32_t dpi_for_window(ww::Window window) {
    // The static is initialised once, on the first call, and the lookup result is reused for the
    // rest of the process.
    static const DpiForWindow function = user32_function<DpiForWindow>("GetDpiForWindow");
    if (function == nullptr) return ww::default_dpi;
    const UINT dpi = function(native(window));
    // GetDpiForWindow returns 0 for an invalid window, which is mapped to the default DPI instead
    // of passing a zero on to callers.
    return dpi == 0 ? ww::default_dpi : dpi;
}

std::int32_t adjust_for_dpi(ww::Rect* rect, std::uint32_t style, std::int32_t menu, std::uint32_t ex_style,
                            std::uint32_t dpi) {
    static const AdjustForDpi function = user32_function<AdjustForDpi>("AdjustWindowRectExForDpi");
    // Without the per-DPI function the dpi argument is ignored and the frame size comes from the
    // system-wide metrics.
    if (function == nullptr) return ::AdjustWindowRectEx(reinterpret_cast<RECT*>(rect), style, menu, ex_style);
    return function(reinterpret_cast<RECT*>(rect), style, menu, ex_style, dpi);
}

std::int32_t window_rect(ww::Window window, ww::Rect* rect) {
    return ::GetWindowRect(native(window), reinterpret_cast<RECT*>(rect));
}

std::int32_t set_window_pos(ww::Window window, ww::Window insert_after, std::int32_t x, std::int32_t y,
                            std::int32_t width, std::int32_t height, std::uint32_t flags) {
    return ::SetWindowPos(native(window), native(insert_after), x, y, width, height, flags);
}

// The system expects the record's length field to be set before either placement call.
std::int32_t get_placement(ww::Window window, ww::WindowPlacement* placement) {
    return ::GetWindowPlacement(native(window), reinterpret_cast<WINDOWPLACEMENT*>(placement));
}

std::int32_t set_placement(ww::Window window, const ww::WindowPlacement* placement) {
    return ::SetWindowPlacement(native(window), reinterpret_cast<const WINDOWPLACEMENT*>(placement));
}

// ShowWindow returns whether the window was visible before the call, not whether the call
// succeeded.
std::int32_t show_window(ww::Window window, int command) { return ::ShowWindow(native(window), command); }

// Returns the cursor that was set before, not a status.
ww::Cursor set_cursor(ww::Cursor cursor) { return ::SetCursor(static_cast<HCURSOR>(cursor)); }

std::int32_t set_window_text(ww::Window window, const wchar_t* text) { return ::SetWindowTextW(native(window), text); }

int set_stretch_mode(ww::DeviceContext context, int mode) { return ::SetStretchBltMode(native(context), mode); }

// Returns the number of scan lines copied, or 0 on failure.
int stretch_bits(ww::DeviceContext context, int x_dest, int y_dest, int dest_width, int dest_height, int x_src,
                 int y_src, int src_width, int src_height, const void* bits, const ww::BitmapInfo* info,
                 std::uint32_t usage, std::uint32_t rop) {
    return ::StretchDIBits(native(context), x_dest, y_dest, dest_width, dest_height, x_src, y_src, src_width,
                           src_height, bits, reinterpret_cast<const BITMAPINFO*>(info), usage, rop);
}

// With blackness as the raster operation this fills the rectangle with black, independent of the
// selected brush.
int pat_blt(ww::DeviceContext context, int x, int y, int width, int height, std::uint32_t rop) {
    return ::PatBlt(native(context), x, y, width, height, rop);
}

// A null name gives the handle of the executable itself.
ww::Instance module_handle(const wchar_t* name) { return ::GetModuleHandleW(name); }

ww::Handle create_timer(void* attributes, const wchar_t* name, std::uint32_t flags, std::uint32_t access) {
    return ::CreateWaitableTimerExW(static_cast<LPSECURITY_ATTRIBUTES>(attributes), name, flags, access);
}

// The due time is copied because the system takes a LARGE_INTEGER; a negative value means a
// relative delay in 100-nanosecond units, and period is in milliseconds, where 0 fires once.
std::int32_t set_waitable_timer(ww::Handle timer, const std::int64_t* due, std::int32_t period, void* completion,
                                void* argument, std::int32_t resume) {
    LARGE_INTEGER when{};
    when.QuadPart = *due;
    return ::SetWaitableTimer(timer, &when, period, function_cast<PTIMERAPCROUTINE>(completion), argument, resume);
}

std::int32_t cancel_timer(ww::Handle timer) { return ::CancelWaitableTimer(timer); }

std::int32_t close_handle(ww::Handle handle) { return ::CloseHandle(handle); }

// Must be read right after the failing call, before another system call overwrites it.
std::uint32_t last_error() { return ::GetLastError(); }

}  // namespace

// The initializer is positional, so the order of these functions must follow the member order of
// Api exactly; a swapped pair of same-typed functions would still compile.
win32_window::Api win32_window::system_api() {
    return win32_window::Api{register_class,   adjust_window_rect, create_window,     load_cursor,
                             load_icon,        get_window_long,  set_window_long,    default_procedure, get_message,
                             peek_message,     translate_message,  dispatch_message,  send_message,
                             wait_for_messages, set_timer,         post_quit,         destroy_window,
                             invalidate_rect,  begin_paint,        end_paint,         client_rect,
                             foreground_window, monitor_from_window, monitor_from_point, monitor_info,
                             dpi_for_window,   adjust_for_dpi,     window_rect,       set_window_pos,
                             get_placement,    set_placement,      show_window,       set_cursor,
                             set_window_text,  set_stretch_mode, stretch_bits,      pat_blt,           module_handle,
                             create_timer,     set_waitable_timer, cancel_timer,      close_handle,
                             last_error};
}

}  // namespace vesk::portable
