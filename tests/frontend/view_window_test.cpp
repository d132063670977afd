// The window's frame pump and window procedure on a fake window record: message flow, timers,
// keys, joystick, painting, failures and what a close saves.

#include "frontend/view_window.hpp"

#include "frontend/view_window_wait.hpp"
#include "save/configuration.hpp"
#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/main_runner.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace ww = vesk::portable::win32_window;

namespace {

// The window's refresh period as a signed count, so that deadlines before now can be written as
// now_ns() minus multiples of it.
constexpr std::int64_t P = vp::host_window::refresh_period_ns;

// One fake system: a single window, a scripted wait and message queue, and a log of calls.
struct Fake {
    // Set by RegisterClassW from the class; call() sends every message straight to it.
    ww::Procedure procedure = nullptr;
    // The window's user-data slot; fake_dispatch reads it as the WindowContext pointer, and zero
    // means no context is attached.
    std::intptr_t user_data = 0;
    // True from CreateWindowExW until DestroyWindow; dispatch and SendMessageW return 0 without
    // calling the procedure while it is false.
    bool alive = false;
    // A second RegisterClassW while this is set fails with error_class_already_exists in
    // last_error.
    bool registered = false;
    // GetForegroundWindow returns the window only while this is true; tests clear it to put the
    // window in the background.
    bool foreground = true;
    // False makes CreateWaitableTimerExW return null.
    bool timer_created_ok = true;
    std::deque<bool> arm_results;        // SetWaitableTimer results, then true
    std::deque<std::uint32_t> waits;     // MsgWaitForMultipleObjectsEx results, then input (1)
    std::deque<ww::Message> queue;       // for PeekMessageW and GetMessageW
    bool quit = false;
    // SetTimer returns this value; 0 makes it fail.
    std::uintptr_t set_timer_result = 1;
    std::int32_t get_message_failure = 0;  // GetMessageW returns -1 after this many calls (0: never)
    // What GetLastError returns, set by the failing RegisterClassW.
    std::uint32_t last_error = 0;
    ww::Icon class_icon = nullptr;  // the icon of the registered class
    // Runs before a message is dispatched, with the context of the window.
    std::function<void(vp::WindowContext&, const ww::Message&)> before_dispatch;

    // The due time passed to each SetWaitableTimer call, in call order.
    std::vector<std::int64_t> due_times;
    // A text log of the calls that matter to the tests, such as "SetTimer 1 4" or "wait".
    std::vector<std::string> calls;
    int invalidations = 0;
    int peeks = 0;
    int wait_calls = 0;
    int get_messages = 0;
    int destroys = 0;
    // Recorded at the first DestroyWindow: whether the user-data slot was already zero by then.
    bool user_data_cleared_before_destroy = false;
    int stretch_calls = 0;
    ww::BitmapInfoHeader stretch_header{};
    // The last StretchDIBits destination x, y, width, height, then source x, y, width, height.
    int stretch_args[8]{};
    int stretch_mode = 0;
    const void* stretch_bits = nullptr;
    std::vector<std::uint32_t> stretched;  // the pixels of the last StretchDIBits
    std::wstring title;                    // the last SetWindowTextW

