// What the window costs the player each refresh, on SDL's dummy video driver through the window
// substitute: one WM_TIMER in live MAIN (the refresh, the MAIN picture and the paint of the
// doubled frame onto the window surface), which should stay under 1 ms, and the doubling alone.

#include "frontend/view_window.hpp"
#include "support/front_end_fixture.hpp"
#include "support/main_runner.hpp"
#include "support/temp_dir.hpp"

#include <benchmark/benchmark.h>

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

// The doubling onto the window surface. A paint redraws only what changed since the last one:
// argument 1 alternates two frames that differ in every pixel (the most a paint can cost),
// argument 0 paints the same frame again (a still screen).
void BM_WindowDoubling(benchmark::State& state) {
    LiveMainWindow w;
    const std::vector<std::uint32_t>& frame = w.context->front_end.frame.pixels;
    std::vector<std::uint32_t> other(frame);
    for (std::uint32_t& p : other) p ^= 0x010101;
    const bool changing = state.range(0) != 0;
    ww::BitmapInfo info;
    info.header = {40, 640, -400, 1, 32, 0, 0, 0, 0, 0, 0};
    ww::PaintStruct ps;
    const ww::DeviceContext dc = w.api.BeginPaint(w.context->window, &ps);
    bool flip = false;
    for (auto _ : state) {
        flip = changing && !flip;
        benchmark::DoNotOptimize(w.api.StretchDIBits(dc, 0, 0, 1280, 800, 0, 0, 640, 400,
                                                     flip ? other.data() : frame.data(), &info, ww::dib_rgb_colors,
                                                     ww::srccopy));
    }
    w.api.EndPaint(w.context->window, &ps);
}
BENCHMARK(BM_WindowDoubling)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
