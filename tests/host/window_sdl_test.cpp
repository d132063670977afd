// The SDL2 substitute's windows and message queue, on SDL's dummy video driver: classes,
// creation, the message order, focus, title, cursor and close messages from SDL events and
// signals, and timers (the keys are window_keys_sdl_test.cpp). Creation without a display runs in
// fresh processes.

#include "tests/host/substitute_window.hpp"

#include "host/icon.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace vesk::test::window_substitute;

TEST(WindowSubstitute, ClassesRegisterOnceAndCreationCarriesTheParameter) {
    SubstituteWindow w;
    ASSERT_NE(w.window, nullptr);
    EXPECT_EQ(creation_parameter, &w.parameter);
    ww::WindowClass c;
    c.procedure = record_proc;
    c.class_name = L"SubstituteTestClass";
    EXPECT_EQ(w.api.RegisterClassW(&c), 0);
    EXPECT_EQ(w.api.GetLastError(), 1410u);
    ww::Rect client;
    ASSERT_NE(w.api.GetClientRect(w.window, &client), 0);
    EXPECT_EQ(client.right - client.left, 1280);
    EXPECT_EQ(client.bottom - client.top, 800);
    EXPECT_EQ(w.api.GetForegroundWindow(), w.window);
    EXPECT_EQ(w.api.SetWindowLongPtrW(w.window, ww::gwlp_userdata, 42), 0);
    EXPECT_EQ(w.api.GetWindowLongPtrW(w.window, ww::gwlp_userdata), 42);
}

TEST(WindowSubstitute, AClassWithTheProgramIconGivesItsWindowsTheDrawnIcon) {
    SubstituteWindow plain;  // its class has no icon
    ASSERT_NE(plain.window, nullptr);
    EXPECT_TRUE(sub::icon(plain.window).pixels.empty());

    const ww::Api& api = plain.api;
    EXPECT_EQ(api.LoadIconW(nullptr, reinterpret_cast<const wchar_t*>(std::uintptr_t{2})), nullptr);
    EXPECT_EQ(api.GetLastError(), ww::error_resource_name_not_found);
    ww::WindowClass c;
    c.procedure = record_proc;
    c.class_name = L"SubstituteIconClass";
    c.icon = api.LoadIconW(nullptr, reinterpret_cast<const wchar_t*>(ww::program_icon));
    ASSERT_NE(c.icon, nullptr);
    if (api.RegisterClassW(&c) == 0) {
        EXPECT_EQ(api.GetLastError(), ww::error_class_already_exists);
    }
    const ww::Window window = api.CreateWindowExW(0, L"SubstituteIconClass", L"icon", ww::ws_visible, 0, 0, 64, 40,
                                                  nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    const sub::Surface shown = sub::icon(window);
    EXPECT_EQ(shown.width, 64);
    EXPECT_EQ(shown.height, 64);
    EXPECT_EQ(shown.pixels, vesk::portable::icon::pixels(64));
    plain.api.DestroyWindow(window);
    plain.drain();
}

TEST(WindowSubstitute, FocusEventsBecomeFocusMessagesAndTheForegroundWindow) {
    SubstituteWindow w;
    ASSERT_TRUE(sub::push_focus(w.window, false));
    auto focus = w.messages_of(ww::wm_setfocus, ww::wm_killfocus);
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(focus[0].message, ww::wm_killfocus);
    EXPECT_EQ(w.api.GetForegroundWindow(), nullptr);
    ASSERT_TRUE(sub::push_focus(w.window, true));
    focus = w.messages_of(ww::wm_setfocus, ww::wm_killfocus);
    ASSERT_EQ(focus.size(), 1u);
    EXPECT_EQ(focus[0].message, ww::wm_setfocus);
    EXPECT_EQ(w.api.GetForegroundWindow(), w.window);
}

// The title goes to SDL as UTF-8, whatever the characters; a destroyed window has none to set.
TEST(WindowSubstitute, SetWindowTextGivesSdlTheTitleAsUtf8) {
    SubstituteWindow w;
    EXPECT_EQ(sub::title(w.window), "test");
    EXPECT_EQ(w.api.SetWindowTextW(w.window, L"VESK Rodu 64 - Paused - press a key to play on"), 1);
    EXPECT_EQ(sub::title(w.window), "VESK Rodu 64 - Paused - press a key to play on");
    EXPECT_EQ(w.api.SetWindowTextW(w.window, L"\u00e9\u30b2\U0001F600"), 1);
    EXPECT_EQ(sub::title(w.window), "\xc3\xa9\xe3\x82\xb2\xf0\x9f\x98\x80");
    EXPECT_EQ(w.api.SetWindowTextW(w.window, L""), 1);
    EXPECT_EQ(sub::title(w.window), "");

    ASSERT_NE(w.api.DestroyWindow(w.window), 0);
    w.drain();
    EXPECT_EQ(w.api.SetWindowTextW(w.window, L"gone"), 0);
    EXPECT_EQ(w.api.GetLastError(), 1400u);
    EXPECT_EQ(sub::title(w.window), "");
    w.window = nullptr;
}

TEST(WindowSubstitute, CloseDestroysTheWindowAndQuitEndsGetMessage) {
    SubstituteWindow w;
    ASSERT_TRUE(sub::push_close(w.window));
    const std::optional<int> code = w.drain();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 7);
    bool destroyed = false;
    for (const Seen& s : seen) destroyed = destroyed || s.message == ww::wm_destroy;
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(w.api.DestroyWindow(w.window), 0);
    EXPECT_EQ(w.api.GetLastError(), 1400u);
    w.api.PostQuitMessage(3);
    ww::Message m;
    EXPECT_EQ(w.api.GetMessageW(&m, nullptr, 0, 0), 0);
    EXPECT_EQ(m.message, ww::wm_quit);
    EXPECT_EQ(m.wparam, 3u);
    w.window = nullptr;
}