    // Monitors, the window's rectangles and styles.
    std::vector<ww::MonitorInfo> monitors{ww::MonitorInfo{40, {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1}};
    // Reported by GetDpiForWindow and used to scale the frame in fake_adjust_for_dpi.
    std::uint32_t dpi = 96;
    // Set by CreateWindowExW and by SetWindowPos unless it carries swp_nomove; MonitorFromWindow
    // uses its centre.
    ww::Rect window_rect{};
    // What GetClientRect and BeginPaint report; creation and resizing derive it from the window
    // size minus the frame.
    ww::Rect client{0, 0, 1280, 800};
    // How much larger the frame turns out than AdjustWindowRect said, once the window is shown.
    std::int32_t late_frame = 0;
    bool shown = false;
    // The window's style bits, read and written through the gwl_style slot and ShowWindow.
    std::intptr_t style = 0;
    ww::WindowPlacement placement{};  // what GetWindowPlacement reports
    // Each PatBlt rectangle in call order: the black bars painted around the picture.
    std::vector<ww::Rect> pats;
    std::vector<std::optional<ww::Rect>> invalidated;  // empty optional: the whole client
    // The current cursor; SetCursor swaps it and returns the previous one.
    ww::Cursor cursor = nullptr;
};

// The fake_api lambdas capture nothing, so all of them reach the shared state through this global;
// each fixture resets it with Fake{}.
Fake fake;
// The one window handle every fake call takes and returns; it is only compared, never
// dereferenced.
const auto window = reinterpret_cast<ww::Window>(std::uintptr_t{0x1000});
// These objects only lend their addresses as distinct handles: the timer, the cursor and the icon.
int timer_object = 0;
int cursor_object = 0;
int icon_object = 0;

// Sends a message straight to the registered procedure, bypassing the queue, as SendMessage would;
// RegisterClassW must have run first.
std::intptr_t call(std::uint32_t message, std::uintptr_t wparam = 0, std::intptr_t lparam = 0) {
    return fake.procedure(window, message, wparam, lparam);
}

// A second destroy returns 0 and does nothing, so destroys counts real destructions. WM_DESTROY is
// still delivered after alive is cleared.
std::int32_t fake_destroy(ww::Window) {
    if (!fake.alive) return 0;
    ++fake.destroys;
    fake.calls.push_back("DestroyWindow");
    fake.user_data_cleared_before_destroy = fake.user_data == 0;
    fake.alive = false;
    call(ww::wm_destroy);
    return 1;
}

// WM_NCCREATE returns 1 so that creation goes on, and WM_CLOSE destroys the window, as the system
// default does.
std::intptr_t fake_default(ww::Window, std::uint32_t message, std::uintptr_t, std::intptr_t) {
    if (message == ww::wm_nccreate) return 1;
    if (message == ww::wm_close) fake_destroy(window);
    return 0;
}

// The before_dispatch hook runs only once a context is attached, and a dead window swallows the
// message.
std::intptr_t fake_dispatch(const ww::Message* m) {
    if (fake.before_dispatch && fake.user_data != 0) {
        fake.before_dispatch(*reinterpret_cast<vp::WindowContext*>(fake.user_data), *m);
    }
    return fake.alive ? call(m->message, m->wparam, m->lparam) : 0;
}

// Queued messages come first; only when the queue is empty does a pending PostQuitMessage become
// one WM_QUIT, after which the flag is cleared.
bool take(ww::Message* m) {
    if (!fake.queue.empty()) {
        *m = fake.queue.front();
        fake.queue.pop_front();
        return true;
    }
    if (fake.quit) {
        *m = ww::Message{};
        m->message = ww::wm_quit;
        fake.quit = false;
        return true;
    }
    return false;
}

// Formats a rectangle as "left,top WxH", e.g. {100,60,1396,899} becomes "100,60 1296x839".
std::string rect_text(const ww::Rect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + " " + std::to_string(r.right - r.left) + "x" +
           std::to_string(r.bottom - r.top);
}

// Monitor handles are 0x3000 plus the index into fake.monitors; GetMonitorInfoW subtracts the base
// again.
ww::Monitor monitor_handle(std::size_t index) { return reinterpret_cast<ww::Monitor>(std::uintptr_t{0x3000 + index}); }

// Right and bottom edges are excluded, so a point on a monitor's right edge belongs to the next
// monitor.
bool contains_point(const ww::Rect& r, ww::Point p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// Popup styles get no frame; others get 8, 31, 8 and 8 pixels scaled by dpi/96. At 144 DPI that is
// 12, 46, 12, 12, so a 1920x1200 client needs a 1944x1258 window.
std::int32_t fake_adjust_for_dpi(ww::Rect* r, std::uint32_t style, std::int32_t, std::uint32_t, std::uint32_t dpi) {
    if ((style & ww::ws_popup) != 0) return 1;
    const auto scaled = [dpi](std::int32_t v) { return static_cast<std::int32_t>(v * dpi / 96); };
    r->left -= scaled(8);
    r->top -= scaled(31);
    r->right += scaled(8);
    r->bottom += scaled(8);
    return 1;
}

// Builds an Api whose entries act on the global fake, logging calls and following the scripted
// results.
ww::Api fake_api() {
    ww::Api api{};
    // Keeps the class's procedure and icon, so the tests can drive the procedure and check which
    // icon was loaded.
    api.RegisterClassW = [](const ww::WindowClass* c) -> std::uint16_t {
        fake.calls.push_back("RegisterClassW");
        if (fake.registered) {
            fake.last_error = ww::error_class_already_exists;
            return 0;
        }
        fake.registered = true;
        fake.procedure = c->procedure;
        fake.class_icon = c->icon;
        return 0xC001;
    };
    // The frame at 96 DPI: 1280x800 becomes 1296x839.
    api.AdjustWindowRect = [](ww::Rect* r, std::uint32_t, std::int32_t) -> std::int32_t {
        r->left -= 8;
        r->top -= 31;
        r->right += 8;
        r->bottom += 8;
        return 1;
    };
    // Logs the size and position, derives the client as the size minus 16x39, and sends
    // WM_NCCREATE with the creation parameter before returning, so the procedure can attach its
    // context.
    api.CreateWindowExW = [](std::uint32_t, const wchar_t*, const wchar_t*, std::uint32_t style, std::int32_t x,
                             std::int32_t y, std::int32_t width, std::int32_t height, ww::Window, void*, ww::Instance,
                             void* param) -> ww::Window {
        fake.calls.push_back("CreateWindowExW " + std::to_string(width) + "x" + std::to_string(height));
        fake.calls.push_back("at " + (x == ww::cw_usedefault ? std::string("default") : std::to_string(x) + "," +
                                                                                              std::to_string(y)));
        fake.window_rect = ww::Rect{x, y, x + width, y + height};
        fake.client = ww::Rect{0, 0, width - 16, height - 39};
        fake.style = static_cast<std::intptr_t>(style);
        fake.shown = (style & ww::ws_visible) != 0;
        fake.alive = true;
        ww::CreateStruct create;
        create.create_params = param;
        call(ww::wm_nccreate, 0, reinterpret_cast<std::intptr_t>(&create));
        return window;
    };
    api.LoadCursorW = [](ww::Instance, const wchar_t*) -> ww::Cursor { return &cursor_object; };
    // Only the program's own module holds its icon.
    api.LoadIconW = [](ww::Instance instance, const wchar_t* name) -> ww::Icon {
        const bool ours = instance == &cursor_object && reinterpret_cast<std::uintptr_t>(name) == ww::program_icon;
        return ours ? &icon_object : nullptr;
    };
    // Only the style and user-data slots exist; any other index reads the user-data slot.
    api.GetWindowLongPtrW = [](ww::Window, int index) { return index == ww::gwl_style ? fake.style : fake.user_data; };
    api.SetWindowLongPtrW = [](ww::Window, int index, std::intptr_t v) {
        // Any index other than gwl_style writes the user-data slot, and only style changes are
        // logged.
        std::intptr_t& field = index == ww::gwl_style ? fake.style : fake.user_data;
        if (index == ww::gwl_style) fake.calls.push_back("style " + std::to_string(static_cast<std::uint32_t>(v)));
        const std::intptr_t old = field;
        field = v;
        return old;
    };
    api.DefWindowProcW = fake_default;
    // After get_message_failure calls it returns -1. It returns 0 for WM_QUIT, and when the queue
    // is empty it hands out a timer message instead of blocking.
    api.GetMessageW = [](ww::Message* m, ww::Window, std::uint32_t, std::uint32_t) -> std::int32_t {
        ++fake.get_messages;
        if (fake.get_message_failure != 0 && fake.get_messages >= fake.get_message_failure) return -1;
        if (take(m)) return m->message == ww::wm_quit ? 0 : 1;
        *m = ww::Message{window, ww::wm_timer, 1, 0, 0, 0, 0};  // the 4 ms timer
        return 1;
    };
    // Counts every peek, including the last one that finds nothing or the quit.
    api.PeekMessageW = [](ww::Message* m, ww::Window, std::uint32_t, std::uint32_t, std::uint32_t) -> std::int32_t {
        ++fake.peeks;
        return take(m) ? 1 : 0;
    };
    api.TranslateMessage = [](const ww::Message*) -> std::int32_t { return 0; };
    api.DispatchMessageW = fake_dispatch;
    api.SendMessageW = [](ww::Window, std::uint32_t m, std::uintptr_t w, std::intptr_t l) -> std::intptr_t {
        return fake.alive ? call(m, w, l) : 0;
    };
    // Returns the scripted wait results in order, and 1 once they run out.
    api.MsgWaitForMultipleObjectsEx = [](std::uint32_t, const ww::Handle*, std::uint32_t, std::uint32_t,
                                         std::uint32_t) -> std::uint32_t {
        ++fake.wait_calls;
        fake.calls.push_back("wait");
        if (fake.waits.empty()) return 1;
        const std::uint32_t r = fake.waits.front();
        fake.waits.pop_front();
        return r;
    };
    api.SetTimer = [](ww::Window, std::uintptr_t id, std::uint32_t ms, ww::TimerProcedure) -> std::uintptr_t {
        fake.calls.push_back("SetTimer " + std::to_string(id) + " " + std::to_string(ms));
        return fake.set_timer_result;
    };
    // Only sets the flag; take() turns it into WM_QUIT at the next retrieval.
    api.PostQuitMessage = [](int) { fake.quit = true; };
    api.DestroyWindow = fake_destroy;
    // Repaints must never ask to erase; a null rectangle is recorded as an empty optional meaning
    // the whole client.
    api.InvalidateRect = [](ww::Window, const ww::Rect* r, std::int32_t erase) -> std::int32_t {
        EXPECT_EQ(erase, 0);
        ++fake.invalidations;
        fake.invalidated.push_back(r == nullptr ? std::nullopt : std::optional<ww::Rect>(*r));
        return 1;
    };
    // Reports the whole client as the area to paint; one test replaces this to paint only part of
    // it.
    api.BeginPaint = [](ww::Window, ww::PaintStruct* ps) -> ww::DeviceContext {
        ps->context = reinterpret_cast<ww::DeviceContext>(std::uintptr_t{0x2000});
        ps->paint = fake.client;
        return ps->context;
    };
    api.EndPaint = [](ww::Window, const ww::PaintStruct*) -> std::int32_t { return 1; };
    api.GetClientRect = [](ww::Window, ww::Rect* r) -> std::int32_t {
        *r = fake.client;
        return 1;
    };
    api.GetForegroundWindow = []() -> ww::Window { return fake.foreground ? window : nullptr; };
    // Picks the monitor holding the window's centre, else the first, so the handle can still fail
    // in GetMonitorInfoW when no monitors exist.
    api.MonitorFromWindow = [](ww::Window, std::uint32_t) -> ww::Monitor {
        const ww::Rect& w = fake.window_rect;
        const ww::Point centre{(w.left + w.right) / 2, (w.top + w.bottom) / 2};
        for (std::size_t i = 0; i < fake.monitors.size(); ++i) {
            if (contains_point(fake.monitors[i].monitor, centre)) return monitor_handle(i);
        }
        return monitor_handle(0);
    };
    // Returns null only when the caller asks for monitor_defaulttonull; otherwise it returns the
    // first monitor.
    api.MonitorFromPoint = [](ww::Point p, std::uint32_t flags) -> ww::Monitor {
        for (std::size_t i = 0; i < fake.monitors.size(); ++i) {
            if (contains_point(fake.monitors[i].monitor, p)) return monitor_handle(i);
        }
        return flags == ww::monitor_defaulttonull ? nullptr : monitor_handle(0);
    };
    // The caller must fill the size field first; an index past the list fails, which is how "no
    // monitor answers" is made.
    api.GetMonitorInfoW = [](ww::Monitor m, ww::MonitorInfo* info) -> std::int32_t {
        EXPECT_EQ(info->size, 40u);
        const auto i = reinterpret_cast<std::uintptr_t>(m) - 0x3000;
        if (i >= fake.monitors.size()) return 0;
        *info = fake.monitors[i];
        return 1;
    };
    api.GetDpiForWindow = [](ww::Window) { return fake.dpi; };
    api.AdjustWindowRectExForDpi = fake_adjust_for_dpi;
    // Once the window is shown, its top reaches late_frame pixels higher, as a frame bigger than
    // the one first reported.
    api.GetWindowRect = [](ww::Window, ww::Rect* r) -> std::int32_t {
        *r = fake.window_rect;
        if (fake.shown) r->top -= fake.late_frame;
        return 1;
    };
    // Logs the call, moves the window unless swp_nomove is set, and on a resize of a framed window
    // derives the client from the frame at the current DPI.
    api.SetWindowPos = [](ww::Window, ww::Window, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h,
                          std::uint32_t flags) -> std::int32_t {
        fake.calls.push_back("SetWindowPos " + std::to_string(x) + "," + std::to_string(y) + " " +
                             std::to_string(w) + "x" + std::to_string(h) + " flags " + std::to_string(flags));
        if ((flags & ww::swp_nomove) == 0) fake.window_rect = ww::Rect{x, y, x + w, y + h};
        // A framed window's client is what its frame at the window's DPI leaves.
        if ((flags & ww::swp_nosize) == 0 && (fake.style & ww::ws_popup) == 0) {
            ww::Rect frame{0, 0, 0, 0};
            fake_adjust_for_dpi(&frame, ww::ws_overlappedwindow, 0, 0, fake.dpi);
            fake.client = ww::Rect{0, 0, w - (frame.right - frame.left), h - (frame.bottom - frame.top)};
        }
        return 1;
    };
    // The caller must fill the length field first; the scripted placement is returned.
    api.GetWindowPlacement = [](ww::Window, ww::WindowPlacement* p) -> std::int32_t {
        EXPECT_EQ(p->length, 44u);
        *p = fake.placement;
        return 1;
    };
    api.SetWindowPlacement = [](ww::Window, const ww::WindowPlacement* p) -> std::int32_t {
        fake.calls.push_back("SetWindowPlacement " + std::to_string(p->show) + " " + rect_text(p->normal));
        return 1;
    };
    // Keeps the visible style bit in step with the show command and returns whether the window was
    // shown before.
    api.ShowWindow = [](ww::Window, int command) -> std::int32_t {
        fake.calls.push_back("ShowWindow " + std::to_string(command));
        const bool was = fake.shown;
        fake.shown = command != ww::sw_hide;
        fake.style = fake.shown ? (fake.style | ww::ws_visible) : (fake.style & ~std::intptr_t{ww::ws_visible});
        return was ? 1 : 0;
    };
    api.SetCursor = [](ww::Cursor c) -> ww::Cursor {
        fake.calls.push_back(c == nullptr ? "SetCursor none" : "SetCursor arrow");
        return std::exchange(fake.cursor, c);
    };
    api.SetWindowTextW = [](ww::Window, const wchar_t* text) -> std::int32_t {
        fake.title = text;
        fake.calls.push_back("SetWindowTextW " + std::string(fake.title.begin(), fake.title.end()));
        return 1;
    };
    // Only black fills are expected; each one is kept as a rectangle.
    api.PatBlt = [](ww::DeviceContext, int x, int y, int w, int h, std::uint32_t rop) -> int {
        EXPECT_EQ(rop, ww::blackness);
        fake.pats.push_back(ww::Rect{x, y, x + w, y + h});
        return 1;
    };
    api.SetStretchBltMode = [](ww::DeviceContext, int mode) {
        fake.stretch_mode = mode;
        return 1;
    };
    // Copies the source pixels: width times the negated height, since the header's negative height
    // means a top-down bitmap. E.g. 640 x 400 gives 256000 pixels.
    api.StretchDIBits = [](ww::DeviceContext, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs,
                           const void* bits, const ww::BitmapInfo* info, std::uint32_t usage, std::uint32_t rop) {
        ++fake.stretch_calls;
        fake.stretch_header = info->header;
        const int args[8] = {xd, yd, wd, hd, xs, ys, ws, hs};
        std::copy(std::begin(args), std::end(args), fake.stretch_args);
        fake.stretch_bits = bits;
        const auto* pixels = static_cast<const std::uint32_t*>(bits);
        fake.stretched.assign(pixels, pixels + std::size_t(info->header.width) * -info->header.height);
        EXPECT_EQ(usage, ww::dib_rgb_colors);
        EXPECT_EQ(rop, ww::srccopy);
        return hs;
    };
    // The returned handle is the one LoadIconW accepts as the program's own module.
    api.GetModuleHandleW = [](const wchar_t*) -> ww::Instance { return &cursor_object; };
    // The flags and access values are checked as given; a null return makes the run use the 4 ms
    // timer.
    api.CreateWaitableTimerExW = [](void*, const wchar_t*, std::uint32_t flags, std::uint32_t access) -> ww::Handle {
        fake.calls.push_back("CreateWaitableTimerExW");
        EXPECT_EQ(flags, 2u);
        EXPECT_EQ(access, 0x100002u);
        return fake.timer_created_ok ? &timer_object : nullptr;
    };
    // Only one-shot timers (period 0) are expected; each arming takes the next scripted result,
    // then succeeds.
    api.SetWaitableTimer = [](ww::Handle, const std::int64_t* due, std::int32_t period, void*, void*,
                              std::int32_t) -> std::int32_t {
        EXPECT_EQ(period, 0);
        fake.due_times.push_back(*due);
        if (fake.arm_results.empty()) return 1;
        const bool ok = fake.arm_results.front();
        fake.arm_results.pop_front();
        return ok ? 1 : 0;
    };
    api.CancelWaitableTimer = [](ww::Handle) -> std::int32_t {
        fake.calls.push_back("CancelWaitableTimer");
        return 1;
    };
    api.CloseHandle = [](ww::Handle) -> std::int32_t {
        fake.calls.push_back("CloseHandle");
        return 1;
    };
    api.GetLastError = []() { return fake.last_error; };
    return api;
}

// A queued message for the fake window with the given id and parameters, and zero time and point.
ww::Message message(std::uint32_t id, std::uintptr_t wparam = 0, std::intptr_t lparam = 0) {
    return ww::Message{window, id, wparam, lparam, 0, 0, 0};
}

bool contains(const std::vector<std::string>& calls, const std::string& call_name) {
    return std::find(calls.begin(), calls.end(), call_name) != calls.end();
}

// A joystick whose readings the test sets.
struct FakeStick final : vp::host_joystick::Device {
    // Read through a pointer, so a test can change the reading between ticks.
    vp::host_joystick::Reading* reading;
    explicit FakeStick(vp::host_joystick::Reading* r) : reading(r) {}
    vp::host_joystick::Reading read() override { return *reading; }
};

struct FailingAudio final : vp::audio::Device {
    std::uint64_t queued_frames() const override { return 0; }
    std::uint32_t push(const vp::pmd::StereoSample*, std::uint64_t) override { return 0; }
};

// A window run on the fake system over the synthetic game, without the start-up scene.
struct WindowRun {
    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_maine_assets(dir.path(), false);
    vp::host_joystick::Reading stick{};
    // The platform gets the fake Api, a joystick factory over stick, and an audio factory that
    // yields no device.
    vp::WindowPlatform platform{fake_api(), [this] { return std::make_unique<FakeStick>(&stick); },
                                [] { return std::unique_ptr<vp::audio::Device>(); }};

    // The fake is reset after the members are built; fake_api only installs lambdas, so building
    // them first is harmless.
    WindowRun() {
        // A completed configuration: no first-run setup, the title menu at once.
        vt::write_bytes(configuration(), {1, 3, 2, 2, 1, 1, 0, 0, 0, 10});
        fake = Fake{};
        // Both variables are cleared so that a setting left by an earlier test cannot change this
        // run.
        unsetenv("VESK_LEGACY_WINDOW_TIMER");
        unsetenv("VESK_UI_TEST_SCENE");
    }
    void show() {
        const auto& t = vt::title_references();
        // Runs the whole window, pump included, until the run ends or throws.
        vp::show_window(platform, t.op1, t.sft1, t.sft2, t.car, t.slb1, t.sl, assets);
    }
    std::filesystem::path configuration() const { return dir.path() / "PAVO.CFG"; }
};

// A context driven message by message, its window made through the fake.
struct Procedure {
    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_maine_assets(dir.path(), false);
    // A game's run (start_game) outlives the front end that plays its state.
    std::unique_ptr<vt::MainRun> run;
    vp::host_joystick::Reading stick{};
    ww::Api api = fake_api();
    // The Api scope is entered before the context is built and stays for the fixture's life.
    std::optional<vp::WindowApiScope> scope;
    std::unique_ptr<vp::WindowContext> context;
    std::vector<vp::menu::Input> inputs;
    bool quit_on_input = false;

    explicit Procedure(bool traced = false) {
        // A traced fixture writes its trace into the temporary directory.
        if (traced) assets.window_trace = (dir.path() / "trace").string();
        fake = Fake{};
        scope.emplace(api);
        const auto& t = vt::title_references();
        context = std::make_unique<vp::WindowContext>(api, t.op1, t.sft1, t.sft2, t.car, t.slb1, t.sl, assets,
                                                      std::make_unique<FakeStick>(&stick));
        // Gives the context the cursor that leaving fullscreen restores.
        context->arrow = &cursor_object;
        // Records each menu input and answers with quit_on_input, which the procedure takes as a
        // request to quit.
        context->menu_input = [this](vp::FrontEnd&, vp::menu::Input input) {
            inputs.push_back(input);
            return quit_on_input;
        };
        ww::WindowClass c;
        c.procedure = vp::title_window_proc;
        api.RegisterClassW(&c);
        // A 1280x800 client area inside the fake's frame.
        api.CreateWindowExW(0, nullptr, nullptr, ww::ws_overlappedwindow | ww::ws_visible, 0, 0, 1296, 839, nullptr,
                            nullptr, nullptr, context.get());
    }
    vp::host_window::Keys keys() const { return context->keyboard.keys(); }
    // Whether one host key is down in the keyboard's current key table.
    bool held(vp::host_window::HostKey key) const { return keys()[static_cast<std::size_t>(key)]; }
};

// A repeat count of 1 and the scan code from bit 16. Repeats and releases set key_previous, and
// releases also set key_transition. E.g. key_lparam(0x1C, false, true) sets the previous-state bit
// only.
std::intptr_t key_lparam(std::uint32_t scan, bool extended, bool repeat = false, bool up = false) {
    std::uint32_t l = 1 | (scan << 16);
    if (extended) l |= ww::key_extended;
    if (repeat || up) l |= ww::key_previous;
    if (up) l |= ww::key_transition;
    return static_cast<std::intptr_t>(l);
}

}  // namespace

TEST(WindowPump, OnlyTheExactValueOneSelectsTheLegacyTimer) {
    EXPECT_TRUE(vp::legacy_window_timer("1"));
    // Leading or trailing spaces, other digits, an empty value and no variable all keep the
    // waitable timer.
    for (const char* value : {"0", "11", " 1", "", "1 "}) EXPECT_FALSE(vp::legacy_window_timer(value)) << value;
    EXPECT_FALSE(vp::legacy_window_timer(nullptr));
}

TEST(WindowPump, DueTimesAreRoundedUpToWholeHundredNanoseconds) {
    // Due times are negative, relative and in 100 ns units; a deadline already past still waits
    // the shortest step, -1.
    EXPECT_EQ(vp::window_due_time(1000, 5000), -1);  // past
    EXPECT_EQ(vp::window_due_time(1000, 1000), -1);
    EXPECT_EQ(vp::window_due_time(1001, 1000), -1);  // 1 ns ahead
    EXPECT_EQ(vp::window_due_time(1100, 1000), -1);
    // 101 ns ahead rounds up to 2 units, so waiting never ends before the deadline.
    EXPECT_EQ(vp::window_due_time(1101, 1000), -2);  // 101 ns ahead
    // A whole period ahead gives -(P + 99) / 100.
    EXPECT_EQ(vp::window_due_time(P, 0), -177233);
}

TEST(WindowPump, TheWaitableTimerIsArmedForEachDeadlineAndTheRunEndsOnClose) {
    WindowRun run;
    // Two timer wakes, then an input wake that reads the queued close.
    fake.waits = {0, 0, 1};
    fake.queue = {message(ww::wm_close)};
    run.show();
    EXPECT_TRUE(contains(fake.calls, "CreateWindowExW 1296x839"));  // the client area widened by the frame
    EXPECT_EQ(fake.class_icon, &icon_object);
    EXPECT_TRUE(contains(fake.calls, "CreateWaitableTimerExW"));
    ASSERT_EQ(fake.due_times.size(), 3u);  // at the start and after each of the two ticks
    for (const std::int64_t due : fake.due_times) {
        EXPECT_LT(due, 0);
        // No arming asks for more than one period of waiting.
        EXPECT_GE(due, -(P + 99) / 100);
    }
    EXPECT_FALSE(contains(fake.calls, "SetTimer 1 4"));
    // The timer is cancelled and closed at the end, after the window is gone.
    ASSERT_GE(fake.calls.size(), 2u);
    // The timer is cancelled, then closed, as the last two logged calls.
    EXPECT_EQ(fake.calls[fake.calls.size() - 2], "CancelWaitableTimer");
    EXPECT_EQ(fake.calls.back(), "CloseHandle");
    EXPECT_EQ(fake.destroys, 1);
}

TEST(WindowPump, TheLegacyVariableSelectsTheFourMillisecondTimer) {
    WindowRun run;
    // Set only around show() so that other tests keep the waitable timer.
    setenv("VESK_LEGACY_WINDOW_TIMER", "1", 1);
    fake.queue = {message(ww::wm_timer, 1), message(ww::wm_close)};
    run.show();
    unsetenv("VESK_LEGACY_WINDOW_TIMER");
    EXPECT_FALSE(contains(fake.calls, "CreateWaitableTimerExW"));
    EXPECT_TRUE(contains(fake.calls, "SetTimer 1 4"));
    // The 4 ms pump waits in GetMessageW and never calls MsgWaitForMultipleObjectsEx.
    EXPECT_EQ(fake.wait_calls, 0);
}

TEST(WindowPump, FailingToMakeOrArmTheTimerFallsBackToTheLegacyPump) {
    {
        WindowRun run;
        fake.timer_created_ok = false;
        fake.queue = {message(ww::wm_close)};
        run.show();
        EXPECT_TRUE(contains(fake.calls, "SetTimer 1 4"));
        // No timer was created, so there is nothing to close.
        EXPECT_FALSE(contains(fake.calls, "CloseHandle"));
    }
    {
        WindowRun run;
        // The first arming fails before any wait.
        fake.arm_results = {false};
        fake.queue = {message(ww::wm_close)};
        run.show();
        EXPECT_TRUE(contains(fake.calls, "SetTimer 1 4"));
        EXPECT_EQ(fake.wait_calls, 0);
        EXPECT_TRUE(contains(fake.calls, "CloseHandle"));  // a created timer is closed at the end
    }
    {
        // Re-arming fails during the run: the 4 ms timer takes over.
        WindowRun run;
        // The first arming succeeds, and the re-arming after the first wake fails.
        fake.arm_results = {true, false};
        fake.waits = {0};
        fake.queue = {message(ww::wm_close)};
        run.show();
        // Exactly one wait on the waitable timer ran before the switch.
        EXPECT_EQ(fake.wait_calls, 1);
        EXPECT_TRUE(contains(fake.calls, "SetTimer 1 4"));
    }
}

TEST(WindowPump, TimerAndMessageFailuresEndTheRunWithTheWindowDestroyed) {
    struct Case {
        std::function<void()> script;
        const char* message;
    };
    // Each case scripts one failure and names the error that must end show().
    const Case cases[] = {
        {[] { fake.waits = {ww::wait_failed}; }, "Win32 frame wait failed"},
        {[] {
             setenv("VESK_LEGACY_WINDOW_TIMER", "1", 1);
             fake.get_message_failure = 1;
         },
         "Win32 message retrieval failed"},
        {[] {
             setenv("VESK_LEGACY_WINDOW_TIMER", "1", 1);
             // The legacy pump cannot start its 4 ms timer.
             fake.set_timer_result = 0;
         },
         "cannot create MAIN frame timer"},
        {[] {
             // The fallback after a failed re-arming cannot start its 4 ms timer either.
             fake.arm_results = {true, false};
             fake.waits = {0};
             fake.set_timer_result = 0;
         },
         "cannot restore MAIN frame timer"},
    };
    for (const Case& c : cases) {
        WindowRun run;
        c.script();
        vt::expect_throw_message<std::runtime_error>([&] { run.show(); }, c.message);
        // Cleared after every case, since two of the scripts set it.
        unsetenv("VESK_LEGACY_WINDOW_TIMER");
        EXPECT_EQ(fake.destroys, 1) << c.message;
        // The context is detached from the window before it is destroyed.
        EXPECT_TRUE(fake.user_data_cleared_before_destroy) << c.message;
        // A failed run may leave no configuration file, but never an empty one.
        EXPECT_FALSE(std::filesystem::exists(run.configuration()) &&
                     std::filesystem::file_size(run.configuration()) == 0);
    }
}

// The window's class and the window itself: a class already registered is taken as it is, any
// other refusal ends the run before a window exists, as does a window that cannot be made.
TEST(WindowPump, AClassOrWindowTheSystemRefusesEndsTheRun) {
    struct Case {
        std::function<void(ww::Api&)> script;
        const char* message;  // empty: the run goes on and ends on the close
    };
    const Case cases[] = {
        {[](ww::Api&) {
             // The class already exists with the same procedure, as it would after an earlier
             // window.
             fake.registered = true;  // by an earlier window of this process
             fake.procedure = vp::title_window_proc;
         },
         ""},
        {[](ww::Api& api) {
             api.RegisterClassW = [](const ww::WindowClass*) -> std::uint16_t {
                 fake.last_error = 5;  // access denied
                 return 0;
             };
         },
         "cannot register Win32 title class"},
        {[](ww::Api& api) {
             api.CreateWindowExW = [](std::uint32_t, const wchar_t*, const wchar_t*, std::uint32_t, std::int32_t,
                                      std::int32_t, std::int32_t, std::int32_t, ww::Window, void*, ww::Instance,
                                      void*) -> ww::Window { return nullptr; };
         },
         "cannot create Win32 title window"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        WindowRun run;
        c.script(run.platform.api);
        // An empty message marks the case that must run normally and end on the close.
        if (*c.message == '\0') {
            fake.queue = {message(ww::wm_close)};
            run.show();
            EXPECT_EQ(fake.destroys, 1);
            continue;
        }
        vt::expect_throw_message<std::runtime_error>([&] { run.show(); }, c.message);
        // A failure this early leaves no window to destroy and no pump to wait in.
        EXPECT_EQ(fake.destroys, 0);
        EXPECT_FALSE(contains(fake.calls, "wait"));
    }
}

// The audio output has one owner: a front end without its game data, or one that has an output
// already, refuses another.
TEST(WindowPump, TheAudioOutputHasOneApplicationOwner) {
    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_maine_assets(dir.path(), false);
    const auto none = [] { return std::unique_ptr<vp::audio::Device>(); };
    auto without_data = vt::front_end(nullptr);
    // A front end made without game data refuses an output.
    vt::expect_throw_message<std::runtime_error>([&] { without_data->enable_audio_output(none); },
                                                 "audio output requires one application owner");
    auto front = vt::front_end(&assets);
    front->enable_audio_output(none);
    ASSERT_NE(front->audio_output, nullptr);
    // A second call on a front end that already has an output is refused with the same message.
    vt::expect_throw_message<std::runtime_error>([&] { front->enable_audio_output(none); },
                                                 "audio output requires one application owner");
}

TEST(WindowPump, AWakeTakesAtMostSixtyFourMessages) {
    WindowRun run;
    // 0x0200 messages reach the procedure with no effect the test checks; they only fill the
    // queue.
    for (int i = 0; i < 100; ++i) fake.queue.push_back(message(0x0200));  // mouse moves
    fake.queue.push_back(message(ww::wm_close));
    // Two input wakes, each draining at most 64 messages.
    fake.waits = {1, 1};
    run.show();
    // 64 on the first wake, the remaining 36 and the close on the second, then WM_QUIT.
    EXPECT_EQ(fake.wait_calls, 2);
    // 64 peeks on the first wake; on the second, 37 messages plus one peek that takes the quit
    // posted by the close: 64 + 38.
    EXPECT_EQ(fake.peeks, 64 + 38);
}

TEST(WindowPump, ClosingDuringTheTitleSavesAFullRecordAndDuringMainNothing) {
    {
        WindowRun run;
        // Bytes 6 to 8 are nonzero here, so a close that writes the full record shows up as zeros
        // there.
        vt::write_bytes(run.configuration(), {1, 3, 2, 2, 1, 1, 9, 9, 9, 10});  // 6..8 kept by updates only
        fake.queue = {message(ww::wm_close)};
        run.show();
        const auto bytes = vt::read_bytes(run.configuration());
        ASSERT_EQ(bytes.size(), vp::configuration::record_size);
        // The close during the title rewrote the record with bytes 6 to 8 cleared.
        EXPECT_EQ(bytes[6] | bytes[7] | bytes[8], 0);  // the full form
    }
    {
        WindowRun run;
        // The game started meanwhile; the record as it was then stays.
        std::vector<std::uint8_t> before;
        // 0x0400 is only a hook for before_dispatch; the procedure's answer to it is not checked.
        fake.queue = {message(0x0400), message(ww::wm_close)};
        fake.before_dispatch = [&](vp::WindowContext& c, const ww::Message& m) {
            if (m.message != 0x0400) return;
            c.front_end.application.start_normal(vp::application::Playchar{0}, vp::application::ShotType{0});
            // The record is read right when the game starts, so any later save would show as a
            // difference.
            before = vt::read_bytes(run.configuration());
        };
        run.show();
        const auto after = vt::read_bytes(run.configuration());
        ASSERT_FALSE(before.empty());
        EXPECT_EQ(after, before);
    }
}

TEST(WindowPump, AMenuQuitDestroysTheWindowAndIsNotClosedASecondTime) {
    WindowRun run;
    int quits = 0;
    // The queued Escape gives the menu a cancel, which the replaced menu_input answers with a
    // close.
    fake.queue = {message(0x0400), message(ww::wm_keydown, 0x1B, key_lparam(0x01, false))};
    fake.before_dispatch = [&](vp::WindowContext& c, const ww::Message& m) {
        if (m.message != 0x0400) return;
        c.menu_input = [&](vp::FrontEnd& front, vp::menu::Input input) {
            // The replacement closes the window itself and asks to quit as well; the run must not
            // close a second time.
            EXPECT_EQ(input, vp::menu::Input::cancel);
            ++quits;
            front.close_window();  // what the title menu's quit does
            return true;
        };
    };
    run.show();  // a second close_window would fail: OP is left already
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(fake.destroys, 1);
    // The close saved a full record once.
    EXPECT_EQ(vt::read_bytes(run.configuration()).size(), vp::configuration::record_size);
}

// The end of the session: the query is answered yes; the end itself saves what a close saves,
// before the message returns, once, and ends the run. A session end that was called off changes
// nothing.
TEST(WindowPump, TheSessionsEndSavesOnceBeforeTheMessageReturns) {
    // A record with bytes 6 to 8 set, so the full form written at a save shows as zeros.
    const std::vector<std::uint8_t> partial{1, 3, 2, 2, 1, 1, 9, 9, 9, 10};
    {
        WindowRun run;
        vt::write_bytes(run.configuration(), partial);
        std::intptr_t answer = 0;
        std::vector<std::uint8_t> when_it_returned;
        fake.queue = {message(0x0400)};
        fake.before_dispatch = [&](vp::WindowContext&, const ww::Message& m) {
            if (m.message != 0x0400) return;
            // The query must be answered with 1 so that the session may end.
            answer = call(ww::wm_queryendsession);
            // A close already under way: its WM_CLOSE waits in the queue behind the session's end.
            fake.queue.push_back(message(ww::wm_close));
            // The end with wparam 1 saves before it returns; the record is read at once to prove
            // this.
            call(ww::wm_endsession, 1);
            when_it_returned = vt::read_bytes(run.configuration());
        };
        run.show();  // a second save would fail: OP is left already
        EXPECT_EQ(answer, 1);
        ASSERT_EQ(when_it_returned.size(), vp::configuration::record_size);
        EXPECT_EQ(when_it_returned[6] | when_it_returned[7] | when_it_returned[8], 0);  // the full form
        EXPECT_EQ(fake.destroys, 1);
        for (const auto& entry : std::filesystem::directory_iterator(run.dir.path())) {
            const std::string name = entry.path().filename().string();
            // Only the configuration and the score file remain; the save leaves no other file in
            // the directory.
            EXPECT_TRUE(name == "PAVO.CFG" || name == "ZEPHRA.SCR") << name;  // no temporary file left
        }
    }
    {
        WindowRun run;
        vt::write_bytes(run.configuration(), partial);
        // An end with wparam 0 is called off; the close after it does the saving.
        fake.queue = {message(ww::wm_endsession, 0), message(ww::wm_close)};
        fake.before_dispatch = [&](vp::WindowContext&, const ww::Message& m) {
            if (m.message != ww::wm_close) return;
            // Up to the close, the record is still the partial one and no window was destroyed.
            EXPECT_EQ(vt::read_bytes(run.configuration()), partial);
            EXPECT_EQ(fake.destroys, 0);
        };
        run.show();
        EXPECT_EQ(fake.destroys, 1);
        EXPECT_EQ(vt::read_bytes(run.configuration())[6], 0);  // saved by the close at the end
    }
    {
        // In the game the session's end saves nothing, as a close there does.
        WindowRun run;
        std::vector<std::uint8_t> before;
        fake.queue = {message(0x0400), message(ww::wm_endsession, 1)};
        fake.before_dispatch = [&](vp::WindowContext& c, const ww::Message& m) {
            if (m.message != 0x0400) return;
            // A game started on the hook message, as at the close case above.
            c.front_end.application.start_normal(vp::application::Playchar{0}, vp::application::ShotType{0});
            before = vt::read_bytes(run.configuration());
        };
        run.show();
        ASSERT_FALSE(before.empty());
        // The session end during the game left the record as it was when the game started.
        EXPECT_EQ(vt::read_bytes(run.configuration()), before);
        EXPECT_EQ(fake.destroys, 1);
    }
}

// Console events reach the window through the platform's closer: the first posts the close,
// which the game's thread takes as the close button's; the closer learns the run's end.
TEST(WindowPump, AConsoleEventClosesTheWindowAsItsCloseButtonDoes) {
    WindowRun run;
    vt::write_bytes(run.configuration(), {1, 3, 2, 2, 1, 1, 9, 9, 9, 10});
    std::vector<ww::Window> posted;
    // The callback stands for posting a close: it records the window and queues WM_CLOSE.
    vp::console_close::Closer closer([&](ww::Window w) {
        posted.push_back(w);
        fake.queue.push_back(message(ww::wm_close));
    });
    run.platform.console = &closer;
    // With no window shown yet, the closer does not handle the event.
    EXPECT_FALSE(closer.handle(vp::console_close::ctrl_c_event));  // no window yet
    fake.queue = {message(0x0400)};
    fake.before_dispatch = [&](vp::WindowContext&, const ww::Message& m) {
        if (m.message != 0x0400) return;
        EXPECT_TRUE(closer.handle(vp::console_close::ctrl_c_event));
        // A second console event is also handled, but posts nothing more.
        EXPECT_TRUE(closer.handle(vp::console_close::ctrl_break_event));
    };
    run.show();
    // Exactly one close was posted, to the fake window.
    EXPECT_EQ(posted, std::vector<ww::Window>{window});
    EXPECT_EQ(fake.destroys, 1);
    EXPECT_EQ(vt::read_bytes(run.configuration())[6], 0);  // the full form
    // The run is over: a console close now returns at once instead of waiting for it.
    EXPECT_TRUE(closer.handle(vp::console_close::ctrl_close_event));
    EXPECT_EQ(posted.size(), 1u);
}

TEST(WindowPump, AFailureInsideTheProcedureIsRethrownAfterThePump) {
    WindowRun run;
    fake.queue = {message(0x0400), message(ww::wm_keydown, 0x26, key_lparam(0x48, true)),
                  message(ww::wm_close)};
    fake.before_dispatch = [](vp::WindowContext& c, const ww::Message& m) {
        if (m.message != 0x0400) return;
        // From the hook on, every menu input throws; the queued up arrow is the first to reach it.
        c.menu_input = [](vp::FrontEnd&, vp::menu::Input) -> bool { throw std::domain_error("menu broke"); };
    };
    vt::expect_throw_message<std::domain_error>([&] { run.show(); }, "menu broke");
    // The window was destroyed with its context detached, and the timer handle was still closed.
    EXPECT_EQ(fake.destroys, 1);
    EXPECT_TRUE(fake.user_data_cleared_before_destroy);
    EXPECT_EQ(fake.queue.size(), 1u);  // the close was never taken
    EXPECT_TRUE(contains(fake.calls, "CloseHandle"));
}

TEST(WindowPump, AnAudioDeviceThatFailsIsReportedOnceAndTheWindowRunsOn) {
    WindowRun run;
    run.assets.muted = false;
    // The audio factory throws on each attempt; the message below must still appear once.
    run.platform.audio = []() -> std::unique_ptr<vp::audio::Device> { throw std::runtime_error("no device"); };
    fake.queue = {message(0x0400), message(ww::wm_timer, 1), message(ww::wm_timer, 1), message(ww::wm_close)};
    fake.before_dispatch = [](vp::WindowContext& c, const ww::Message& m) {
        // Each timer tick sees its deadline one period late, so a refresh runs on each of the two
        // ticks.
        if (m.message == ww::wm_timer) c.schedule.deadline = vp::host_window::now_ns() - P;
    };
    setenv("VESK_LEGACY_WINDOW_TIMER", "1", 1);
    testing::internal::CaptureStderr();
    run.show();
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("VESK_LEGACY_WINDOW_TIMER");
    // Only one line reaches stderr, and the run goes on to the close.
    EXPECT_EQ(err, "Audio output disabled: no device\n");
}

TEST(WindowPump, UiInspectionNeedsAMutedTracedWindowAndAKnownScene) {
    WindowRun run;
    // The scene name is known, but the run's assets neither carry a trace nor are shown to be
    // muted, so the check fails.
    setenv("VESK_UI_TEST_SCENE", "ending", 1);
    vt::expect_throw_message<std::runtime_error>([&] { run.show(); },
                                                 "UI inspection requires a muted traced window");
    // The check runs before the window class is registered.
    EXPECT_FALSE(contains(fake.calls, "RegisterClassW"));  // before the window opens
    unsetenv("VESK_UI_TEST_SCENE");
}

TEST(WindowPump, UiInspectionSeedsTheNameEntryOrTheEndingAsAStillScreen) {
    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_maine_assets(dir.path(), false);
    // The seeded scenes need a traced front end.
    assets.window_trace = (dir / "trace").string();
    {
        auto front = vt::front_end(&assets);
        front->ensure_op_sound();  // as the window's first steps enter the title's sound
        // A front end that has only entered the title's sound is refused for registration.
        vt::expect_throw_message<std::runtime_error>([&] { front->seed_ui_window("registration"); },
                                                     "registration fixture requires fresh OP");
        // Enabling registration first lets the same call seed the name entry.
        front->enable_registration();
        front->seed_ui_window("registration");
        ASSERT_NE(front->registration, nullptr);
        EXPECT_EQ(front->screen, 3u);
        EXPECT_EQ(front->application.options, (vp::menu::Options{1, 3, 2, 2, 1, 1}));
    }
    {
        auto front = vt::front_end(&assets);
        front->ensure_op_sound();
        front->seed_ui_window("ending");
        ASSERT_NE(front->ending, nullptr);
        // The seeding ran until the ending reached phase 1, on screen 3, with no startup scene
        // left.
        EXPECT_EQ(front->ending->phase, 1);
        EXPECT_EQ(front->screen, 3u);
        EXPECT_EQ(front->startup, nullptr);
    }
    {
        // A clock whose counts rise at half speed: the MAIN fade's 273 counts need more than the
        // 300 refreshes the seeding grants.
        auto front = vt::front_end(&assets);
        front->ensure_op_sound();
        // Half the usual count step, per the comment above.
        front->clock.count_increment = 32768;
        vt::expect_throw_message<std::runtime_error>([&] { front->seed_ui_window("ending"); },
                                                     "UI fixture did not enter Ending");
        ASSERT_NE(front->ending, nullptr);
        // The ending exists but never left phase 0.
        EXPECT_EQ(front->ending->phase, 0);
    }
    auto front = vt::front_end(&assets);
    vt::expect_throw_message<std::runtime_error>([&] { front->seed_ui_window("menu"); },
                                                 "unknown UI inspection scene");
    EXPECT_NE(front->score_store, nullptr);  // the earlier steps took effect
}

TEST(WindowProcedure, ATickTenPeriodsLateRunsFourRefreshesAndRestartsTheCadence) {
    Procedure p;
    vp::WindowContext& c = *p.context;
    // Ten periods behind at the tick.
    c.schedule.deadline = vp::host_window::now_ns() - 10 * P;
    const std::int64_t before = vp::host_window::now_ns();
    call(ww::wm_timer, 1);
    const std::int64_t after = vp::host_window::now_ns();
    // The tick runs and admits 4 refreshes, not the 10 owed.
    EXPECT_EQ(c.schedule.completed, 4u);
    EXPECT_EQ(c.schedule.admitted, 4u);
    // Instead of catching up, the next deadline is one period after the tick's own time.
    EXPECT_GE(c.schedule.deadline, before + P);
    EXPECT_LE(c.schedule.deadline, after + P);
}

TEST(WindowProcedure, AnEarlyTickRunsNothingAndInvalidatesOnlyOnABlinkChange) {
    Procedure p;
    vp::WindowContext& c = *p.context;
    // One second ahead: the tick is early.
    c.schedule.deadline = vp::host_window::now_ns() + 1'000'000'000;
    const std::int64_t deadline = c.schedule.deadline;
    call(ww::wm_timer, 1);
    EXPECT_EQ(c.schedule.completed, 0u);
    // An early tick moves the deadline neither way.
    EXPECT_EQ(c.schedule.deadline, deadline);
    // The title is still: no blink phase change within one call.
    const int invalidations = fake.invalidations;
    call(ww::wm_timer, 1);
    EXPECT_EQ(fake.invalidations, invalidations);
}

TEST(WindowProcedure, WithSlowdownTwoEachRefreshMovesTheDeadlineByTwoPeriods) {
    Procedure p;
    vp::WindowContext& c = *p.context;
    auto run = vt::MainRun::new_game({});
    // A full bullet pool far from the player, without turbo: every other game frame runs slowed.
    run->state->turbo = 0;
    for (vp::bullet::Entity& b : run->state->bullets.entities) {
        b.state = 1;
        b.speed_phase = 2;
        b.motion.current = {16 * 40, 16 * 40};
    }
    c.front_end.sprites = std::make_unique<vp::MainSprites>(p.assets);
    c.front_end.game = std::move(run->state);
    c.front_end.screen = 2;
    bool slowed = false;
    for (int tick = 0; tick < 4; ++tick) {
        // One nanosecond behind, so exactly one refresh is due on each tick.
        const std::int64_t start = vp::host_window::now_ns() - 1;
        c.schedule.deadline = start;
        call(ww::wm_timer, 1);
        // The deadline moves by the slowdown the refresh leaves.
        const std::uint16_t slowdown = c.front_end.slowdown();
        slowed = slowed || slowdown == 2;
        // One period is 17'723'227 ns; at slowdown 2 the deadline moves twice that, 35'446'454 ns.
        EXPECT_EQ(c.schedule.deadline, start + (slowdown == 2 ? 35'446'454 : 17'723'227));
    }
    EXPECT_TRUE(slowed);
    EXPECT_GE(fake.invalidations, 1);  // live MAIN is animated
    // The game is released before the fixture is destroyed.
    c.front_end.game.reset();
}

TEST(WindowProcedure, KeyMessagesReachTheKeyboardByTheKeyTable) {
    using K = vp::host_window::HostKey;
    struct Row {
        std::uint32_t vk;
        std::uint32_t scan;
        bool extended;
        std::optional<K> key;
    };
    // Each row gives a virtual key, a scan code and the extended flag, with the host key it must
    // hold or none. Navigation keys without the extended flag map to keypad keys, with it to
    // nothing. Arrow keys with it map to the arrows.
    const Row rows[] = {
        {0x26, 0x48, true, K::up},          {0x26, 0x48, false, K::keypad8},   {0x28, 0x50, true, K::down},
        {0x28, 0x50, false, K::keypad2},    {0x25, 0x4B, true, K::left},       {0x25, 0x4B, false, K::keypad4},
        {0x27, 0x4D, true, K::right},       {0x27, 0x4D, false, K::keypad6},   {0x5A, 0x2C, false, K::z},
        {0x0D, 0x1C, false, K::enter},      {0x0D, 0x1C, true, K::keypad_enter}, {0x58, 0x2D, false, K::x},
        {0x1B, 0x01, false, K::escape},     {0x51, 0x10, false, K::q},         {0x10, 0x2A, false, K::left_shift},
        {0x10, 0x36, false, K::right_shift}, {0xA0, 0x2A, false, K::left_shift}, {0xA1, 0x36, true, K::right_shift},
        {0x24, 0x47, false, K::keypad7},    {0x24, 0x47, true, std::nullopt},  {0x21, 0x49, false, K::keypad9},
        {0x21, 0x49, true, std::nullopt},   {0x23, 0x4F, false, K::keypad1},   {0x23, 0x4F, true, std::nullopt},
        {0x22, 0x51, false, K::keypad3},    {0x22, 0x51, true, std::nullopt},  {0x20, 0x39, false, K::space},
        {0x67, 0x47, false, K::keypad7},    {0x69, 0x49, false, K::keypad9},   {0x61, 0x4F, false, K::keypad1},
        {0x63, 0x51, false, K::keypad3},    {0x68, 0x48, false, K::keypad8},   {0x62, 0x50, false, K::keypad2},
        {0x64, 0x4B, false, K::keypad4},    {0x66, 0x4D, false, K::keypad6},   {0x41, 0x1E, false, std::nullopt},
    };
    Procedure p;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.vk);
        // Both plain and system key presses reach the keyboard.
        for (const std::uint32_t down : {ww::wm_keydown, ww::wm_syskeydown}) {
            call(down, row.vk, key_lparam(row.scan, row.extended));
            int held = 0;
            for (bool k : p.keys()) held += k ? 1 : 0;
            if (row.key) {
                EXPECT_TRUE(p.held(*row.key));
                // A mapped press holds exactly one key.
                EXPECT_EQ(held, 1);
            } else {
                EXPECT_EQ(held, 0);
            }
            // The matching release message is the press id plus one; after it no key is held.
            call(down + 1, row.vk, key_lparam(row.scan, row.extended, false, true));
            for (bool k : p.keys()) EXPECT_FALSE(k);
        }
    }
}

TEST(WindowProcedure, OnlyFirstPressesGiveMenuInputs) {
    Procedure p;
    using I = vp::menu::Input;
    // The first press of Enter gives a confirm.
    call(ww::wm_keydown, 0x0D, key_lparam(0x1C, false));
    // Holding Enter: the auto-repeats reach the keyboard but give no further confirm.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(call(ww::wm_keydown, 0x0D, key_lparam(0x1C, false, true)), 0);
    EXPECT_TRUE(p.held(vp::host_window::HostKey::enter));
    call(ww::wm_keyup, 0x0D, key_lparam(0x1C, false, false, true));
    call(ww::wm_keydown, 0x26, key_lparam(0x48, true));     // up arrow
    // VK_UP with a non-extended scan code is keypad 8 without NumLock, and still gives up.
    call(ww::wm_keydown, 0x26, key_lparam(0x48, false));    // keypad 8 without NumLock
    // The NumLock code of keypad 8 holds the key but gives no menu input.
    call(ww::wm_keydown, 0x68, key_lparam(0x48, false));    // keypad 8 with NumLock: none
    call(ww::wm_keydown, 0x28, key_lparam(0x50, true));
    call(ww::wm_keydown, 0x25, key_lparam(0x4B, true));
    call(ww::wm_keydown, 0x27, key_lparam(0x4D, true));
    call(ww::wm_keydown, 0x5A, key_lparam(0x2C, false));
    call(ww::wm_keydown, 0x0D, key_lparam(0x1C, true));     // keypad Enter
    // A system key press gives no menu input.
    call(ww::wm_syskeydown, 0x0D, key_lparam(0x1C, false));  // a system key gives none
    call(ww::wm_keydown, 0x1B, key_lparam(0x01, false));
    // Nine inputs from ten presses: the NumLock keypad 8 and the system Enter give none.
    const std::vector<I> expected{I::confirm, I::up,      I::up,      I::down, I::left,
                                  I::right,   I::confirm, I::confirm, I::cancel};
    EXPECT_EQ(p.inputs, expected);
    EXPECT_TRUE(p.held(vp::host_window::HostKey::keypad8));
    EXPECT_EQ(fake.destroys, 0);  // no input asked to quit

    // A quit by confirm or cancel destroys the window; by an arrow it only repaints.
    p.quit_on_input = true;
    const int invalidations = fake.invalidations;
    // Down with quit requested repaints once and destroys nothing.
    call(ww::wm_keydown, 0x28, key_lparam(0x50, true, false, false));
    EXPECT_EQ(fake.destroys, 0);
    EXPECT_EQ(fake.invalidations, invalidations + 1);
    // Z confirms with quit requested, which destroys the window and posts the quit.
    call(ww::wm_keydown, 0x5A, key_lparam(0x2C, false));
    EXPECT_EQ(fake.destroys, 1);
    EXPECT_TRUE(fake.quit);
}

TEST(WindowProcedure, EscapeInLiveMainReachesTheGameOnlyThroughTheKeyboard) {
    Procedure p;
    vp::WindowContext& c = *p.context;
    auto run = vt::MainRun::new_game({});
    c.front_end.sprites = std::make_unique<vp::MainSprites>(p.assets);
    c.front_end.game = std::move(run->state);
    c.front_end.screen = 2;
    const int invalidations = fake.invalidations;
    // In a live game Escape gives the menu nothing, repaints once, and returns 0.
    EXPECT_EQ(call(ww::wm_keydown, 0x1B, key_lparam(0x01, false)), 0);
    EXPECT_TRUE(p.inputs.empty());
    EXPECT_EQ(fake.invalidations, invalidations + 1);
    // The game reads Escape through the keyboard's input word.
    EXPECT_EQ(vp::host_window::input(p.keys(), true).word & vp::host_window::input_escape,
              vp::host_window::input_escape);
    c.front_end.game.reset();
}

TEST(WindowProcedure, LosingFocusReleasesTheKeys) {
    Procedure p;
    call(ww::wm_keydown, 0x5A, key_lparam(0x2C, false));
    EXPECT_TRUE(p.held(vp::host_window::HostKey::z));
    // Losing focus releases every held key, whose releases may never arrive.
    call(ww::wm_killfocus);
    EXPECT_FALSE(p.held(vp::host_window::HostKey::z));
    call(ww::wm_setfocus);
    // After focus returns, new presses count at once.
    call(ww::wm_keydown, 0x58, key_lparam(0x2D, false));
    EXPECT_TRUE(p.held(vp::host_window::HostKey::x));
}

TEST(WindowProcedure, JoystickButtonsCountOnlyAfterAllWereReleasedOnce) {
    Procedure p;
    vp::WindowContext& c = *p.context;
    const auto tick = [&](std::uint8_t buttons) {
        // The reading holds the complement of the pressed buttons, so a zero bit means pressed.
        p.stick = {0, static_cast<std::uint8_t>(~buttons)};
        c.schedule.deadline = vp::host_window::now_ns() - 1;
        call(ww::wm_timer, 1);
    };
    tick(0x20);  // plugged in with the first button held
    // A button already held when the stick is found counts as nothing.
    EXPECT_EQ(c.joystick.pressed, 0);
    EXPECT_TRUE(p.inputs.empty());
    // Releasing everything arms the stick.
    tick(0x00);
    tick(0x21);  // up and the first button together: up first, then confirm
    EXPECT_EQ(p.inputs, (std::vector<vp::menu::Input>{vp::menu::Input::up, vp::menu::Input::confirm}));
    // Holding the same buttons gives no new inputs.
    tick(0x21);  // still held: nothing new
    EXPECT_EQ(p.inputs.size(), 2u);
    fake.foreground = false;  // leaving the foreground forgets the device
    tick(0x21);
    // In the background the device is dropped (index -1).
    EXPECT_EQ(c.joystick.index, -1);
    fake.foreground = true;
    tick(0x21);
    // Found again with the buttons still held, it gives nothing until all are released.
    EXPECT_EQ(p.inputs.size(), 2u);
    tick(0x00);
    tick(0x10);
    // After a full release, the second button gives a cancel.
    EXPECT_EQ(p.inputs.back(), vp::menu::Input::cancel);
}

TEST(WindowProcedure, PaintStretchesTheWholeFrameOntoTheClientArea) {
    Procedure p;
    const vp::Frame& frame = p.context->front_end.frame;
    ASSERT_EQ(frame.width, 640u);  // a paint before the first refresh shows the constructor's frame
    call(ww::wm_paint);
    ASSERT_EQ(fake.stretch_calls, 1);
    // The frame is stretched with coloroncolor mode.
    EXPECT_EQ(fake.stretch_mode, ww::coloroncolor);
    EXPECT_EQ(fake.stretch_header.size, 40u);
    EXPECT_EQ(fake.stretch_header.width, 640);
    // A negative height describes a top-down bitmap of the 640x400 frame, 32 bits per pixel,
    // uncompressed.
    EXPECT_EQ(fake.stretch_header.height, -400);
    EXPECT_EQ(fake.stretch_header.planes, 1);
    EXPECT_EQ(fake.stretch_header.bit_count, 32);
    EXPECT_EQ(fake.stretch_header.compression, 0u);
    // The whole 640x400 frame goes onto the whole 1280x800 client.
    const int expected[8] = {0, 0, 1280, 800, 0, 0, 640, 400};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fake.stretch_args[i], expected[i]) << i;
    // The pixels are passed straight from the frame, without a copy.
    EXPECT_EQ(fake.stretch_bits, frame.pixels.data());
}

