// The window, its frame pump and its window procedure. Order is behaviour here: the context's
// members are built in declaration order, the set-up steps of show_window run in a fixed order,
// and one WM_TIMER reads the host clock once and runs exactly the refreshes due by then.

#include "frontend/view_window.hpp"

#include "frontend/view_render.hpp"

#include <cstdlib>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>

namespace vesk::portable {

namespace {

namespace ww = win32_window;

thread_local const ww::Api* active_window_api = nullptr;

bool front_end_menu_input(FrontEnd& front, menu::Input input) { return front.input(input); }

// The joystick's newly pressed buttons as menu inputs (joins with the front end's joystick_menu):
// up, down, left, right, first button (confirm), second button (cancel, not in live MAIN).
bool window_joystick_menu(WindowContext& c) {
    static constexpr std::pair<std::uint8_t, menu::Input> buttons[] = {
        {host_joystick::stick_up, menu::Input::up},         {host_joystick::stick_down, menu::Input::down},
        {host_joystick::stick_left, menu::Input::left},     {host_joystick::stick_right, menu::Input::right},
        {host_joystick::button1, menu::Input::confirm},     {host_joystick::button2, menu::Input::cancel},
    };
    for (const auto& [bit, input] : buttons) {
        if ((c.joystick.pressed & bit) == 0) continue;
        if (input == menu::Input::cancel && c.front_end.screen == 2 && c.front_end.game) continue;
        if (c.menu_input(c.front_end, input)) return true;
    }
    return false;
}

WindowContext* context_of(const ww::Api& api, ww::Window window) {
    return reinterpret_cast<WindowContext*>(api.GetWindowLongPtrW(window, ww::gwlp_userdata));
}

void invalidate_window(const ww::Api& api, ww::Window window) { api.InvalidateRect(window, nullptr, 0); }

// --- Key, paint and refresh steps ---

std::intptr_t key_message(WindowContext& c, ww::Window window, std::uint32_t message, std::uintptr_t wparam,
                          std::intptr_t lparam) {
    const ww::Api& api = *c.api;
    const auto virtual_key = static_cast<std::uint32_t>(wparam);
    const auto bits = static_cast<std::uint32_t>(lparam);
    if (const auto key = host_window::host_key_for_virtual_key(virtual_key, bits)) {
        const bool pressed = message == ww::wm_keydown || message == ww::wm_syskeydown;
        c.keyboard.key(*key, pressed, host_window::now_ns());
    }
    if (message != ww::wm_keydown) return api.DefWindowProcW(window, message, wparam, lparam);
    if ((bits & ww::key_previous) != 0) return 0;
    const std::optional<menu::Input> input = window_menu_input(virtual_key);
    if (!input) return api.DefWindowProcW(window, message, wparam, lparam);
    if (*input == menu::Input::cancel && c.front_end.screen == 2 && c.front_end.game) {
        // Escape in live MAIN reaches the game through the keyboard only.
        invalidate_window(api, window);
        return 0;
    }
    const bool quit = c.menu_input(c.front_end, *input);
    if (quit && (*input == menu::Input::confirm || *input == menu::Input::cancel)) {
        api.DestroyWindow(window);
        return 0;
    }
    invalidate_window(api, window);
    return 0;
}

void paint_window(WindowContext& c, ww::Window window) {
    const ww::Api& api = *c.api;
    const std::int64_t t0 = c.trace.enabled ? host_window::now_ns() : 0;
    ww::PaintStruct ps;
    const ww::DeviceContext dc = api.BeginPaint(window, &ps);
    ww::Rect client;
    api.GetClientRect(window, &client);
    const Frame& frame = c.front_end.frame;
    ww::BitmapInfo info;
    info.header.size = sizeof(ww::BitmapInfoHeader);
    info.header.width = static_cast<std::int32_t>(frame.width);
    info.header.height = -static_cast<std::int32_t>(frame.height);
    info.header.planes = 1;
    info.header.bit_count = 32;
    info.header.compression = ww::bi_rgb;
    if (!frame.pixels.empty()) {
        api.SetStretchBltMode(dc, ww::coloroncolor);
        api.StretchDIBits(dc, 0, 0, client.right - client.left, client.bottom - client.top, 0, 0,
                          static_cast<int>(frame.width), static_cast<int>(frame.height), frame.pixels.data(), &info,
                          ww::dib_rgb_colors, ww::srccopy);
    }
    api.EndPaint(window, &ps);
    if (c.trace.enabled) c.trace.present(c.schedule.completed, t0, host_window::now_ns(), true);
}

// Keeps the front end's input pointers installed only while the refresh runs.
struct InstalledSource {
    FrontEnd& front;
    InstalledSource(FrontEnd& f, pc98_input::ByteSource* source,
                    std::function<void(const pc98_input::Observation&)>* observer)
        : front(f) {
        front.input_source = source;
        front.input_observer = observer;
    }
    ~InstalledSource() {
        front.input_source = nullptr;
        front.input_observer = nullptr;
    }
    InstalledSource(const InstalledSource&) = delete;
    InstalledSource& operator=(const InstalledSource&) = delete;
};

void refresh_tick(WindowContext& c, ww::Window window) {
    const ww::Api& api = *c.api;
    FrontEnd& front = c.front_end;
    const std::int64_t now = host_window::now_ns();
    c.schedule.admitted = 0;
    bool repaint = front.observe_text_time(now);
    while (c.schedule.admitted <= 3 && now >= c.schedule.deadline) {
        const bool foreground = api.GetForegroundWindow() == window;
        c.joystick.update(foreground);
        if (window_joystick_menu(c)) {
            api.DestroyWindow(window);
            return;
        }
        const std::uint8_t pressed = c.joystick.pressed;
        const host_window::Input in = host_window::input(c.keyboard.keys(), foreground);
        const std::uint8_t held = c.joystick.held;
        const auto word = static_cast<std::uint16_t>(in.word | (held & 0x2F) | ((held << 7) & 0x0800));

        bool focus = false;
        std::int64_t port_time = 0;
        const bool traced = c.trace.enabled;
        pc98_input::ByteSource source = c.joystick.source(
            c.keyboard.elapsed_source(
                [&]() {
                    focus = api.GetForegroundWindow() == window;
                    return host_window::now_ns();
                },
                [&](pc98_input::Operation) {
                    if (traced) port_time = host_window::now_ns();
                }),
            [&]() {
                focus = api.GetForegroundWindow() == window;
                return focus;
            });
        std::function<void(const pc98_input::Observation&)> observer;
        if (traced) {
            observer = [&](const pc98_input::Observation& observation) {
                c.trace.input_poll(c.schedule.completed + 1, port_time, host_window::now_ns(), observation, focus,
                                   front.window_snapshot());
            };
        }

        const std::uint16_t slow_before = front.slowdown();
        const std::int64_t deadline_before = c.schedule.deadline;
        const std::int64_t t_begin = traced ? host_window::now_ns() : 0;
        const bool animated_before = front.animated();
        require_view(source.group && source.shift &&
                         static_cast<bool>(source.joystick_present) == static_cast<bool>(source.joystick_byte) &&
                         front.input_sampler == nullptr && front.input_source == nullptr,
                     "invalid frontend byte source");
        std::int64_t t_end = 0;
        {
            const InstalledSource installed(front, &source, &observer);
            front.advance(word, in.shift, true);
        }
        if (traced) t_end = host_window::now_ns();
        repaint = repaint || animated_before || pressed != 0 || front.animated();
        c.schedule.complete(front.slowdown());
        if (traced) {
            c.trace.refresh(c.schedule.completed, t_begin, t_end, deadline_before, host_window::Input{word, in.shift},
                            foreground, slow_before, front.slowdown(), front.window_snapshot());
        }
    }
    const std::int64_t skipped = c.schedule.resync(now, front.slowdown());
    if (c.trace.enabled) c.trace.resync(now, skipped, front.slowdown());
    if (repaint) invalidate_window(api, window);
}

// What closing the window saves: the options when the title runs. Once only, as the close
// leaves the title.
void close_window_once(WindowContext& context) {
    FrontEnd& front = context.front_end;
    if (front.application.program == application::Program::op) front.close_window();
}

std::intptr_t window_dispatch(const ww::Api& api, WindowContext* c, ww::Window window, std::uint32_t message,
                       std::uintptr_t wparam, std::intptr_t lparam) {
    if (message == ww::wm_nccreate) {
        const auto* create = reinterpret_cast<const ww::CreateStruct*>(lparam);
        api.SetWindowLongPtrW(window, ww::gwlp_userdata, reinterpret_cast<std::intptr_t>(create->create_params));
        auto* context = static_cast<WindowContext*>(create->create_params);
        if (context != nullptr) context->window = window;
        return api.DefWindowProcW(window, message, wparam, lparam);
    }
    if (c == nullptr) {
        if (message == ww::wm_destroy) {
            api.PostQuitMessage(0);
            return 0;
        }
        return api.DefWindowProcW(window, message, wparam, lparam);
    }
    switch (message) {
    case ww::wm_keydown:
    case ww::wm_keyup:
    case ww::wm_syskeydown:
    case ww::wm_syskeyup: return key_message(*c, window, message, wparam, lparam);
    case ww::wm_setfocus:
    case ww::wm_killfocus:
        c->keyboard.focus(message == ww::wm_setfocus, host_window::now_ns());
        return api.DefWindowProcW(window, message, wparam, lparam);
    case ww::wm_destroy:
        c->window = nullptr;
        api.PostQuitMessage(0);
        return 0;
    case ww::wm_queryendsession: return 1;
    case ww::wm_endsession:
        if (wparam != 0) {
            close_window_once(*c);
            api.DestroyWindow(window);
        }
        return 0;
    case ww::wm_paint: paint_window(*c, window); return 0;
    case ww::wm_timer: refresh_tick(*c, window); return 0;
    default: return api.DefWindowProcW(window, message, wparam, lparam);
    }
}

// Destroys the window with its user data cleared first, so that its last messages find no context.
void destroy_without_context(const ww::Api& api, WindowContext& c) {
    const ww::Window window = c.window;
    if (window == nullptr) return;
    c.window = nullptr;
    api.SetWindowLongPtrW(window, ww::gwlp_userdata, 0);
    api.DestroyWindow(window);
}

// --- The pump ---

bool arm_frame_timer(const ww::Api& api, ww::Handle timer, std::int64_t deadline) {
    const std::int64_t due = window_due_time(deadline, host_window::now_ns());
    return api.SetWaitableTimer(timer, &due, 0, nullptr, nullptr, 0) != 0;
}

void legacy_pump(const ww::Api& api, WindowContext& c, bool timer_started) {
    if (!timer_started) {
        require_view(api.SetTimer(c.window, window_timer_id, window_timer_ms, nullptr) != 0,
                     "cannot create MAIN frame timer");
    }
    ww::Message message;
    for (;;) {
        const std::int32_t got = api.GetMessageW(&message, nullptr, 0, 0);
        require_view(got != -1, "Win32 message retrieval failed");
        if (got == 0) return;
        api.TranslateMessage(&message);
        api.DispatchMessageW(&message);
        if (c.failure) return;
    }
}

// True when WM_QUIT ended the pump.
bool waitable_pump(const ww::Api& api, WindowContext& c, ww::Handle timer) {
    for (;;) {
        const std::uint32_t woke =
            api.MsgWaitForMultipleObjectsEx(1, &timer, ww::infinite, ww::qs_allinput_touch_pointer,
                                            ww::mwmo_inputavailable);
        require_view(woke != ww::wait_failed, "Win32 frame wait failed");
        if (woke == ww::wait_object_0) {
            const ww::Window window = c.window;
            if (window != nullptr) api.SendMessageW(window, ww::wm_timer, window_timer_id, 0);
            if (c.failure) return true;
            if (!arm_frame_timer(api, timer, c.schedule.deadline)) {
                require_view(c.window != nullptr &&
                                 api.SetTimer(c.window, window_timer_id, window_timer_ms, nullptr) != 0,
                             "cannot restore MAIN frame timer");
                return false;
            }
            continue;
        }
        ww::Message message;
        for (std::uint32_t n = 0; n < window_messages_per_wake; ++n) {
            if (api.PeekMessageW(&message, nullptr, 0, 0, ww::pm_remove) == 0) break;
            if (message.message == ww::wm_quit) return true;
            api.TranslateMessage(&message);
            api.DispatchMessageW(&message);
            if (c.failure) return true;
        }
    }
}

struct TimerHandle {
    const ww::Api& api;
    ww::Handle handle = nullptr;
    ~TimerHandle() {
        if (handle == nullptr) return;
        api.CancelWaitableTimer(handle);
        api.CloseHandle(handle);
    }
};

struct WindowOwner {
    const ww::Api& api;
    WindowContext& context;
    ~WindowOwner() { destroy_without_context(api, context); }
};

// Tells the console's closer that the run is over, after the window is gone, also on a failure.
struct ConsoleRun {
    console_close::Closer* closer;
    ~ConsoleRun() {
        if (closer != nullptr) closer->finished();
    }
};

}  // namespace

// --- Front-end members of the window ---

void FrontEnd::enable_audio_output(audio::DeviceFactory factory) {
    require_view(assets != nullptr && !audio_output, "audio output requires one application owner");
    audio_output = std::make_unique<audio::Output>(assets->muted, std::move(factory), [](const std::string& error) {
        std::cerr << "Audio output disabled: " << error << '\n';
        std::cerr.flush();
    });
}

void FrontEnd::seed_ui_window(const std::string& scene) {
    require_view(assets != nullptr && assets->muted && !assets->window_trace.empty(),
                 "UI inspection requires a muted traced window");
    startup.reset();
    startup_renderer.reset();
    setup.reset();
    setup_renderer.reset();
    auto store = std::make_unique<score_file::HostStore>(std::filesystem::path(assets->save_dir));
    score_store = std::move(store);
    reopen_score_store = false;
    if (scene != "registration" && scene != "ending") throw std::runtime_error("unknown UI inspection scene");
    const bool name_entry = scene == "registration";
    if (name_entry) {
        require_view(registration_gate && application.program == application::Program::op,
                     "registration fixture requires fresh OP");
    }
    // A finished first game: default options, 318 title frames, a normal start, stage 6.
    application.apply_options(menu::Options{1, 3, 2, 2, 1, 1});
    for (int i = 0; i < 318; ++i) application.advance_op_menu_frame();
    application.start_normal(application::Playchar{0}, application::ShotType{0});
    for (int i = 0; i < 5; ++i) application.advance_main_stage();
    application::RunStatistics run;
    run.score_digits[6] = 1;
    if (name_entry) {
        application.finish_main(run, application::EndSequence::good_ending, {});
        begin_registration(0, 2);
        frame = render();
        return;
    }
    ending = std::make_unique<maine::Ending>(application, run, application::EndSequence::good_ending, assets->ending,
                                             [] {}, false, timeline.get(), &clock);
    for (int i = 0; i < 300 && ending->phase == 0; ++i) {
        ending->advance_elapsed(refresh_period_ns, [] { return std::uint16_t{0}; }, {}, {});
    }
    require_view(ending->phase == 1, "UI fixture did not enter Ending");
    screen = 3;
    frame = render();
}

void FrontEnd::close_window() {
    application.apply_options(menu.options);
    if (configuration_store) configuration_store->save(menu.options, true);
    application.exit_from_op();
    release_sound();
}

// --- The window ---

WindowContext::WindowContext(const ww::Api& api_, const PiImage& op1, const CdgSheet& sft1, const CdgSheet& sft2,
                             const CdgSheet& car, const PiImage& slb1, const CdgSheet& sl, const MainAssets& assets,
                             std::unique_ptr<host_joystick::Device> joystick_device)
    : trace(assets.window_trace, assets.muted),
      front_end(op1, sft1, sft2, car, slb1, sl, &assets, gameplay::Mode::ordinary),
      schedule{host_window::now_ns() + host_window::refresh_period_ns, 0, 0},
      keyboard(host_window::now_ns(), host_window::Keyboard::available_cpu),
      joystick(std::move(joystick_device)),
      api(&api_),
      menu_input(front_end_menu_input) {}

WindowApiScope::WindowApiScope(const ww::Api& api) : previous_(active_window_api) { active_window_api = &api; }

WindowApiScope::~WindowApiScope() { active_window_api = previous_; }

std::intptr_t title_window_proc(ww::Window window, std::uint32_t message, std::uintptr_t wparam,
                                std::intptr_t lparam) {
    const ww::Api* api = active_window_api;
    if (api == nullptr) return 0;
    WindowContext* c = message == ww::wm_nccreate ? nullptr : context_of(*api, window);
    try {
        return window_dispatch(*api, c, window, message, wparam, lparam);
    } catch (...) {
        if (c != nullptr) {
            if (!c->failure) c->failure = std::current_exception();
            if (c->window == nullptr) c->window = window;
            destroy_without_context(*api, *c);
        }
        return 0;
    }
}

std::int64_t window_due_time(std::int64_t deadline, std::int64_t now) {
    const std::int64_t d = deadline - now;
    if (d <= 0) return -1;
    return -((d + 99) / 100);
}

bool legacy_window_timer(const char* value) { return value != nullptr && std::string(value) == "1"; }

std::optional<menu::Input> window_menu_input(std::uint32_t virtual_key) {
    switch (virtual_key) {
    case 0x26: return menu::Input::up;
    case 0x28: return menu::Input::down;
    case 0x25: return menu::Input::left;
    case 0x27: return menu::Input::right;
    case 0x0D:
    case 0x5A: return menu::Input::confirm;
    case 0x1B: return menu::Input::cancel;
    default: return std::nullopt;
    }
}

WindowPlatform system_window_platform() {
    return WindowPlatform{ww::system_api(), [] { return host_joystick::platform_device(); },
                          [] { return audio::platform_device(); }, console_close::system_closer()};
}

void open_title_window(WindowContext& context) {
    const ww::Api& api = *context.api;
    ww::WindowClass window_class;
    window_class.procedure = title_window_proc;
    window_class.instance = api.GetModuleHandleW(nullptr);
    window_class.cursor = api.LoadCursorW(nullptr, reinterpret_cast<const wchar_t*>(ww::idc_arrow));
    window_class.icon = api.LoadIconW(window_class.instance, reinterpret_cast<const wchar_t*>(ww::program_icon));
    window_class.class_name = window_class_name;
    if (api.RegisterClassW(&window_class) == 0) {
        require_view(api.GetLastError() == ww::error_class_already_exists, "cannot register Win32 title class");
    }
    ww::Rect rect{0, 0, window_client_width, window_client_height};
    api.AdjustWindowRect(&rect, ww::ws_overlappedwindow, 0);
    const ww::Window window =
        api.CreateWindowExW(0, window_class_name, L"VESK Rodu 64", ww::ws_overlappedwindow | ww::ws_visible,
                            ww::cw_usedefault, ww::cw_usedefault, rect.right - rect.left, rect.bottom - rect.top,
                            nullptr, nullptr, window_class.instance, &context);
    require_view(window != nullptr, "cannot create Win32 title window");
    context.window = window;
}

void show_window(const PiImage& op1, const CdgSheet& sft1, const CdgSheet& sft2, const CdgSheet& car,
                 const PiImage& slb1, const CdgSheet& sl, const MainAssets& assets) {
    show_window(system_window_platform(), op1, sft1, sft2, car, slb1, sl, assets);
}

void show_window(const WindowPlatform& platform, const PiImage& op1, const CdgSheet& sft1, const CdgSheet& sft2,
                 const CdgSheet& car, const PiImage& slb1, const CdgSheet& sl, const MainAssets& assets) {
    const ww::Api& api = platform.api;
    const WindowApiScope scope(api);
    WindowContext context(api, op1, sft1, sft2, car, slb1, sl, assets,
                          platform.joystick ? platform.joystick() : nullptr);
    FrontEnd& front = context.front_end;
    front.enable_audio_output(platform.audio);
    front.enable_configuration();
    front.enable_registration();
    front.real_time_gate = true;
    if (const char* scene = std::getenv("VESK_UI_TEST_SCENE")) front.seed_ui_window(scene);

    const ConsoleRun console{platform.console};
    const WindowOwner owner{api, context};
    open_title_window(context);
    if (context.failure) std::rethrow_exception(context.failure);
    if (platform.console != nullptr) platform.console->opened(context.window);

    {
        TimerHandle timer{api};
        bool legacy = legacy_window_timer(std::getenv("VESK_LEGACY_WINDOW_TIMER"));
        if (!legacy) {
            timer.handle = api.CreateWaitableTimerExW(nullptr, nullptr, ww::create_waitable_timer_high_resolution,
                                                      ww::timer_access);
            legacy = timer.handle == nullptr || !arm_frame_timer(api, timer.handle, context.schedule.deadline);
            if (legacy) {
                legacy_pump(api, context, false);
            } else if (!waitable_pump(api, context, timer.handle)) {
                legacy_pump(api, context, true);
            }
        } else {
            legacy_pump(api, context, false);
        }
        if (context.failure) std::rethrow_exception(context.failure);

        close_window_once(context);
        context.trace.finish(front.window_snapshot());
    }
}

}  // namespace vesk::portable
