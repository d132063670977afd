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

std::vector<motion::Point> raster(motion::Point centre, std::uint16_t radius, Clip clip) {
    std::vector<motion::Point> points;
    const std::int16_t r = static_cast<std::int16_t>(radius);
    // At most eight points a step and r + 1 steps.
    if (r > 0) points.reserve(8 * (static_cast<std::size_t>(r) + 1));
    walk(centre, radius, clip, [&points](motion::Point p) { points.push_back(p); });
    return points;
}

}  // namespace vesk::portable::circle