TEST(WindowProcedure, AnInstalledSourceIsRefusedAndEndsTheRunThroughTheContext) {
    Procedure p;
    vp::WindowContext& c = *p.context;
    vp::pc98_input::ByteSource stray;
    // A byte source installed in the front end makes the next refresh fail.
    c.front_end.input_source = &stray;
    c.schedule.deadline = vp::host_window::now_ns() - 1;
    // The error stays inside the procedure; the timer message returns 0.
    EXPECT_EQ(call(ww::wm_timer, 1), 0);  // nothing crosses the dispatch
    ASSERT_TRUE(c.failure);
    vt::expect_throw_message<std::runtime_error>([&] { std::rethrow_exception(c.failure); },
                                                 "invalid frontend byte source");
    EXPECT_EQ(fake.destroys, 1);
    EXPECT_EQ(fake.user_data, 0);
    // The failure destroyed the window, cleared its user data and detached the context.
    EXPECT_EQ(c.window, nullptr);
    c.front_end.input_source = nullptr;
}

TEST(WindowProcedure, ATracedWindowWritesARowPerRefreshAndPaintAndAnUntracedOneNone) {
    for (const bool traced : {false, true}) {
        Procedure p(traced);
        vp::WindowContext& c = *p.context;
        // P + 1 ns behind: two refreshes are due.
        c.schedule.deadline = vp::host_window::now_ns() - P - 1;  // two refreshes due
        call(ww::wm_timer, 1);
        call(ww::wm_paint);
        EXPECT_EQ(c.trace.enabled, traced);
        // A traced window writes two refresh rows and one row for the paint; an untraced one
        // writes none.
        EXPECT_EQ(c.trace.refresh_rows, traced ? 2u : 0u);
        EXPECT_EQ(c.trace.present_rows, traced ? 1u : 0u);
        EXPECT_EQ(c.schedule.completed, 2u);
    }
}