std::size_t count_of(std::uint32_t message) {
    std::size_t n = 0;
    for (const Seen& s : seen) n += s.message == message ? 1 : 0;
    return n;
}

// Dispatches messages, waiting for them, until WM_QUIT (its code) or for a second (GetMessage
// would wait for good when no message comes).
std::optional<int> run_until_quit(SubstituteWindow& w) {
    const auto start = std::chrono::steady_clock::now();
    ww::Message m;
    while (ms_since(start) < 1'000'000) {
        if (w.api.PeekMessageW(&m, nullptr, 0, 0, ww::pm_remove) == 0) {
            w.api.MsgWaitForMultipleObjectsEx(0, nullptr, 10, ww::qs_allinput_touch_pointer, ww::mwmo_inputavailable);
            continue;
        }
        if (m.message == ww::wm_quit) return static_cast<int>(m.wparam);
        w.api.DispatchMessageW(&m);
    }
    return std::nullopt;
}

TEST(WindowSubstitute, SdlQuitClosesTheWindowOnceLikeTheCloseButton) {
    for (const int closes : {0, 1}) {
        SubstituteWindow w;
        if (closes != 0) {
            ASSERT_TRUE(sub::push_close(w.window));
        }
        ASSERT_TRUE(sub::push_quit());
        ASSERT_TRUE(sub::push_quit());
        EXPECT_EQ(run_until_quit(w), std::optional<int>(7)) << closes;
        EXPECT_EQ(count_of(ww::wm_close), 1u) << closes;
        EXPECT_EQ(count_of(ww::wm_destroy), 1u) << closes;
        w.window = nullptr;
    }
    // Without a window a quit asks nothing of anyone.
    ASSERT_TRUE(sub::push_quit());
    ww::Message m;
    EXPECT_EQ(ww::system_api().PeekMessageW(&m, nullptr, 0, 0, ww::pm_remove), 0);
}

