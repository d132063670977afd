// The window's frame pump and window procedure on a fake window record: message flow, timers,
// keys, joystick, painting, failures and what a close saves.

#include "frontend/view_window.hpp"

#include "save/configuration.hpp"
#include "support/expect_throw.hpp"
#include "support/front_end_fixture.hpp"
#include "support/main_runner.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace ww = vesk::portable::win32_window;

namespace {

constexpr std::int64_t P = vp::host_window::refresh_period_ns;

// One fake system: a single window, a scripted wait and message queue, and a log of calls.
struct Fake {
    ww::Procedure procedure = nullptr;
    std::intptr_t user_data = 0;
    bool alive = false;
    bool registered = false;
    bool foreground = true;
    bool timer_created_ok = true;
    std::deque<bool> arm_results;        // SetWaitableTimer results, then true
    std::deque<std::uint32_t> waits;     // MsgWaitForMultipleObjectsEx results, then input (1)
    std::deque<ww::Message> queue;       // for PeekMessageW and GetMessageW
    bool quit = false;
    std::uintptr_t set_timer_result = 1;
    std::int32_t get_message_failure = 0;  // GetMessageW returns -1 after this many calls (0: never)
    std::uint32_t last_error = 0;
    ww::Icon class_icon = nullptr;  // the icon of the registered class
    // Runs before a message is dispatched, with the context of the window.
    std::function<void(vp::WindowContext&, const ww::Message&)> before_dispatch;