namespace {

// Keeps only the logged calls that shape or show the window, in order, matched by prefix.
std::vector<std::string> window_calls() {
    std::vector<std::string> out;
    for (const std::string& c : fake.calls) {
        for (const char* kind : {"CreateWindowExW", "at ", "SetWindowPos", "ShowWindow", "style", "SetCursor",
                                 "SetWindowPlacement"}) {
            if (c.rfind(kind, 0) == 0) {
                out.push_back(c);
                break;
            }
        }
    }
    return out;
}

const std::string popup_style = std::to_string(ww::ws_popup | ww::ws_visible);
const std::string windowed_style = std::to_string(ww::ws_overlappedwindow | ww::ws_visible);
// Entering fullscreen repositions and resizes to the monitor with a frame change.
constexpr std::uint32_t enter_flags = ww::swp_noownerzorder | ww::swp_framechanged;
// Leaving only applies the frame change; SetWindowPlacement does the resizing.
constexpr std::uint32_t leave_flags =
    ww::swp_nomove | ww::swp_nosize | ww::swp_nozorder | ww::swp_noownerzorder | ww::swp_framechanged;
// The flags of a move that keeps the z-order and does not activate.
constexpr std::uint32_t move_flags = ww::swp_nozorder | ww::swp_noactivate;

// A live game on screen 2 of the procedure's front end.
void start_game(Procedure& p) {
    // The state moves into the front end, and the run stays in the fixture, outliving it.
    p.run = vt::MainRun::new_game({});
    p.context->front_end.sprites = std::make_unique<vp::MainSprites>(p.assets);
    p.context->front_end.game = std::move(p.run->state);
    p.context->front_end.screen = 2;
}

void tick(vp::WindowContext& c, int refreshes = 1) {
    for (int i = 0; i < refreshes; ++i) {
        // One nanosecond behind the deadline, so each pass runs exactly one refresh.
        c.schedule.deadline = vp::host_window::now_ns() - 1;
        call(ww::wm_timer, 1);
    }
}

// Reads the trace's window.tsv and keeps only the lines starting with R, each split on whitespace.
std::vector<std::vector<std::string>> refresh_rows(const std::filesystem::path& trace) {
    std::ifstream in(trace / "window.tsv");
    std::vector<std::vector<std::string>> rows;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] != 'R') continue;
        std::vector<std::string> fields;
        std::stringstream split(line);
        for (std::string f; split >> f;) fields.push_back(f);
        rows.push_back(fields);
    }
    return rows;
}

