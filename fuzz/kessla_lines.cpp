// Fuzzes the clipped lines between the stage-4 gunner's bits with random 16-bit end points. Every
// pixel must lie on the playfield (x 32..415, y 16..383), the pixels must form one connected run,
// and a line wholly inside must keep both its end points. The only exceptions allowed are the clip's
// documented division faults, which far-apart points can reach.

#include "bosses/kessla_render.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vp = vesk::portable;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

bool on_playfield(vp::motion::Point p) { return p.x >= 32 && p.x <= 415 && p.y >= 16 && p.y <= 383; }

bool documented(const std::domain_error& e) {
    return std::strcmp(e.what(), "original Kessla line clip quotient overflow") == 0 ||
           std::strcmp(e.what(), "original Kessla line clip division by zero") == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at + 8 <= size; at += 8) {
        std::int16_t v[4];
        std::memcpy(v, data + at, sizeof v);
        const vp::motion::Point from{v[0], v[1]};
        const vp::motion::Point to{v[2], v[3]};
        std::vector<vp::motion::Point> pixels;
        try {
            pixels = vp::kessla::line_pixels(from, to);
        } catch (const std::domain_error& e) {
            if (!documented(e)) std::abort();
            continue;
        }
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            require(on_playfield(pixels[i]));
            if (i > 0) {
                require(std::abs(pixels[i].x - pixels[i - 1].x) <= 1 && std::abs(pixels[i].y - pixels[i - 1].y) <= 1);
            }
        }
        if (on_playfield(from) && on_playfield(to)) {
            require(!pixels.empty());
            const bool forward = from.x <= to.x;  // the walk starts at the smaller x
            require(pixels.front() == (forward ? from : to) && pixels.back() == (forward ? to : from));
        }
    }
    return 0;
}
