// Fuzzes the drawing primitives: sheet bytes (parsed as BFNT and as CD2), cel, position, scale,
// flash and palette index through every primitive, the index readers, the writer shapes, the
// circle outline and the wave raster into a 640x400 frame. Only the documented exceptions may
// escape a call, and the frame's buffers keep their size.

#include "bosses/circles.hpp"
#include "bosses/super_wave.hpp"
#include "frontend/view_draw.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vp = vesk::portable;

namespace {

// Reads fixed-size values from the front of the input; zeros once it runs out.
struct Reader {
    const std::uint8_t* data;
    std::size_t size;

    template <typename T>
    T take() {
        T value{};
        const std::size_t n = size < sizeof value ? size : sizeof value;
        std::memcpy(&value, data, n);
        data += n;
        size -= n;
        return value;
    }
};

// Runs one drawing call, letting only the documented failures through.
template <typename F>
void guarded(F&& call) {
    try {
        call();
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    } catch (const std::domain_error&) {
    } catch (const std::runtime_error&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Reader in{data, size};
    const auto flags = in.take<std::uint8_t>();
    const auto cel = in.take<std::uint16_t>();
    const auto x = in.take<std::int32_t>();
    const auto y = in.take<std::int32_t>();
    const auto dx = in.take<std::uint32_t>();
    const auto dy = in.take<std::uint32_t>();
    const auto scale = in.take<std::uint8_t>();
    const auto index = in.take<std::uint8_t>();
    const auto radius = in.take<std::uint16_t>();
    const auto length = in.take<std::int16_t>();
    const auto amplitude = in.take<std::uint16_t>();
    const auto phase = in.take<std::uint16_t>();
    const vp::Bytes file(in.data, in.data + in.size);

    vp::PiImage image;
    for (std::size_t i = 0; i < image.palette.size(); ++i) image.palette[i] = static_cast<std::uint8_t>(i * 29);
    // Two frames kept from run to run (clearing 1.25 MB a run would dominate): no call's control
    // flow depends on what earlier runs drew.
    static vp::Frame with_page = vp::blank_frame(640, 400, true);
    static vp::Frame without_page = vp::blank_frame(640, 400, false);
    vp::Frame& frame = (flags & 1) ? without_page : with_page;
    frame.colors.reset();
    if (flags & 2) frame.colors = vp::frame_colors(frame, image);
    const bool flash = (flags & 4) != 0;
    // Small positions most of the time, so that clipped and visible draws dominate.
    const int px = (flags & 8) ? x : static_cast<std::int16_t>(x) % 700;
    const int py = (flags & 16) ? y : static_cast<std::int16_t>(y) % 460;

    guarded([&] { vp::put_indexed_pixel(frame, image, px, py, dx, dy, index); });
    guarded([&] { vp::fill_rect(frame, image, px, py, static_cast<std::int16_t>(dx), static_cast<std::int16_t>(dy), index); });
    guarded([&] { vp::plain_writer(frame, image)(px, py, index); });
    guarded([&] { vp::anchored_writer(frame, image, {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)})(dx, dy, index); });
    guarded([&] { vp::wrapped_writer(frame, image, dx)(px, py, index); });
    unsigned sum = vp::read_index(frame, px, py) + vp::read_index_fixed(frame, dx, dy);

    try {
        const vp::sprite::Sheet sheet(file);
        guarded([&] { vp::put_sprite(frame, image, sheet, cel, px, py, flash, 1); });
        guarded([&] { vp::put_sprite(frame, image, sheet, cel % 4, px, py, flash, scale); });
        guarded([&] {
            vp::wave::raster(sheet, cel, static_cast<std::int16_t>(px), static_cast<std::int16_t>(py), length, amplitude,
                             phase, vp::plain_writer(frame, image));
        });
    } catch (const std::invalid_argument&) {
    }
    try {
        const vp::CdgSheet sheet(file);
        guarded([&] { vp::put_monochrome(frame, image, sheet, cel, px, py, index); });
        guarded([&] { vp::put_combined(frame, image, sheet, cel, px, py); });
        guarded([&] { vp::put_opaque(frame, image, sheet, cel, px, py); });
    } catch (const std::invalid_argument&) {
    }

    const vp::circle::Clip clip{static_cast<std::int16_t>(dx), static_cast<std::int16_t>(dx >> 16),
                                static_cast<std::int16_t>(dy), static_cast<std::int16_t>(dy >> 16)};
    // Bounded: radius 0 to 4095, at most 8 points a step.
    const std::vector<vp::motion::Point> outline = vp::circle::raster(
        {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)}, radius & 0x0FFF,
        (flags & 32) ? clip : vp::circle::kPlayfield);
    guarded([&] { vp::put_points(frame, image, outline, index); });

    if (frame.pixels.size() != 640u * 400 || (!frame.indices.empty() && frame.indices.size() != 640u * 400))
        __builtin_trap();
    // Drawing writes palette indices only.
    sum += vp::read_index(frame, px, py) + vp::read_index(frame, 0, 0) + vp::read_index(frame, 639, 399);
    if (sum > 75) __builtin_trap();
    return 0;
}