bool no_key_held(const Procedure& p) {
    for (const bool k : p.keys()) {
        if (k) return false;
    }
    return true;
}

}  // namespace

// Where the window opens: 1280x800 where it fits, the largest 8:5 client that does on small work
// areas, the monitor's scale, the player's placement while its title bar is on a monitor.
TEST(WindowOpening, TheWindowOpensWhollyOnTheWorkAreaOrAtThePlayersPlacement) {
    using P = vp::host_window::Placement;
    struct Case {
        const char* name;
        std::function<void(vp::MainAssets&)> script;
        std::vector<std::string> calls;
    };
    // One 1366x768 monitor with a 40-pixel taskbar at the bottom.
    const auto small = [] { fake.monitors = {ww::MonitorInfo{40, {0, 0, 1366, 768}, {0, 0, 1366, 728}, 1}}; };
    // Adds a 1366x768 monitor to the right of the first.
    const auto two = [] {
        fake.monitors.push_back(ww::MonitorInfo{40, {1920, 0, 3286, 768}, {1920, 0, 3286, 728}, 0});
    };
    // Each case prepares monitors or a saved placement, then lists the window calls the opening
    // must make.
    const Case cases[] = {
        {"room for 1280x800", [](vp::MainAssets&) {},
         {"CreateWindowExW 1296x839", "at 312,100", "ShowWindow 1"}},
        {"1366x768", [&](vp::MainAssets&) { small(); },
         {"CreateWindowExW 1112x724", "at 127,2", "ShowWindow 1"}},
        {"150% on 2560x1600",
         [](vp::MainAssets&) {
             fake.monitors = {ww::MonitorInfo{40, {0, 0, 2560, 1600}, {0, 0, 2560, 1560}, 1}};
             fake.dpi = 144;
         },
         {"CreateWindowExW 1296x839", "at 632,360",
          "SetWindowPos 308,151 1944x1258 flags " + std::to_string(move_flags), "ShowWindow 1"}},
        {"a frame larger than said",
         [&](vp::MainAssets&) {
             small();
             fake.late_frame = 40;
         },
         {"CreateWindowExW 1112x724", "at 127,2", "ShowWindow 1",
          "SetWindowPos 159,2 1048x724 flags " + std::to_string(move_flags)}},
        {"a frame larger than said, with room for it: 1280x800 again, centred",
         [](vp::MainAssets&) { fake.late_frame = 40; },
         {"CreateWindowExW 1296x839", "at 312,100", "ShowWindow 1",
          "SetWindowPos 312,80 1296x879 flags " + std::to_string(move_flags)}},
        {"the placement, with a frame larger than said: the whole window as it was",
         [](vp::MainAssets& a) {
             fake.late_frame = 40;
             a.presentation.placement = P{100, 120, 900, 620, false, false};
         },
         {"CreateWindowExW 800x500", "at 100,120", "ShowWindow 1"}},
        {"no monitor answers",
         [](vp::MainAssets&) { fake.monitors.clear(); },
         {"CreateWindowExW 1296x839", "at default", "ShowWindow 1"}},
        {"the placement, maximised",
         [](vp::MainAssets& a) { a.presentation.placement = P{100, 120, 900, 620, true, false}; },
         {"CreateWindowExW 800x500", "at 100,120", "ShowWindow 3"}},
        {"the placement on the second monitor",
         [&](vp::MainAssets& a) {
             two();
             a.presentation.placement = P{2000, 50, 2800, 550, false, false};
         },
         {"CreateWindowExW 800x500", "at 2000,50", "ShowWindow 1"}},
        {"the placement partly off its monitor, moved onto it",
         [](vp::MainAssets& a) { a.presentation.placement = P{1500, 700, 2300, 1200, false, false}; },
         {"CreateWindowExW 800x500", "at 1120,540", "ShowWindow 1"}},
        {"the placement's title bar above the screen",
         [](vp::MainAssets& a) { a.presentation.placement = P{100, -200, 900, 300, false, false}; },
         {"CreateWindowExW 1296x839", "at 312,100", "ShowWindow 1"}},
        {"the placement's title bar under the taskbar",
         [](vp::MainAssets& a) { a.presentation.placement = P{100, 1050, 900, 1550, false, false}; },
         {"CreateWindowExW 1296x839", "at 312,100", "ShowWindow 1"}},
        {"the placement on a monitor no longer there",
         [](vp::MainAssets& a) { a.presentation.placement = P{2000, 50, 2800, 550, false, false}; },
         {"CreateWindowExW 1296x839", "at 312,100", "ShowWindow 1"}},
        {"fullscreen asked",
         [](vp::MainAssets& a) { a.presentation.fullscreen = true; },
         {"CreateWindowExW 1296x839", "at 312,100", "ShowWindow 1", "style " + popup_style,
          "SetWindowPos 0,0 1920x1080 flags " + std::to_string(enter_flags), "SetCursor none"}},
        {"the placement was fullscreen",
         [&](vp::MainAssets& a) {
             two();
             a.presentation.placement = P{2000, 50, 2800, 550, false, true};
         },
         {"CreateWindowExW 800x500", "at 2000,50", "ShowWindow 1", "style " + popup_style,
          "SetWindowPos 1920,0 1366x768 flags " + std::to_string(enter_flags), "SetCursor none"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowRun run;
        c.script(run.assets);
        fake.queue = {message(ww::wm_close)};
        run.show();
        std::vector<std::string> calls = window_calls();
        // What the close does afterwards is not the opening's.
        calls.erase(std::find_if(calls.begin() + 1, calls.end(),
                                 [](const std::string& s) { return s.rfind("SetWindowPlacement", 0) == 0; }),
                    calls.end());
        EXPECT_EQ(calls, c.calls);
    }
}

TEST(WindowProcedure, ThePictureKeepsItsShapeWithBlackAroundIt) {
    struct Case {
        ww::Rect client;
        bool integer;
        std::vector<ww::Rect> pats;
        ww::Rect picture;
    };
    // For 1366x768 the picture is 1228x768, centred at (1366 - 1228) / 2 = 69, with a bar on each
    // side.
    const Case cases[] = {
        {{0, 0, 1280, 800}, false, {}, {0, 0, 1280, 800}},
        {{0, 0, 1366, 768}, false, {{0, 0, 69, 768}, {1297, 0, 1366, 768}}, {69, 0, 1297, 768}},
        {{0, 0, 800, 600}, false, {{0, 0, 800, 50}, {0, 550, 800, 600}}, {0, 50, 800, 550}},
        {{0, 0, 1920, 1080},
         true,
         {{0, 0, 1920, 140}, {0, 940, 1920, 1080}, {0, 140, 320, 940}, {1600, 140, 1920, 940}},
         {320, 140, 1600, 940}},
        {{0, 0, 600, 300}, true, {}, {-20, -50, 620, 350}},  // smaller than 1x: clipped, nothing around
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.client.right << "x" << c.client.bottom << (c.integer ? " integer" : ""));
        Procedure p;
        p.assets.presentation.integer_scale = c.integer;
        fake.client = c.client;
        // WM_SIZE carries the height in the high word of lparam and the width in the low word.
        call(ww::wm_size, ww::size_restored, (c.client.bottom << 16) | c.client.right);
        ASSERT_FALSE(fake.invalidated.empty());
        EXPECT_FALSE(fake.invalidated.back().has_value());  // a new size paints everything again
        call(ww::wm_paint);
        ASSERT_EQ(fake.pats.size(), c.pats.size());
        for (std::size_t i = 0; i < c.pats.size(); ++i) {
            EXPECT_EQ(fake.pats[i].left, c.pats[i].left) << i;
            EXPECT_EQ(fake.pats[i].top, c.pats[i].top) << i;
            EXPECT_EQ(fake.pats[i].right, c.pats[i].right) << i;
            EXPECT_EQ(fake.pats[i].bottom, c.pats[i].bottom) << i;
        }
        ASSERT_EQ(fake.stretch_calls, 1);
        const int expected[8] = {c.picture.left, c.picture.top, c.picture.right - c.picture.left,
                                 c.picture.bottom - c.picture.top, 0, 0, 640, 400};
        for (int i = 0; i < 8; ++i) EXPECT_EQ(fake.stretch_args[i], expected[i]) << i;
        EXPECT_EQ(fake.stretch_mode, ww::coloroncolor);
        // Erasing is answered as done, so the background is never cleared under a paint.
        EXPECT_EQ(call(ww::wm_erasebkgnd), 1);  // nothing erased under the paint
    }
}

// A new picture invalidates only where it goes; a paint of that part leaves the borders alone.
TEST(WindowProcedure, ANewPictureRepaintsOnlyThePicture) {
    Procedure p;
    fake.client = {0, 0, 1366, 768};
    start_game(p);  // live MAIN changes every refresh
    fake.invalidated.clear();
    // A game tick changes the picture and invalidates only its rectangle, 69..1297 across the
    // 1366-wide client.
    tick(*p.context);
    ASSERT_FALSE(fake.invalidated.empty());
    ASSERT_TRUE(fake.invalidated.back().has_value());
    const ww::Rect r = *fake.invalidated.back();
    EXPECT_EQ(r.left, 69);
    EXPECT_EQ(r.right, 1297);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, 768);
    // A paint limited to the picture draws no bars, only the picture.
    p.api.BeginPaint = [](ww::Window, ww::PaintStruct* ps) -> ww::DeviceContext {
        ps->context = reinterpret_cast<ww::DeviceContext>(std::uintptr_t{0x2000});
        ps->paint = ww::Rect{69, 0, 1297, 768};
        return ps->context;
    };
    call(ww::wm_paint);
    EXPECT_TRUE(fake.pats.empty());
    EXPECT_EQ(fake.stretch_calls, 1);
    p.context->front_end.game.reset();
}