// SIGTERM (as from timeout or kill) and SIGHUP (the terminal closed) end the run through WM_CLOSE;
// the handlers stay while the game saves, so a second signal can neither kill the process nor
// close anything again.
TEST(WindowSubstitute, SigtermAndSighupBecomeOneCloseAndASecondSignalIsAbsorbed) {
    struct Case {
        int signal;
        const char* name;
    };
    std::string ignored;
    for (const Case& c : {Case{SIGTERM, "SIGTERM"}, Case{SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(c.name);
        SubstituteWindow w;
        struct sigaction taken {};
        ASSERT_EQ(sigaction(c.signal, nullptr, &taken), 0);
        if (taken.sa_handler == SIG_IGN) {
            ignored = ignored + " " + c.name;
            continue;
        }
        ASSERT_NE(taken.sa_handler, SIG_DFL) << "the window does not take the signal";
        ASSERT_EQ(std::raise(c.signal), 0);
        ASSERT_EQ(std::raise(c.signal), 0);
        EXPECT_EQ(run_until_quit(w), std::optional<int>(7));
        EXPECT_EQ(count_of(ww::wm_close), 1u);
        w.window = nullptr;
        seen.clear();
        ASSERT_EQ(std::raise(c.signal), 0);
        ww::Message m;
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(w.api.MsgWaitForMultipleObjectsEx(0, nullptr, 5, 0, 0), ww::wait_timeout);
        }
        EXPECT_EQ(w.api.PeekMessageW(&m, nullptr, 0, 0, ww::pm_remove), 0);
        EXPECT_TRUE(seen.empty());
    }
    if (!ignored.empty()) GTEST_SKIP() << "ignored in this process:" << ignored;
}

// A signal ignored by the parent (as under nohup) stays ignored; over the default the handler goes
// in with SA_RESTART, and the close it asks for is taken at the very next message call, with no
// SDL event queued.
TEST(WindowSubstitute, ASignalClosesOnlyOverTheDefaultDisposition) {
    struct Restore {
        struct sigaction before {};
        Restore() { sigaction(SIGUSR2, nullptr, &before); }
        ~Restore() { sigaction(SIGUSR2, &before, nullptr); }
    } restore;
    SubstituteWindow w;
    struct sigaction set {};
    set.sa_handler = SIG_IGN;
    ASSERT_EQ(sigaction(SIGUSR2, &set, nullptr), 0);
    EXPECT_FALSE(sub::detail::close_on_signal(SIGUSR2));
    struct sigaction now {};
    ASSERT_EQ(sigaction(SIGUSR2, nullptr, &now), 0);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
    ASSERT_EQ(std::raise(SIGUSR2), 0);
    ww::Message m;
    EXPECT_EQ(w.api.PeekMessageW(&m, nullptr, 0, 0, ww::pm_remove), 0);

    set.sa_handler = SIG_DFL;
    ASSERT_EQ(sigaction(SIGUSR2, &set, nullptr), 0);
    EXPECT_TRUE(sub::detail::close_on_signal(SIGUSR2));
    ASSERT_EQ(sigaction(SIGUSR2, nullptr, &now), 0);
    EXPECT_NE(now.sa_handler, SIG_DFL);
    EXPECT_NE(now.sa_handler, SIG_IGN);
    EXPECT_NE(now.sa_flags & SA_RESTART, 0);
    // Once installed it is no longer the default: a second call leaves it alone.
    EXPECT_FALSE(sub::detail::close_on_signal(SIGUSR2));
    ASSERT_EQ(std::raise(SIGUSR2), 0);
    ASSERT_EQ(std::raise(SIGUSR2), 0);
    ASSERT_EQ(w.api.PeekMessageW(&m, nullptr, 0, 0, ww::pm_remove), 1);
    EXPECT_EQ(m.message, ww::wm_close);
    EXPECT_EQ(m.window, w.window);
    w.api.DispatchMessageW(&m);
    EXPECT_EQ(w.drain(), std::optional<int>(7));
    EXPECT_EQ(count_of(ww::wm_close), 1u);
    w.window = nullptr;
}

TEST(WindowSubstitute, TheFourMillisecondTimerPostsTimerMessages) {
    SubstituteWindow w;
    ASSERT_EQ(w.api.SetTimer(w.window, 1, 4, nullptr), 1u);
    const auto start = std::chrono::steady_clock::now();
    ww::Message m;
    int timers = 0;
    while (timers < 3 && ms_since(start) < 5'000'000) {
        ASSERT_EQ(w.api.GetMessageW(&m, nullptr, 0, 0), 1);
        if (m.message == ww::wm_timer) {
            EXPECT_EQ(m.wparam, 1u);
            ++timers;
        }
        w.api.DispatchMessageW(&m);
    }
    EXPECT_EQ(timers, 3);
    EXPECT_GE(ms_since(start), 12'000);
}

TEST(WindowSubstitute, AOneShotTimerWakesTheWaitOnceAtItsDueTime) {
    SubstituteWindow w;
    const ww::Handle timer = w.api.CreateWaitableTimerExW(nullptr, nullptr, ww::create_waitable_timer_high_resolution,
                                                          ww::timer_access);
    ASSERT_NE(timer, nullptr);
    const std::int64_t due = -20'000;  // 2 ms
    ASSERT_NE(w.api.SetWaitableTimer(timer, &due, 0, nullptr, nullptr, 0), 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(w.api.MsgWaitForMultipleObjectsEx(1, &timer, ww::infinite, ww::qs_allinput_touch_pointer,
                                                ww::mwmo_inputavailable),
              0u);
    EXPECT_GE(ms_since(start), 2'000);
    // One shot: the next wait times out.
    EXPECT_EQ(w.api.MsgWaitForMultipleObjectsEx(1, &timer, 5, ww::qs_allinput_touch_pointer, ww::mwmo_inputavailable),
              ww::wait_timeout);
    // Input waiting wakes the wait with the index after the handles.
    ASSERT_TRUE(sub::push_key(w.window, {"Z"}));
    EXPECT_EQ(w.api.MsgWaitForMultipleObjectsEx(1, &timer, 1000, ww::qs_allinput_touch_pointer,
                                                ww::mwmo_inputavailable),
              1u);
    w.drain();
    EXPECT_NE(w.api.CancelWaitableTimer(timer), 0);
    EXPECT_NE(w.api.CloseHandle(timer), 0);
    EXPECT_EQ(w.api.MsgWaitForMultipleObjectsEx(1, &timer, 0, 0, 0), ww::wait_failed);
}

namespace {

// A window of the substitute in this (fresh) process with no display at all and SDL_VIDEODRIVER
// as given (null: unset).
bool window_without_display(const char* driver) {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_RUNTIME_DIR"}) unsetenv(name);
    if (driver == nullptr) {
        unsetenv("SDL_VIDEODRIVER");
    } else {
        setenv("SDL_VIDEODRIVER", driver, 1);
    }
    const ww::Api api = ww::system_api();
    ww::WindowClass c;
    c.procedure = record_proc;
    c.class_name = L"FreshProcessClass";
    if (api.RegisterClassW(&c) == 0) return false;
    return api.CreateWindowExW(0, L"FreshProcessClass", L"test", ww::ws_overlappedwindow | ww::ws_visible,
                               ww::cw_usedefault, ww::cw_usedefault, 1280, 800, nullptr, nullptr, nullptr,
                               nullptr) != nullptr;
}

}  // namespace

// SDL's video starts once per process, so each case runs in a process of its own. Without a
// display no driver that shows windows starts and SDL must not fall back to one that shows
// nothing, quietly; only a headless driver named in SDL_VIDEODRIVER runs without a display.
TEST(WindowSubstituteDeathTest, WithoutADisplayOnlyAChosenHeadlessDriverMakesAWindow) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    if (std::filesystem::exists("/dev/dri")) GTEST_SKIP() << "a console display may serve KMSDRM here";
    EXPECT_EXIT(std::exit(window_without_display(nullptr) ? 0 : 1), testing::ExitedWithCode(1), testing::IsEmpty());
    EXPECT_EXIT(std::exit(window_without_display("x11") ? 0 : 1), testing::ExitedWithCode(1), "");
    EXPECT_EXIT(std::exit(window_without_display("offscreen") ? 0 : 1), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(window_without_display("dummy") ? 0 : 1), testing::ExitedWithCode(0), "");
}



// The mouse over the window asks for the cursor, once while a request waits; SetCursor(null)
// hides SDL's cursor and any cursor shows it.
TEST(WindowSubstitute, MouseMovesAskForTheCursorAndSetCursorHidesIt) {
    SubstituteWindow w;
    ASSERT_TRUE(sub::push_mouse_move(w.window, 10, 10));
    ASSERT_TRUE(sub::push_mouse_move(w.window, 11, 10));
    const auto asked = w.messages_of(ww::wm_setcursor, ww::wm_setcursor);
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].lparam & 0xFFFF, ww::htclient);
    EXPECT_EQ(asked[0].lparam >> 16, ww::wm_mousemove);
    const ww::Cursor arrow = w.api.LoadCursorW(nullptr, reinterpret_cast<const wchar_t*>(ww::idc_arrow));
    w.api.SetCursor(arrow);
    EXPECT_NE(w.api.SetCursor(nullptr), nullptr);  // it was shown
    EXPECT_EQ(w.api.SetCursor(arrow), nullptr);    // it was hidden
    EXPECT_NE(w.api.SetCursor(arrow), nullptr);
}
