// What the window costs the player each refresh, on SDL's dummy video driver through the window
// substitute: one WM_TIMER in live MAIN (the refresh, the MAIN picture and the paint of the
// doubled frame onto the window surface), which should stay under 1 ms, the doubling alone, and
// one paint of the picture scaled onto the window surface of a screen-sized window, as on a
// display without a GPU renderer.

#include "frontend/view_window.hpp"
#include "support/front_end_fixture.hpp"
#include "support/main_runner.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

namespace vp = vesk::portable;
namespace vt = vesk::test;
namespace ww = vesk::portable::win32_window;

namespace {

struct NoStick final : vp::host_joystick::Device {
    vp::host_joystick::Reading read() override { return {}; }
};

// A window in live MAIN: the game of a new run on screen 2 with its sprite banks.
struct LiveMainWindow {
    vt::TempDir dir;
    vp::MainAssets assets = vt::front_end_assets(dir.path(), false);
    std::unique_ptr<vt::MainRun> run = vt::MainRun::new_game({});
    ww::Api api = ww::system_api();
    std::unique_ptr<vp::WindowApiScope> scope;
    std::unique_ptr<vp::WindowContext> context;

    LiveMainWindow() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        scope = std::make_unique<vp::WindowApiScope>(api);
        const auto& t = vt::title_references();
        context = std::make_unique<vp::WindowContext>(api, t.op1, t.sft1, t.sft2, t.car, t.slb1, t.sl, assets,
                                                      std::make_unique<NoStick>());
        vp::open_title_window(*context);
        vp::FrontEnd& front = context->front_end;
        front.advance(0, true);
        front.sprites = std::make_unique<vp::MainSprites>(assets);
        front.game = std::move(run->state);
        front.screen = 2;
    }
    ~LiveMainWindow() {
        context->front_end.game.reset();
        if (context->window != nullptr) api.DestroyWindow(context->window);
    }
};

void BM_WindowTickInLiveMain(benchmark::State& state) {
    LiveMainWindow w;
    vp::WindowContext& c = *w.context;
    for (auto _ : state) {
        c.schedule.deadline = vp::host_window::now_ns() - 1;
        w.api.SendMessageW(c.window, ww::wm_timer, 1, 0);
        w.api.SendMessageW(c.window, ww::wm_paint, 0, 0);
    }
    if (c.failure) state.SkipWithError("the window failed");
}
BENCHMARK(BM_WindowTickInLiveMain)->Unit(benchmark::kMicrosecond);

// A window of the substitute sized as a screen, and the rectangle the picture is drawn to.
struct Screen {
    int width, height;  // the window's client area
    int x, y, picture_width, picture_height;
};

struct ScreenWindow {
    ww::Api api = ww::system_api();
    ww::Window window = nullptr;

    explicit ScreenWindow(const Screen& screen) {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ww::WindowClass c;
        c.procedure = api.DefWindowProcW;
        c.class_name = L"ScaledPaintBench";
        api.RegisterClassW(&c);  // once a process; a second registration fails harmlessly
        window = api.CreateWindowExW(0, L"ScaledPaintBench", L"bench", ww::ws_overlappedwindow | ww::ws_visible,
                                     0, 0, screen.width, screen.height, nullptr, nullptr, nullptr, nullptr);
    }
    ~ScreenWindow() {
        if (window != nullptr) api.DestroyWindow(window);
    }
};

// The doubling of the live MAIN frame onto a 1280x800 window surface. A paint redraws only what
// changed since the last one:
// argument 1 alternates two frames that differ in every pixel (the most a paint can cost),
// argument 0 paints the same frame again (a still screen).
void BM_WindowDoubling(benchmark::State& state) {
    LiveMainWindow live;
    const ScreenWindow w(Screen{1280, 800, 0, 0, 1280, 800});
    const std::vector<std::uint32_t>& frame = live.context->front_end.frame.pixels;
    std::vector<std::uint32_t> other(frame);
    for (std::uint32_t& p : other) p ^= 0x010101;
    const bool changing = state.range(0) != 0;
    ww::BitmapInfo info;
    info.header = {40, 640, -400, 1, 32, 0, 0, 0, 0, 0, 0};
    ww::PaintStruct ps;
    const ww::DeviceContext dc = w.api.BeginPaint(w.window, &ps);
    bool flip = false;
    for (auto _ : state) {
        flip = changing && !flip;
        benchmark::DoNotOptimize(w.api.StretchDIBits(dc, 0, 0, 1280, 800, 0, 0, 640, 400,
                                                     flip ? other.data() : frame.data(), &info, ww::dib_rgb_colors,
                                                     ww::srccopy));
    }
    w.api.EndPaint(w.window, &ps);
}
BENCHMARK(BM_WindowDoubling)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// A picture as the window paints it: a scrolling game (the play field moves one row a paint, so
// every row of it changes; the panels beside it stay) or a still title.
enum class Picture { scrolling, still };