TEST(WindowProcedure, TheSmallestWindowHoldsThePictureOnce) {
    Procedure p;
    ww::MinMaxInfo limits;
    // The smallest window holds a 640x400 client inside the fake's 16x39 frame.
    EXPECT_EQ(call(ww::wm_getminmaxinfo, 0, reinterpret_cast<std::intptr_t>(&limits)), 0);
    EXPECT_EQ(limits.min_track_size.x, 640 + 16);
    EXPECT_EQ(limits.min_track_size.y, 400 + 39);
}

TEST(WindowProcedure, ADpiChangeTakesTheSystemsRectangle) {
    Procedure p;
    ww::Rect suggested{10, 20, 1954, 1278};
    call(ww::wm_dpichanged, (144 << 16) | 144, reinterpret_cast<std::intptr_t>(&suggested));
    // The system's suggested rectangle is used unchanged, with the move flags.
    EXPECT_EQ(fake.calls.back(), "SetWindowPos 10,20 1944x1258 flags " + std::to_string(move_flags));
}

// F11 and Alt+Enter go in and out of fullscreen over the monitor; leaving puts back the style and
// the placement. Neither reaches the game or the menus, nor does the Enter of Alt+Enter until
// it is released; Escape keeps its meaning.
TEST(WindowProcedure, F11AndAltEnterToggleFullscreenAndReachNothingElse) {
    using K = vp::host_window::HostKey;
    using I = vp::menu::Input;
    Procedure p;
    vp::WindowContext& c = *p.context;
    fake.placement.show = ww::sw_shownormal;
    fake.placement.normal = {100, 60, 1396, 899};
    const std::vector<std::string> entering{"style " + popup_style,
                                            "SetWindowPos 0,0 1920x1080 flags " + std::to_string(enter_flags),
                                            "SetCursor none"};
    // Leaving restores the framed style and the saved placement, applies the frame change, and
    // shows the arrow again.
    const std::vector<std::string> leaving{"style " + windowed_style, "SetWindowPlacement 1 100,60 1296x839",
                                           "SetWindowPos 0,0 0x0 flags " + std::to_string(leave_flags),
                                           "SetCursor arrow"};

    fake.calls.clear();
    // F11 is consumed (returns 0) and enters fullscreen with the style, size and cursor changes.
    EXPECT_EQ(call(ww::wm_keydown, ww::vk_f11, key_lparam(0x57, false)), 0);
    EXPECT_TRUE(c.fullscreen);
    EXPECT_EQ(window_calls(), entering);
    // A repeated F11 does not toggle again.
    EXPECT_EQ(call(ww::wm_keydown, ww::vk_f11, key_lparam(0x57, false, true)), 0);  // held: no second toggle
    EXPECT_EQ(call(ww::wm_keyup, ww::vk_f11, key_lparam(0x57, false, false, true)), 0);
    EXPECT_TRUE(c.fullscreen);
    // The cursor hides over the client area only.
    EXPECT_EQ(call(ww::wm_setcursor, 0, ww::htclient | (ww::wm_mousemove << 16)), 1);
    EXPECT_EQ(fake.calls.back(), "SetCursor none");
    // Other hit tests are left to the system: the procedure returns 0.
    EXPECT_EQ(call(ww::wm_setcursor, 0, 2 | (ww::wm_mousemove << 16)), 0);  // the title bar's hit test
    // Escape is the game's and the menus' key, also in fullscreen.
    call(ww::wm_keydown, 0x1B, key_lparam(0x01, false));
    call(ww::wm_keyup, 0x1B, key_lparam(0x01, false, false, true));
    EXPECT_TRUE(c.fullscreen);
    fake.calls.clear();
    call(ww::wm_keydown, ww::vk_f11, key_lparam(0x57, false));
    EXPECT_FALSE(c.fullscreen);
    EXPECT_EQ(window_calls(), leaving);
    // After leaving, the procedure returns 0 over the client, so the class cursor shows.
    EXPECT_EQ(call(ww::wm_setcursor, 0, ww::htclient | (ww::wm_mousemove << 16)), 0);  // the class cursor

    // Alt+Enter: Alt, then Enter with the Alt bit; Alt let go while Enter auto-repeats, then Enter.
    fake.calls.clear();
    call(ww::wm_syskeydown, ww::vk_menu, key_lparam(0x38, false) | ww::key_alt);
    // Enter with the Alt bit toggles fullscreen on the system key press.
    EXPECT_EQ(call(ww::wm_syskeydown, ww::vk_return, key_lparam(0x1C, false) | ww::key_alt), 0);
    EXPECT_TRUE(c.fullscreen);
    EXPECT_EQ(window_calls(), entering);
    // The character message of Alt+Enter is consumed too.
    EXPECT_EQ(call(ww::wm_syschar, '\r', key_lparam(0x1C, false) | ww::key_alt), 0);
    call(ww::wm_syskeydown, ww::vk_return, key_lparam(0x1C, false, true) | ww::key_alt);  // repeat: no toggle
    call(ww::wm_keyup, ww::vk_menu, key_lparam(0x38, false, false, true));
    // Alt is released but Enter still repeats; the Enter held back from Alt+Enter reaches neither
    // the keyboard nor the menu.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(call(ww::wm_keydown, ww::vk_return, key_lparam(0x1C, false, true)), 0);
    EXPECT_TRUE(no_key_held(p));
    // Its release frees it.
    call(ww::wm_keyup, ww::vk_return, key_lparam(0x1C, false, false, true));
    EXPECT_TRUE(c.fullscreen);
    EXPECT_TRUE(no_key_held(p));
    EXPECT_EQ(p.inputs, (std::vector<I>{I::cancel}));  // only the Escape

    // Released, Enter is Enter again.
    call(ww::wm_keydown, ww::vk_return, key_lparam(0x1C, false));
    EXPECT_TRUE(p.held(K::enter));
    EXPECT_EQ(p.inputs, (std::vector<I>{I::cancel, I::confirm}));
    call(ww::wm_keyup, ww::vk_return, key_lparam(0x1C, false, false, true));

    // Alt+Enter back out, released in the other order: Enter first (still a system key).
    fake.calls.clear();
    // Enter's release first, still as a system key with the Alt bit, after the toggle back out.
    call(ww::wm_syskeydown, ww::vk_return, key_lparam(0x1C, false) | ww::key_alt);
    call(ww::wm_syskeyup, ww::vk_return, key_lparam(0x1C, false, false, true) | ww::key_alt);
    EXPECT_FALSE(c.fullscreen);
    EXPECT_EQ(window_calls(), leaving);
    // Once released, Enter is an ordinary key again.
    call(ww::wm_keydown, ww::vk_return, key_lparam(0x1C, false));
    EXPECT_TRUE(p.held(K::enter));
}

