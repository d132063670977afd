#include "bosses/circles.hpp"

namespace vesk::portable::circle {

bool System::add(motion::Point point, bool grow) {
    for (Circle& c : circles) {
        if (c.state != 0) continue;
        c.state = 1;
        c.age = 0;
        // Division truncates toward zero here, unlike the floor of the other page positions.
        c.centre = {static_cast<std::int16_t>(point.x / 16 + 32), static_cast<std::int16_t>(point.y / 16 + 16)};
        c.radius = static_cast<std::int16_t>(grow ? 4 : 132);
        c.step = static_cast<std::int16_t>(grow ? 8 : -8);
        return true;
    }
    return false;
}

void System::update() {
    for (Circle& c : circles) {
        if (c.state == 2) {
            c.state = 0;
        } else if (c.state == 1) {
            c.radius = motion::wrap(c.radius + c.step);
            ++c.age;
            if (c.age > 16) c.state = 2;
        }
    }
}

namespace {

// The value reduced to 16 bits, inline: the raster wraps every coordinate it forms.
inline std::int16_t wrap(int value) { return static_cast<std::int16_t>(value); }

}  // namespace

std::vector<motion::Point> raster(motion::Point centre, std::uint16_t radius, Clip clip) {
    std::vector<motion::Point> points;
    const std::int16_t r = wrap(radius);
    if (r == 0) return points;
    const std::int16_t cx = centre.x;
    const std::int16_t d = wrap(centre.y - clip.y0);  // the centre's row inside the clip
    const std::int16_t f = wrap(clip.y1 - clip.y0);   // the clip's last row
    if (f < wrap(d - r) || wrap(d + r) < 0 || clip.x1 < wrap(cx - r) || wrap(cx + r) < clip.x0) return points;
    const bool inside = wrap(d - r) >= 0 && wrap(d + r) <= f && wrap(cx - r) >= clip.x0 && wrap(cx + r) <= clip.x1;

    // At most eight points a step and r + 1 steps: room for all of them up front, so that adding a
    // point is a plain store.
    points.resize(8 * (static_cast<std::size_t>(r > 0 ? r : 0) + 1));
    std::size_t count = 0;
    auto add = [&](int x, int row) {
        const std::int16_t px = wrap(x);
        const std::int16_t pr = wrap(row);
        if (px >= clip.x0 && px <= clip.x1 && pr >= 0 && pr <= f) points[count++] = {px, wrap(clip.y0 + pr)};
    };
    // l walks along one axis from 0 while m, the other, shrinks from r; each step plots the eight
    // symmetric points. l grows by one a step, so the walk ends within r + 1 steps.
    int l = 0;
    int m = r;
    std::int16_t e = r;
    while (m >= l) {
        if (l != 0 || inside) {
            add(cx - m, d - l);
            add(cx + m, d - l);
        }
        bool skip = false;
        if (inside || wrap(d + l) < f) {
            add(cx - m, d + l);
            add(cx + m, d + l);
        }
        if (!inside && m == l) skip = true;
        if (!skip) {
            if (m != 0 || inside) {
                add(cx - l, d - m);
                add(cx + l, d - m);
            }
            if (inside || wrap(d + m) < f) {
                add(cx - l, d + m);
                add(cx + l, d + m);
            }
        }
        e = wrap(e - 2 * l - 1);
        if (e < 0) {
            --m;
            e = wrap(e + 2 * m);
        }
        ++l;
    }
    points.resize(count);
    return points;
}

}  // namespace vesk::portable::circle