std::uint32_t texture(std::uint32_t x, std::uint32_t y) {
    // Tiles of 16 with a grain that differs from row to row, as a drawn background has.
    const std::uint32_t tile = ((x / 16) * 0x9E3779B1u ^ (y / 16) * 0x85EBCA6Bu) >> 8;
    return (tile & 0x7F7F7F) + (((x * 3 + y * 5) & 7) * 0x080808);
}

std::vector<std::uint32_t> picture(Picture kind, std::uint32_t scroll) {
    std::vector<std::uint32_t> frame(640 * 400);
    for (std::uint32_t y = 0; y < 400; ++y) {
        for (std::uint32_t x = 0; x < 640; ++x) {
            std::uint32_t& p = frame[y * 640 + x];
            if (kind == Picture::still) {
                p = (y < 240 ? 0x102040 + (y / 8) * 0x010203 : 0x204010) ^ ((x / 8 + y / 16) % 5 == 0 ? 0xC0C0C0 : 0);
            } else if (x >= 32 && x < 416) {
                p = texture(x, y + 400 - scroll);
            } else {
                p = 0x303030 + ((x / 8) % 3) * 0x101010;
            }
        }
    }
    return frame;
}

// One paint of `frame` as the window makes it: the black bands around the picture, then the
// picture scaled into its rectangle.
void paint_scaled(const ScreenWindow& w, const Screen& screen, const std::vector<std::uint32_t>& frame) {
    ww::BitmapInfo info;
    info.header = {40, 640, -400, 1, 32, 0, 0, 0, 0, 0, 0};
    ww::PaintStruct ps;
    const ww::DeviceContext dc = w.api.BeginPaint(w.window, &ps);
    const int right = screen.x + screen.picture_width;
    const int bottom = screen.y + screen.picture_height;
    const int bands[4][4] = {{0, 0, screen.width, screen.y},
                             {0, bottom, screen.width, screen.height - bottom},
                             {0, screen.y, screen.x, screen.picture_height},
                             {right, screen.y, screen.width - right, screen.picture_height}};
    for (const auto& band : bands) {
        if (band[2] > 0 && band[3] > 0) w.api.PatBlt(dc, band[0], band[1], band[2], band[3], ww::blackness);
    }
    w.api.SetStretchBltMode(dc, ww::coloroncolor);
    benchmark::DoNotOptimize(w.api.StretchDIBits(dc, screen.x, screen.y, screen.picture_width, screen.picture_height,
                                                 0, 0, 640, 400, frame.data(), &info, ww::dib_rgb_colors,
                                                 ww::srccopy));
    w.api.EndPaint(w.window, &ps);
}

// A scrolling picture alternates two frames one row apart; a still one paints the same frame.
void BM_WindowScaledPaint(benchmark::State& state, Picture kind, Screen screen) {
    ScreenWindow w(screen);
    if (w.window == nullptr) {
        state.SkipWithError("no window");
        return;
    }
    const std::vector<std::uint32_t> frames[2] = {picture(kind, 0), picture(kind, kind == Picture::scrolling)};
    paint_scaled(w, screen, frames[0]);
    std::size_t n = 0;
    for (auto _ : state) paint_scaled(w, screen, frames[++n & 1]);
}

constexpr Screen doubled{1280, 800, 0, 0, 1280, 800};
constexpr Screen full_hd{1920, 1080, 96, 0, 1728, 1080};
constexpr Screen uhd{3840, 2160, 192, 0, 3456, 2160};
constexpr Screen uhd_integer{3840, 2160, 320, 80, 3200, 2000};
BENCHMARK_CAPTURE(BM_WindowScaledPaint, scrolling_1280x800, Picture::scrolling, doubled)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowScaledPaint, still_1280x800, Picture::still, doubled)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowScaledPaint, scrolling_1728x1080, Picture::scrolling, full_hd)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowScaledPaint, still_1728x1080, Picture::still, full_hd)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowScaledPaint, scrolling_3456x2160, Picture::scrolling, uhd)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowScaledPaint, still_3456x2160, Picture::still, uhd)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowScaledPaint, scrolling_3200x2000, Picture::scrolling, uhd_integer)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_WindowScaledPaint, still_3200x2000, Picture::still, uhd_integer)->Unit(benchmark::kMicrosecond);

}  // namespace