// The release of a key held back may go to another window: after a focus change, or at a fresh
// press, the key is the player's again.
TEST(WindowProcedure, AKeyHeldBackIsFreedWhenItsReleaseWentElsewhere) {
    using K = vp::host_window::HostKey;
    Procedure p;
    call(ww::wm_syskeydown, ww::vk_return, key_lparam(0x1C, false) | ww::key_alt);
    // The release went to another window, so the focus change frees the held-back Enter.
    call(ww::wm_killfocus);
    call(ww::wm_setfocus);
    call(ww::wm_keydown, ww::vk_return, key_lparam(0x1C, false));
    EXPECT_TRUE(p.held(K::enter));
    call(ww::wm_keyup, ww::vk_return, key_lparam(0x1C, false, false, true));
    call(ww::wm_syskeydown, ww::vk_return, key_lparam(0x1C, false) | ww::key_alt);
    // A new press that is not a repeat also frees a held-back Enter.
    call(ww::wm_keydown, ww::vk_return, key_lparam(0x1C, false));  // no repeat: a new press
    EXPECT_TRUE(p.held(K::enter));
    // Each freed Enter gave a confirm.
    EXPECT_EQ(p.inputs, (std::vector<vp::menu::Input>{vp::menu::Input::confirm, vp::menu::Input::confirm}));
}

// In a game the Enter of Alt+Enter is no key of the game's either, and F11 none.
TEST(WindowProcedure, AltEnterAndF11InAGameLeaveTheKeyboardAlone) {
    Procedure p;
    start_game(p);
    vp::WindowContext& c = *p.context;
    const vp::host_window::Keyboard& keyboard = c.keyboard;
    call(ww::wm_syskeydown, ww::vk_return, key_lparam(0x1C, false) | ww::key_alt);
    // The Enter repeats of Alt+Enter are held back in a game too.
    call(ww::wm_keydown, ww::vk_return, key_lparam(0x1C, false, true));
    // F11 toggles fullscreen back out without reaching the keyboard.
    call(ww::wm_keydown, ww::vk_f11, key_lparam(0x57, false));
    EXPECT_TRUE(no_key_held(p));
    // The game's input word is empty.
    EXPECT_EQ(vp::host_window::input(keyboard.keys(), true).word, 0);
    EXPECT_TRUE(p.inputs.empty());
    EXPECT_FALSE(c.fullscreen);  // in and out again
    c.front_end.game.reset();
}

// A game waits while the window is in the background: the refreshes count and are traced with
// focus 0 and the game's counters as they were; back in front, it waits for a key, which only
// wakes it.
TEST(WindowFocus, AGameWaitsForThePlayerAndTheWakingKeyIsHeldBack) {
    Procedure p(true);
    vp::WindowContext& c = *p.context;
    start_game(p);
    tick(c, 3);
    const std::uint32_t frame = c.front_end.game->frame;
    ASSERT_GT(frame, 0u);
    const std::uint64_t completed = c.schedule.completed;
    call(ww::wm_killfocus);
    fake.foreground = false;
    // Five background refreshes: the game freezes and its frame counter stops.
    tick(c, 5);
    EXPECT_TRUE(c.frozen);
    EXPECT_EQ(c.front_end.game->frame, frame);
    // The refreshes still complete on schedule, so none are owed when the game wakes.
    EXPECT_EQ(c.schedule.completed, completed + 5);  // no backlog
    fake.foreground = true;
    call(ww::wm_setfocus);
    // In front again, with no key pressed yet, the game still waits.
    tick(c, 2);  // back, no key yet
    EXPECT_EQ(c.front_end.game->frame, frame);
    EXPECT_EQ(c.trace.refresh_rows, completed + 7);

    const auto rows = refresh_rows(p.dir.path() / "trace");
    ASSERT_EQ(rows.size(), completed + 7);
    // Every refresh row has 40 fields.
    for (const auto& row : rows) ASSERT_EQ(row.size(), 40u);
    for (std::size_t i = completed; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        // Field 7 is 0 for the five background refreshes and 1 once focus returns.
        EXPECT_EQ(rows[i][7], i < completed + 5 ? "0" : "1");  // focused
        EXPECT_EQ(rows[i][5], "0");                          // nothing held for the game
        // The snapshot columns are those of the last refresh that ran.
        EXPECT_EQ(std::vector<std::string>(rows[i].begin() + 10, rows[i].end()),
                  std::vector<std::string>(rows[completed - 1].begin() + 10, rows[completed - 1].end()));
    }

    // Z wakes the game and is no shot until pressed again.
    EXPECT_EQ(call(ww::wm_keydown, 0x5A, key_lparam(0x2C, false)), 0);
    EXPECT_FALSE(c.frozen);
    // Its repeats are held back, so Z is not held for the game.
    call(ww::wm_keydown, 0x5A, key_lparam(0x2C, false, true));
    EXPECT_FALSE(p.held(vp::host_window::HostKey::z));
    tick(c);
    EXPECT_GT(c.front_end.game->frame, frame);
    EXPECT_TRUE(p.inputs.empty());  // no menu input from the waking press either
    call(ww::wm_keyup, 0x5A, key_lparam(0x2C, false, false, true));
    // Released and pressed again, Z reaches both the keyboard and the menu.
    call(ww::wm_keydown, 0x5A, key_lparam(0x2C, false));
    EXPECT_TRUE(p.held(vp::host_window::HostKey::z));
    EXPECT_EQ(p.inputs, std::vector<vp::menu::Input>{vp::menu::Input::confirm});
    c.front_end.game.reset();
}