    std::vector<std::int64_t> due_times;
    std::vector<std::string> calls;
    int invalidations = 0;
    int peeks = 0;
    int wait_calls = 0;
    int get_messages = 0;
    int destroys = 0;
    bool user_data_cleared_before_destroy = false;
    int stretch_calls = 0;
    ww::BitmapInfoHeader stretch_header{};
    int stretch_args[8]{};
    int stretch_mode = 0;
    const void* stretch_bits = nullptr;
};

Fake fake;
const auto window = reinterpret_cast<ww::Window>(std::uintptr_t{0x1000});
int timer_object = 0;
int cursor_object = 0;
int icon_object = 0;

std::intptr_t call(std::uint32_t message, std::uintptr_t wparam = 0, std::intptr_t lparam = 0) {
    return fake.procedure(window, message, wparam, lparam);
}

std::int32_t fake_destroy(ww::Window) {
    if (!fake.alive) return 0;
    ++fake.destroys;
    fake.calls.push_back("DestroyWindow");
    fake.user_data_cleared_before_destroy = fake.user_data == 0;
    fake.alive = false;
    call(ww::wm_destroy);
    return 1;
}

std::intptr_t fake_default(ww::Window, std::uint32_t message, std::uintptr_t, std::intptr_t) {
    if (message == ww::wm_nccreate) return 1;
    if (message == ww::wm_close) fake_destroy(window);
    return 0;
}

std::intptr_t fake_dispatch(const ww::Message* m) {
    if (fake.before_dispatch && fake.user_data != 0) {
        fake.before_dispatch(*reinterpret_cast<vp::WindowContext*>(fake.user_data), *m);
    }
    return fake.alive ? call(m->message, m->wparam, m->lparam) : 0;
}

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

ww::Api fake_api() {
    ww::Api api{};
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
    api.AdjustWindowRect = [](ww::Rect* r, std::uint32_t, std::int32_t) -> std::int32_t {
        r->left -= 8;
        r->top -= 31;
        r->right += 8;
        r->bottom += 8;
        return 1;
    };
    api.CreateWindowExW = [](std::uint32_t, const wchar_t*, const wchar_t*, std::uint32_t, std::int32_t,
                             std::int32_t, std::int32_t width, std::int32_t height, ww::Window, void*, ww::Instance,
                             void* param) -> ww::Window {
        fake.calls.push_back("CreateWindowExW " + std::to_string(width) + "x" + std::to_string(height));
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
    api.GetWindowLongPtrW = [](ww::Window, int) { return fake.user_data; };
    api.SetWindowLongPtrW = [](ww::Window, int, std::intptr_t v) {
        const std::intptr_t old = fake.user_data;
        fake.user_data = v;
        return old;
    };
    api.DefWindowProcW = fake_default;
    api.GetMessageW = [](ww::Message* m, ww::Window, std::uint32_t, std::uint32_t) -> std::int32_t {
        ++fake.get_messages;
        if (fake.get_message_failure != 0 && fake.get_messages >= fake.get_message_failure) return -1;
        if (take(m)) return m->message == ww::wm_quit ? 0 : 1;
        *m = ww::Message{window, ww::wm_timer, 1, 0, 0, 0, 0};  // the 4 ms timer
        return 1;
    };
    api.PeekMessageW = [](ww::Message* m, ww::Window, std::uint32_t, std::uint32_t, std::uint32_t) -> std::int32_t {
        ++fake.peeks;
        return take(m) ? 1 : 0;
    };
    api.TranslateMessage = [](const ww::Message*) -> std::int32_t { return 0; };
    api.DispatchMessageW = fake_dispatch;
    api.SendMessageW = [](ww::Window, std::uint32_t m, std::uintptr_t w, std::intptr_t l) -> std::intptr_t {
        return fake.alive ? call(m, w, l) : 0;
    };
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
    api.PostQuitMessage = [](int) { fake.quit = true; };
    api.DestroyWindow = fake_destroy;
    api.InvalidateRect = [](ww::Window, const ww::Rect* r, std::int32_t erase) -> std::int32_t {
        EXPECT_EQ(r, nullptr);
        EXPECT_EQ(erase, 0);
        ++fake.invalidations;
        return 1;
    };
    api.BeginPaint = [](ww::Window, ww::PaintStruct* ps) -> ww::DeviceContext {
        ps->context = reinterpret_cast<ww::DeviceContext>(std::uintptr_t{0x2000});
        return ps->context;
    };
    api.EndPaint = [](ww::Window, const ww::PaintStruct*) -> std::int32_t { return 1; };
    api.GetClientRect = [](ww::Window, ww::Rect* r) -> std::int32_t {
        *r = ww::Rect{0, 0, 1280, 800};
        return 1;
    };
    api.GetForegroundWindow = []() -> ww::Window { return fake.foreground ? window : nullptr; };
    api.SetStretchBltMode = [](ww::DeviceContext, int mode) {
        fake.stretch_mode = mode;
        return 1;
    };
    api.StretchDIBits = [](ww::DeviceContext, int xd, int yd, int wd, int hd, int xs, int ys, int ws, int hs,
                           const void* bits, const ww::BitmapInfo* info, std::uint32_t usage, std::uint32_t rop) {
        ++fake.stretch_calls;
        fake.stretch_header = info->header;
        const int args[8] = {xd, yd, wd, hd, xs, ys, ws, hs};
        std::copy(std::begin(args), std::end(args), fake.stretch_args);
        fake.stretch_bits = bits;
        EXPECT_EQ(usage, ww::dib_rgb_colors);
        EXPECT_EQ(rop, ww::srccopy);
        return hs;
    };
    api.GetModuleHandleW = [](const wchar_t*) -> ww::Instance { return &cursor_object; };
    api.CreateWaitableTimerExW = [](void*, const wchar_t*, std::uint32_t flags, std::uint32_t access) -> ww::Handle {
        fake.calls.push_back("CreateWaitableTimerExW");
        EXPECT_EQ(flags, 2u);
        EXPECT_EQ(access, 0x100002u);
        return fake.timer_created_ok ? &timer_object : nullptr;
    };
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

ww::Message message(std::uint32_t id, std::uintptr_t wparam = 0, std::intptr_t lparam = 0) {
    return ww::Message{window, id, wparam, lparam, 0, 0, 0};
}

bool contains(const std::vector<std::string>& calls, const std::string& call_name) {
    return std::find(calls.begin(), calls.end(), call_name) != calls.end();
}

// A joystick whose readings the test sets.
struct FakeStick final : vp::host_joystick::Device {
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
    vp::WindowPlatform platform{fake_api(), [this] { return std::make_unique<FakeStick>(&stick); },
                                [] { return std::unique_ptr<vp::audio::Device>(); }};

    WindowRun() {
        // A completed configuration: no first-run setup, the title menu at once.
        vt::write_bytes(configuration(), {1, 3, 2, 2, 1, 1, 0, 0, 0, 10});
        fake = Fake{};
        unsetenv("VESK_LEGACY_WINDOW_TIMER");
        unsetenv("VESK_UI_TEST_SCENE");
    }
    void show() {
        const auto& t = vt::title_references();
        vp::show_window(platform, t.op1, t.sft1, t.sft2, t.car, t.slb1, t.sl, assets);
    }
    std::filesystem::path configuration() const { return dir.path() / "PAVO.CFG"; }
};

// A context driven message by message, its window made through the fake.
struct Procedure {
    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_maine_assets(dir.path(), false);
    vp::host_joystick::Reading stick{};
    ww::Api api = fake_api();
    std::optional<vp::WindowApiScope> scope;
    std::unique_ptr<vp::WindowContext> context;
    std::vector<vp::menu::Input> inputs;
    bool quit_on_input = false;

    explicit Procedure(bool traced = false) {
        if (traced) assets.window_trace = (dir.path() / "trace").string();
        fake = Fake{};
        scope.emplace(api);
        const auto& t = vt::title_references();
        context = std::make_unique<vp::WindowContext>(api, t.op1, t.sft1, t.sft2, t.car, t.slb1, t.sl, assets,
                                                      std::make_unique<FakeStick>(&stick));
        context->menu_input = [this](vp::FrontEnd&, vp::menu::Input input) {
            inputs.push_back(input);
            return quit_on_input;
        };
        ww::WindowClass c;
        c.procedure = vp::title_window_proc;
        api.RegisterClassW(&c);
        api.CreateWindowExW(0, nullptr, nullptr, 0, 0, 0, 1280, 800, nullptr, nullptr, nullptr, context.get());
    }
    vp::host_window::Keys keys() const { return context->keyboard.keys(); }
    bool held(vp::host_window::HostKey key) const { return keys()[static_cast<std::size_t>(key)]; }
};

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
    for (const char* value : {"0", "11", " 1", "", "1 "}) EXPECT_FALSE(vp::legacy_window_timer(value)) << value;
    EXPECT_FALSE(vp::legacy_window_timer(nullptr));
}

TEST(WindowPump, DueTimesAreRoundedUpToWholeHundredNanoseconds) {
    EXPECT_EQ(vp::window_due_time(1000, 5000), -1);  // past
    EXPECT_EQ(vp::window_due_time(1000, 1000), -1);
    EXPECT_EQ(vp::window_due_time(1001, 1000), -1);  // 1 ns ahead
    EXPECT_EQ(vp::window_due_time(1100, 1000), -1);
    EXPECT_EQ(vp::window_due_time(1101, 1000), -2);  // 101 ns ahead
    EXPECT_EQ(vp::window_due_time(P, 0), -177233);
}

TEST(WindowPump, TheWaitableTimerIsArmedForEachDeadlineAndTheRunEndsOnClose) {
    WindowRun run;
    fake.waits = {0, 0, 1};
    fake.queue = {message(ww::wm_close)};
    run.show();
    EXPECT_TRUE(contains(fake.calls, "CreateWindowExW 1296x839"));  // the client area widened by the frame
    EXPECT_EQ(fake.class_icon, &icon_object);
    EXPECT_TRUE(contains(fake.calls, "CreateWaitableTimerExW"));
    ASSERT_EQ(fake.due_times.size(), 3u);  // at the start and after each of the two ticks
    for (const std::int64_t due : fake.due_times) {
        EXPECT_LT(due, 0);
        EXPECT_GE(due, -(P + 99) / 100);
    }
    EXPECT_FALSE(contains(fake.calls, "SetTimer 1 4"));
    // The timer is cancelled and closed at the end, after the window is gone.
    ASSERT_GE(fake.calls.size(), 2u);
    EXPECT_EQ(fake.calls[fake.calls.size() - 2], "CancelWaitableTimer");
    EXPECT_EQ(fake.calls.back(), "CloseHandle");
    EXPECT_EQ(fake.destroys, 1);
}

TEST(WindowPump, TheLegacyVariableSelectsTheFourMillisecondTimer) {
    WindowRun run;
    setenv("VESK_LEGACY_WINDOW_TIMER", "1", 1);
    fake.queue = {message(ww::wm_timer, 1), message(ww::wm_close)};
    run.show();
    unsetenv("VESK_LEGACY_WINDOW_TIMER");
    EXPECT_FALSE(contains(fake.calls, "CreateWaitableTimerExW"));
    EXPECT_TRUE(contains(fake.calls, "SetTimer 1 4"));
    EXPECT_EQ(fake.wait_calls, 0);
}

TEST(WindowPump, FailingToMakeOrArmTheTimerFallsBackToTheLegacyPump) {
    {
        WindowRun run;
        fake.timer_created_ok = false;
        fake.queue = {message(ww::wm_close)};
        run.show();
        EXPECT_TRUE(contains(fake.calls, "SetTimer 1 4"));
        EXPECT_FALSE(contains(fake.calls, "CloseHandle"));
    }
    {
        WindowRun run;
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
        fake.arm_results = {true, false};
        fake.waits = {0};
        fake.queue = {message(ww::wm_close)};
        run.show();
        EXPECT_EQ(fake.wait_calls, 1);
        EXPECT_TRUE(contains(fake.calls, "SetTimer 1 4"));
    }
}

TEST(WindowPump, TimerAndMessageFailuresEndTheRunWithTheWindowDestroyed) {
    struct Case {
        std::function<void()> script;
        const char* message;
    };
    const Case cases[] = {
        {[] { fake.waits = {ww::wait_failed}; }, "Win32 frame wait failed"},
        {[] {
             setenv("VESK_LEGACY_WINDOW_TIMER", "1", 1);
             fake.get_message_failure = 1;
         },
         "Win32 message retrieval failed"},
        {[] {
             setenv("VESK_LEGACY_WINDOW_TIMER", "1", 1);
             fake.set_timer_result = 0;
         },
         "cannot create MAIN frame timer"},
        {[] {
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
        unsetenv("VESK_LEGACY_WINDOW_TIMER");
        EXPECT_EQ(fake.destroys, 1) << c.message;
        EXPECT_TRUE(fake.user_data_cleared_before_destroy) << c.message;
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
        if (*c.message == '\0') {
            fake.queue = {message(ww::wm_close)};
            run.show();
            EXPECT_EQ(fake.destroys, 1);
            continue;
        }
        vt::expect_throw_message<std::runtime_error>([&] { run.show(); }, c.message);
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
    vt::expect_throw_message<std::runtime_error>([&] { without_data->enable_audio_output(none); },
                                                 "audio output requires one application owner");
    auto front = vt::front_end(&assets);
    front->enable_audio_output(none);
    ASSERT_NE(front->audio_output, nullptr);
    vt::expect_throw_message<std::runtime_error>([&] { front->enable_audio_output(none); },
                                                 "audio output requires one application owner");
}

TEST(WindowPump, AWakeTakesAtMostSixtyFourMessages) {
    WindowRun run;
    for (int i = 0; i < 100; ++i) fake.queue.push_back(message(0x0200));  // mouse moves
    fake.queue.push_back(message(ww::wm_close));
    fake.waits = {1, 1};
    run.show();
    // 64 on the first wake, the remaining 36 and the close on the second, then WM_QUIT.
    EXPECT_EQ(fake.wait_calls, 2);
    EXPECT_EQ(fake.peeks, 64 + 38);
}

TEST(WindowPump, ClosingDuringTheTitleSavesAFullRecordAndDuringMainNothing) {
    {
        WindowRun run;
        vt::write_bytes(run.configuration(), {1, 3, 2, 2, 1, 1, 9, 9, 9, 10});  // 6..8 kept by updates only
        fake.queue = {message(ww::wm_close)};
        run.show();
        const auto bytes = vt::read_bytes(run.configuration());
        ASSERT_EQ(bytes.size(), vp::configuration::record_size);
        EXPECT_EQ(bytes[6] | bytes[7] | bytes[8], 0);  // the full form
    }
    {
        WindowRun run;
        // The game started meanwhile; the record as it was then stays.
        std::vector<std::uint8_t> before;
        fake.queue = {message(0x0400), message(ww::wm_close)};
        fake.before_dispatch = [&](vp::WindowContext& c, const ww::Message& m) {
            if (m.message != 0x0400) return;
            c.front_end.application.start_normal(vp::application::Playchar{0}, vp::application::ShotType{0});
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
    fake.queue = {message(0x0400), message(ww::wm_keydown, 0x1B, key_lparam(0x01, false))};
    fake.before_dispatch = [&](vp::WindowContext& c, const ww::Message& m) {
        if (m.message != 0x0400) return;
        c.menu_input = [&](vp::FrontEnd& front, vp::menu::Input input) {
            EXPECT_EQ(input, vp::menu::Input::cancel);
            ++quits;
            front.close_window();  // what the title menu's quit does
            return true;
        };
    };
    run.show();  // a second close_window would fail: OP is left already
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(fake.destroys, 1);
    EXPECT_EQ(vt::read_bytes(run.configuration()).size(), vp::configuration::record_size);
}

// The end of the session: the query is answered yes; the end itself saves what a close saves,
// before the message returns, once, and ends the run. A session end that was called off changes
// nothing.
TEST(WindowPump, TheSessionsEndSavesOnceBeforeTheMessageReturns) {
    const std::vector<std::uint8_t> partial{1, 3, 2, 2, 1, 1, 9, 9, 9, 10};
    {
        WindowRun run;
        vt::write_bytes(run.configuration(), partial);
        std::intptr_t answer = 0;
        std::vector<std::uint8_t> when_it_returned;
        fake.queue = {message(0x0400)};
        fake.before_dispatch = [&](vp::WindowContext&, const ww::Message& m) {
            if (m.message != 0x0400) return;
            answer = call(ww::wm_queryendsession);
            // A close already under way: its WM_CLOSE waits in the queue behind the session's end.
            fake.queue.push_back(message(ww::wm_close));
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
            EXPECT_TRUE(name == "PAVO.CFG" || name == "ZEPHRA.SCR") << name;  // no temporary file left
        }
    }
    {
        WindowRun run;
        vt::write_bytes(run.configuration(), partial);
        fake.queue = {message(ww::wm_endsession, 0), message(ww::wm_close)};
        fake.before_dispatch = [&](vp::WindowContext&, const ww::Message& m) {
            if (m.message != ww::wm_close) return;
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
            c.front_end.application.start_normal(vp::application::Playchar{0}, vp::application::ShotType{0});
            before = vt::read_bytes(run.configuration());
        };
        run.show();
        ASSERT_FALSE(before.empty());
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
    vp::console_close::Closer closer([&](ww::Window w) {
        posted.push_back(w);
        fake.queue.push_back(message(ww::wm_close));
    });
    run.platform.console = &closer;
    EXPECT_FALSE(closer.handle(vp::console_close::ctrl_c_event));  // no window yet
    fake.queue = {message(0x0400)};
    fake.before_dispatch = [&](vp::WindowContext&, const ww::Message& m) {
        if (m.message != 0x0400) return;
        EXPECT_TRUE(closer.handle(vp::console_close::ctrl_c_event));
        EXPECT_TRUE(closer.handle(vp::console_close::ctrl_break_event));
    };
    run.show();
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
        c.menu_input = [](vp::FrontEnd&, vp::menu::Input) -> bool { throw std::domain_error("menu broke"); };
    };
    vt::expect_throw_message<std::domain_error>([&] { run.show(); }, "menu broke");
    EXPECT_EQ(fake.destroys, 1);
    EXPECT_TRUE(fake.user_data_cleared_before_destroy);
    EXPECT_EQ(fake.queue.size(), 1u);  // the close was never taken
    EXPECT_TRUE(contains(fake.calls, "CloseHandle"));
}

TEST(WindowPump, AnAudioDeviceThatFailsIsReportedOnceAndTheWindowRunsOn) {
    WindowRun run;
    run.assets.muted = false;
    run.platform.audio = []() -> std::unique_ptr<vp::audio::Device> { throw std::runtime_error("no device"); };
    fake.queue = {message(0x0400), message(ww::wm_timer, 1), message(ww::wm_timer, 1), message(ww::wm_close)};
    fake.before_dispatch = [](vp::WindowContext& c, const ww::Message& m) {
        if (m.message == ww::wm_timer) c.schedule.deadline = vp::host_window::now_ns() - P;
    };
    setenv("VESK_LEGACY_WINDOW_TIMER", "1", 1);
    testing::internal::CaptureStderr();
    run.show();
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("VESK_LEGACY_WINDOW_TIMER");
    EXPECT_EQ(err, "Audio output disabled: no device\n");
}

TEST(WindowPump, UiInspectionNeedsAMutedTracedWindowAndAKnownScene) {
    WindowRun run;
    setenv("VESK_UI_TEST_SCENE", "ending", 1);
    vt::expect_throw_message<std::runtime_error>([&] { run.show(); },
                                                 "UI inspection requires a muted traced window");
    EXPECT_FALSE(contains(fake.calls, "RegisterClassW"));  // before the window opens
    unsetenv("VESK_UI_TEST_SCENE");
}

TEST(WindowPump, UiInspectionSeedsTheNameEntryOrTheEndingAsAStillScreen) {
    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_maine_assets(dir.path(), false);
    assets.window_trace = (dir / "trace").string();
    {
        auto front = vt::front_end(&assets);
        front->ensure_op_sound();  // as the window's first steps enter the title's sound
        vt::expect_throw_message<std::runtime_error>([&] { front->seed_ui_window("registration"); },
                                                     "registration fixture requires fresh OP");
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
        EXPECT_EQ(front->ending->phase, 1);
        EXPECT_EQ(front->screen, 3u);
        EXPECT_EQ(front->startup, nullptr);
    }
    {
        // A clock whose counts rise at half speed: the MAIN fade's 273 counts need more than the
        // 300 refreshes the seeding grants.
        auto front = vt::front_end(&assets);
        front->ensure_op_sound();
        front->clock.count_increment = 32768;
        vt::expect_throw_message<std::runtime_error>([&] { front->seed_ui_window("ending"); },
                                                     "UI fixture did not enter Ending");
        ASSERT_NE(front->ending, nullptr);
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
    c.schedule.deadline = vp::host_window::now_ns() - 10 * P;
    const std::int64_t before = vp::host_window::now_ns();
    call(ww::wm_timer, 1);
    const std::int64_t after = vp::host_window::now_ns();
    EXPECT_EQ(c.schedule.completed, 4u);
    EXPECT_EQ(c.schedule.admitted, 4u);
    EXPECT_GE(c.schedule.deadline, before + P);
    EXPECT_LE(c.schedule.deadline, after + P);
}

TEST(WindowProcedure, AnEarlyTickRunsNothingAndInvalidatesOnlyOnABlinkChange) {
    Procedure p;
    vp::WindowContext& c = *p.context;
    c.schedule.deadline = vp::host_window::now_ns() + 1'000'000'000;
    const std::int64_t deadline = c.schedule.deadline;
    call(ww::wm_timer, 1);
    EXPECT_EQ(c.schedule.completed, 0u);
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
        const std::int64_t start = vp::host_window::now_ns() - 1;
        c.schedule.deadline = start;
        call(ww::wm_timer, 1);
        // The deadline moves by the slowdown the refresh leaves.
        const std::uint16_t slowdown = c.front_end.slowdown();
        slowed = slowed || slowdown == 2;
        EXPECT_EQ(c.schedule.deadline, start + (slowdown == 2 ? 35'446'454 : 17'723'227));
    }
    EXPECT_TRUE(slowed);
    EXPECT_GE(fake.invalidations, 1);  // live MAIN is animated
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
        for (const std::uint32_t down : {ww::wm_keydown, ww::wm_syskeydown}) {
            call(down, row.vk, key_lparam(row.scan, row.extended));
            int held = 0;
            for (bool k : p.keys()) held += k ? 1 : 0;
            if (row.key) {
                EXPECT_TRUE(p.held(*row.key));
                EXPECT_EQ(held, 1);
            } else {
                EXPECT_EQ(held, 0);
            }
            call(down + 1, row.vk, key_lparam(row.scan, row.extended, false, true));
            for (bool k : p.keys()) EXPECT_FALSE(k);
        }
    }
}

TEST(WindowProcedure, OnlyFirstPressesGiveMenuInputs) {
    Procedure p;
    using I = vp::menu::Input;
    call(ww::wm_keydown, 0x0D, key_lparam(0x1C, false));
    // Holding Enter: the auto-repeats reach the keyboard but give no further confirm.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(call(ww::wm_keydown, 0x0D, key_lparam(0x1C, false, true)), 0);
    EXPECT_TRUE(p.held(vp::host_window::HostKey::enter));
    call(ww::wm_keyup, 0x0D, key_lparam(0x1C, false, false, true));
    call(ww::wm_keydown, 0x26, key_lparam(0x48, true));     // up arrow
    call(ww::wm_keydown, 0x26, key_lparam(0x48, false));    // keypad 8 without NumLock
    call(ww::wm_keydown, 0x68, key_lparam(0x48, false));    // keypad 8 with NumLock: none
    call(ww::wm_keydown, 0x28, key_lparam(0x50, true));
    call(ww::wm_keydown, 0x25, key_lparam(0x4B, true));
    call(ww::wm_keydown, 0x27, key_lparam(0x4D, true));
    call(ww::wm_keydown, 0x5A, key_lparam(0x2C, false));
    call(ww::wm_keydown, 0x0D, key_lparam(0x1C, true));     // keypad Enter
    call(ww::wm_syskeydown, 0x0D, key_lparam(0x1C, false));  // a system key gives none
    call(ww::wm_keydown, 0x1B, key_lparam(0x01, false));
    const std::vector<I> expected{I::confirm, I::up,      I::up,      I::down, I::left,
                                  I::right,   I::confirm, I::confirm, I::cancel};
    EXPECT_EQ(p.inputs, expected);
    EXPECT_TRUE(p.held(vp::host_window::HostKey::keypad8));
    EXPECT_EQ(fake.destroys, 0);  // no input asked to quit

    // A quit by confirm or cancel destroys the window; by an arrow it only repaints.
    p.quit_on_input = true;
    const int invalidations = fake.invalidations;
    call(ww::wm_keydown, 0x28, key_lparam(0x50, true, false, false));
    EXPECT_EQ(fake.destroys, 0);
    EXPECT_EQ(fake.invalidations, invalidations + 1);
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
    EXPECT_EQ(call(ww::wm_keydown, 0x1B, key_lparam(0x01, false)), 0);
    EXPECT_TRUE(p.inputs.empty());
    EXPECT_EQ(fake.invalidations, invalidations + 1);
    EXPECT_EQ(vp::host_window::input(p.keys(), true).word & vp::host_window::input_escape,
              vp::host_window::input_escape);
    c.front_end.game.reset();
}

TEST(WindowProcedure, LosingFocusReleasesTheKeys) {
    Procedure p;
    call(ww::wm_keydown, 0x5A, key_lparam(0x2C, false));
    EXPECT_TRUE(p.held(vp::host_window::HostKey::z));
    call(ww::wm_killfocus);
    EXPECT_FALSE(p.held(vp::host_window::HostKey::z));
    call(ww::wm_setfocus);
    call(ww::wm_keydown, 0x58, key_lparam(0x2D, false));
    EXPECT_TRUE(p.held(vp::host_window::HostKey::x));
}

TEST(WindowProcedure, JoystickButtonsCountOnlyAfterAllWereReleasedOnce) {
    Procedure p;
    vp::WindowContext& c = *p.context;
    const auto tick = [&](std::uint8_t buttons) {
        p.stick = {0, static_cast<std::uint8_t>(~buttons)};
        c.schedule.deadline = vp::host_window::now_ns() - 1;
        call(ww::wm_timer, 1);
    };
    tick(0x20);  // plugged in with the first button held
    EXPECT_EQ(c.joystick.pressed, 0);
    EXPECT_TRUE(p.inputs.empty());
    tick(0x00);
    tick(0x21);  // up and the first button together: up first, then confirm
    EXPECT_EQ(p.inputs, (std::vector<vp::menu::Input>{vp::menu::Input::up, vp::menu::Input::confirm}));
    tick(0x21);  // still held: nothing new
    EXPECT_EQ(p.inputs.size(), 2u);
    fake.foreground = false;  // leaving the foreground forgets the device
    tick(0x21);
    EXPECT_EQ(c.joystick.index, -1);
    fake.foreground = true;
    tick(0x21);
    EXPECT_EQ(p.inputs.size(), 2u);
    tick(0x00);
    tick(0x10);
    EXPECT_EQ(p.inputs.back(), vp::menu::Input::cancel);
}

TEST(WindowProcedure, PaintStretchesTheWholeFrameOntoTheClientArea) {
    Procedure p;
    const vp::Frame& frame = p.context->front_end.frame;
    ASSERT_EQ(frame.width, 640u);  // a paint before the first refresh shows the constructor's frame
    call(ww::wm_paint);
    ASSERT_EQ(fake.stretch_calls, 1);
    EXPECT_EQ(fake.stretch_mode, ww::coloroncolor);
    EXPECT_EQ(fake.stretch_header.size, 40u);
    EXPECT_EQ(fake.stretch_header.width, 640);
    EXPECT_EQ(fake.stretch_header.height, -400);
    EXPECT_EQ(fake.stretch_header.planes, 1);
    EXPECT_EQ(fake.stretch_header.bit_count, 32);
    EXPECT_EQ(fake.stretch_header.compression, 0u);
    const int expected[8] = {0, 0, 1280, 800, 0, 0, 640, 400};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(fake.stretch_args[i], expected[i]) << i;
    EXPECT_EQ(fake.stretch_bits, frame.pixels.data());
}

TEST(WindowProcedure, AnInstalledSourceIsRefusedAndEndsTheRunThroughTheContext) {
    Procedure p;
    vp::WindowContext& c = *p.context;
    vp::pc98_input::ByteSource stray;
    c.front_end.input_source = &stray;
    c.schedule.deadline = vp::host_window::now_ns() - 1;
    EXPECT_EQ(call(ww::wm_timer, 1), 0);  // nothing crosses the dispatch
    ASSERT_TRUE(c.failure);
    vt::expect_throw_message<std::runtime_error>([&] { std::rethrow_exception(c.failure); },
                                                 "invalid frontend byte source");
    EXPECT_EQ(fake.destroys, 1);
    EXPECT_EQ(fake.user_data, 0);
    EXPECT_EQ(c.window, nullptr);
    c.front_end.input_source = nullptr;
}

TEST(WindowProcedure, ATracedWindowWritesARowPerRefreshAndPaintAndAnUntracedOneNone) {
    for (const bool traced : {false, true}) {
        Procedure p(traced);
        vp::WindowContext& c = *p.context;
        c.schedule.deadline = vp::host_window::now_ns() - P - 1;  // two refreshes due
        call(ww::wm_timer, 1);
        call(ww::wm_paint);
        EXPECT_EQ(c.trace.enabled, traced);
        EXPECT_EQ(c.trace.refresh_rows, traced ? 2u : 0u);
        EXPECT_EQ(c.trace.present_rows, traced ? 1u : 0u);
        EXPECT_EQ(c.schedule.completed, 2u);
    }
}