TEST(WindowFocus, WindowKeysDoNotWakeAGameButEscapeDoesWithoutPausing) {
    Procedure p;
    vp::WindowContext& c = *p.context;
    start_game(p);
    fake.foreground = false;
    tick(c);
    fake.foreground = true;
    ASSERT_TRUE(c.frozen);
    // F11 and Alt do their window work but leave the game waiting.
    call(ww::wm_keydown, ww::vk_f11, key_lparam(0x57, false));
    call(ww::wm_syskeydown, ww::vk_menu, key_lparam(0x38, false) | ww::key_alt);
    EXPECT_TRUE(c.frozen);
    EXPECT_TRUE(c.fullscreen);
    call(ww::wm_keyup, ww::vk_menu, key_lparam(0x38, false, false, true));
    call(ww::wm_keydown, 0x1B, key_lparam(0x01, false));
    // Escape wakes the game but is not held, so the next refresh does not pause.
    EXPECT_FALSE(c.frozen);
    EXPECT_FALSE(p.held(vp::host_window::HostKey::escape));
    tick(c);
    EXPECT_FALSE(c.front_end.pause.has_value());
    c.front_end.game.reset();
}

TEST(WindowFocus, ANewJoystickButtonWakesTheGameAndCountsOnlyAfterItsRelease) {
    Procedure p;
    vp::WindowContext& c = *p.context;
    start_game(p);
    const auto stick = [&](std::uint8_t buttons) { p.stick = {0, static_cast<std::uint8_t>(~buttons)}; };
    // The first tick finds the stick with nothing pressed.
    stick(0);
    tick(c);
    fake.foreground = false;
    tick(c, 2);
    const std::uint32_t frame = c.front_end.game->frame;
    fake.foreground = true;
    // After returning to the foreground the stick is found again with nothing pressed; the game
    // stays frozen.
    tick(c);  // the joystick is found again, nothing pressed
    EXPECT_TRUE(c.frozen);
    stick(vp::host_joystick::button1);
    // A new press wakes the game at once, which runs a frame.
    tick(c);
    EXPECT_FALSE(c.frozen);
    EXPECT_GT(c.front_end.game->frame, frame);
    // The waking button is held back: it counts neither as held nor as a menu input.
    EXPECT_EQ(c.joystick.held, 0);
    EXPECT_TRUE(p.inputs.empty());
    tick(c);
    EXPECT_EQ(c.joystick.held, 0);  // still held back
    stick(0);
    tick(c);
    // After its release, a second press counts normally.
    stick(vp::host_joystick::button1);
    tick(c);
    EXPECT_EQ(c.joystick.held, vp::host_joystick::button1);
    EXPECT_EQ(p.inputs, std::vector<vp::menu::Input>{vp::menu::Input::confirm});
    c.front_end.game.reset();
}

// A waiting game shows it: the paint stretches a copy of the frame dimmed with the line over it,
// and the title says it, from the refresh that freezes the game until the key or button that
// wakes it, which brings the plain frame and title back at once. The game's frame is untouched.
TEST(WindowFocus, AWaitingGameShowsItInThePictureAndTheTitleUntilItWakes) {
    const std::string waiting = "SetWindowTextW VESK Rodu 64 - Paused - press a key to play on";
    const std::string plain = "SetWindowTextW VESK Rodu 64";
    const auto count = [](const std::string& call_name) {
        return std::count(fake.calls.begin(), fake.calls.end(), call_name);
    };
    for (const bool by_joystick : {false, true}) {
        SCOPED_TRACE(by_joystick ? "joystick" : "key");
        Procedure p;
        vp::WindowContext& c = *p.context;
        // All bits set: a joystick with nothing pressed.
        p.stick = {0, 0xFF};  // a joystick, nothing pressed
        start_game(p);
        tick(c, 2);
        call(ww::wm_paint);
        // Before the wait, the paint uses the frame's own pixels and no title has been set.
        EXPECT_EQ(fake.stretch_bits, c.front_end.frame.pixels.data());
        EXPECT_EQ(fake.title, L"");

        fake.foreground = false;
        fake.invalidated.clear();
        tick(c);
        ASSERT_TRUE(c.frozen);
        EXPECT_EQ(fake.title, vp::window_wait::waiting_title);
        EXPECT_EQ(count(waiting), 1);
        // Painted again at once, though a waiting refresh repaints nothing.
        ASSERT_FALSE(fake.invalidated.empty());
        // The wait repaints the whole 1280x800 client once, though a waiting refresh repaints
        // nothing itself.
        EXPECT_EQ(fake.invalidated.back(), (ww::Rect{0, 0, 1280, 800}));

        const vp::Frame frame = c.front_end.frame;
        call(ww::wm_paint);
        // The waiting paint stretches a separate buffer, and the frame itself stays as it was.
        EXPECT_NE(fake.stretch_bits, c.front_end.frame.pixels.data());
        EXPECT_EQ(c.front_end.frame, frame);
        ASSERT_EQ(fake.stretched.size(), frame.pixels.size());
        EXPECT_EQ(fake.stretch_args[6], 640);
        EXPECT_EQ(fake.stretch_args[7], 400);
        std::vector<std::uint32_t> shown;
        vp::window_wait::draw(frame, c.front_end.sprites->font, shown);
        EXPECT_EQ(fake.stretched, shown);
        // Dimmed above the band, the line's ink in it.
        EXPECT_EQ(fake.stretched[0], 0xFF000000 | ((frame.pixels[0] >> 1) & 0x7F7F7F));
        // Row 100, column 320, is above the band too.
        EXPECT_EQ(fake.stretched[640 * 100 + 320], 0xFF000000 | ((frame.pixels[640 * 100 + 320] >> 1) & 0x7F7F7F));
        EXPECT_GT(std::count(fake.stretched.begin(), fake.stretched.end(), vp::window_wait::ink_color), 100);

        // Back in front the game still waits, and says so; nothing is set twice.
        fake.foreground = true;
        call(ww::wm_setfocus);
        tick(c, 3);
        call(ww::wm_paint);
        EXPECT_EQ(fake.stretched, shown);
        // Refocusing and further ticks neither set the waiting title again nor restore the plain
        // one.
        EXPECT_EQ(count(waiting), 1);
        EXPECT_EQ(count(plain), 0);

        fake.invalidated.clear();
        // Either way of waking must restore the title and the plain frame at once.
        if (by_joystick) {
            p.stick = {0, static_cast<std::uint8_t>(~vp::host_joystick::button1)};
            tick(c);
        } else {
            call(ww::wm_keydown, 0x5A, key_lparam(0x2C, false));
        }
        ASSERT_FALSE(c.frozen);
        EXPECT_EQ(fake.title, vp::window_wait::title);
        EXPECT_EQ(count(plain), 1);
        // Waking invalidates the picture so the plain frame is painted.
        EXPECT_FALSE(fake.invalidated.empty());
        call(ww::wm_paint);
        EXPECT_EQ(fake.stretch_bits, c.front_end.frame.pixels.data());
        EXPECT_EQ(fake.stretched, c.front_end.frame.pixels);
        c.front_end.game.reset();
    }
}

// Outside a game being played nothing waits: the title, the demo, and any game with run_unfocused.
TEST(WindowFocus, TheTitleTheDemoAndRunUnfocusedKeepRunning) {
    struct Case {
        const char* name;
        bool game;
        std::uint8_t demo;
        bool run_unfocused;
    };
    // Each case must keep running in the background: the title screen, a demo, and a game with
    // run_unfocused.
    const Case cases[] = {
        {"title", false, 0, false},
        {"demo", true, 1, false},
        {"run unfocused", true, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Procedure p;
        vp::WindowContext& c = *p.context;
        p.assets.presentation.run_unfocused = k.run_unfocused;
        if (k.game) start_game(p);
        c.front_end.application.demo_number = k.demo;
        fake.foreground = false;
        // For the title there is no game, so no frame counter is compared.
        const std::uint32_t frame = k.game ? c.front_end.game->frame : 0;
        tick(c, 3);
        EXPECT_FALSE(c.frozen);
        if (k.game) {
            EXPECT_GT(c.front_end.game->frame, frame);
        }
        // Nothing shows a wait: the plain frame and title.
        call(ww::wm_paint);
        EXPECT_EQ(fake.stretch_bits, c.front_end.frame.pixels.data());
        EXPECT_FALSE(contains(fake.calls, "SetWindowTextW VESK Rodu 64 - Paused - press a key to play on"));
        EXPECT_EQ(fake.title, L"");
        c.front_end.game.reset();
    }
}

// The close tells how the player left the window once: the normal rectangle in screen
// coordinates, maximised, fullscreen (with the rectangle from before it).
TEST(WindowPump, TheCloseTellsThePlacementOnce) {
    struct Case {
        const char* name;
        std::uint32_t show;
        std::uint32_t flags;
        bool fullscreen;
        bool session_end;
        vp::host_window::Placement told;
    };
    // A minimised window that restores to maximised is told as maximised, and a session end is
    // told once, like a close.
    const Case cases[] = {
        {"normal", ww::sw_shownormal, 0, false, false, {100, 90, 1396, 929, false, false}},
        {"maximised", ww::sw_showmaximized, 0, false, false, {100, 90, 1396, 929, true, false}},
        {"minimised from maximised", ww::sw_showminimized, ww::wpf_restoretomaximized, false, false,
         {100, 90, 1396, 929, true, false}},
        {"fullscreen", ww::sw_shownormal, 0, true, false, {100, 90, 1396, 929, false, true}},
        {"the session's end", ww::sw_shownormal, 0, false, true, {100, 90, 1396, 929, false, false}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        WindowRun run;
        // The taskbar at the top: placements are 40 pixels higher than on the screen.
        fake.monitors = {ww::MonitorInfo{40, {0, 0, 1920, 1080}, {0, 40, 1920, 1080}, 1}};
        fake.placement.show = k.show;
        fake.placement.flags = k.flags;
        // In screen coordinates this normal rectangle is 100,90 to 1396,929, which is what must be
        // told.
        fake.placement.normal = {100, 50, 1396, 889};
        std::vector<vp::host_window::Placement> told;
        run.assets.presentation.closed = [&](const vp::host_window::Placement& p) { told.push_back(p); };
        fake.queue = {message(0x0400), message(ww::wm_close)};
        fake.before_dispatch = [&](vp::WindowContext& c, const ww::Message& m) {
            if (m.message != 0x0400) return;
            if (k.fullscreen) {
                vp::toggle_window_fullscreen(c);
                // The rectangle the system reports while fullscreen; the one told must be the one
                // from before fullscreen.
                fake.placement.normal = {0, -40, 1920, 1040};  // what the system says now
            }
            // The session end is sent on top of the later close, and still only one placement may
            // be told.
            if (k.session_end) call(ww::wm_endsession, 1);
        };
        run.show();
        ASSERT_EQ(told.size(), 1u);
        const vp::host_window::Placement& p = told[0];
        EXPECT_EQ(p.left, k.told.left);
        EXPECT_EQ(p.top, k.told.top);
        EXPECT_EQ(p.right, k.told.right);
        EXPECT_EQ(p.bottom, k.told.bottom);
        EXPECT_EQ(p.maximized, k.told.maximized);
        EXPECT_EQ(p.fullscreen, k.told.fullscreen);
    }
    {
        // A failure ends the run without telling.
        WindowRun run;
        int told = 0;
        run.assets.presentation.closed = [&](const vp::host_window::Placement&) { ++told; };
        fake.waits = {ww::wait_failed};
        vt::expect_throw_message<std::runtime_error>([&] { run.show(); }, "Win32 frame wait failed");
        // A run that ends in failure never calls closed.
        EXPECT_EQ(told, 0);
    }
}
