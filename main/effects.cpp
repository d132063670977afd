/*
 * Runs two pools of short-lived playfield effects. Sparks live in 96 slots walked as a ring:
 * ring_offset counts in 16-byte steps, slot() checks it and turns it into an index, and advance()
 * moves it on, wrapping to 0 after the last slot. add_random and add_circle start sparks in free
 * slots along that ring, and update moves, ages and frees them. Gather circles take the first free
 * of 16 slots through add or request; update shrinks each one and, when it closes, hands its
 * bullet template to a callback, while points() lists the dots to draw.
 */
#include "main/effects.hpp"

#include <stdexcept>

namespace vesk::portable::spark {

namespace {

// Valid offsets are the multiples of 16 below this value, 0..1520.
constexpr std::uint16_t kRingEnd = System::kSlots * System::kSlotStride;  // 1536

constexpr std::array<std::array<std::uint8_t, 8>, 8> kImages = {{
    {0x10, 0x10, 0x10, 0x1F, 0xF8, 0x08, 0x08, 0x08},
    {0x40, 0x21, 0x12, 0x1C, 0x38, 0x48, 0x84, 0x02},
    {0x00, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x00},
    {0x00, 0x00, 0x24, 0x18, 0x18, 0x24, 0x00, 0x00},
    {0x40, 0x21, 0x12, 0x1C, 0x38, 0x48, 0x84, 0x02},
    {0x00, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x00},
    {0x00, 0x00, 0x24, 0x18, 0x18, 0x24, 0x00, 0x00},
    {0x3C, 0x42, 0x81, 0x99, 0x99, 0x81, 0x42, 0x3C},
}};

// The cast to unsigned turns negative coordinates into large values, so one comparison per axis
// rejects both sides; for example x = -1 becomes 65535 and is outside.
bool outside_playfield(motion::Point point) {
    return static_cast<std::uint16_t>(point.x) > 6144 || static_cast<std::uint16_t>(point.y) > 5888;
}

// ring_offset is a public field, so slot() checks it first: 1536 or more, or a value off a 16
// boundary such as 8, throws instead of indexing a wrong slot.
void check_offset(std::uint16_t offset) {
    if (offset >= kRingEnd || offset % System::kSlotStride != 0) {
        throw std::out_of_range("corrupted spark ring offset");
    }
}

// The angle is not touched here; it keeps the fixed value initialize gave the slot.
void start(Slot& slot, motion::Point point, motion::Point velocity) {
    slot.state = 1;
    slot.age = 0;
    slot.motion.current = point;
    slot.motion.velocity = velocity;
}

}  // namespace

void System::initialize(const std::function<std::uint8_t()>& next_byte) {
    for (Slot& s : slots) {
        s.angle = next_byte();
    }
    // Only the high byte survives, so any offset below 256 returns to 0, and 272 (slot 17) becomes
    // 256 (slot 16).
    ring_offset = static_cast<std::uint16_t>(ring_offset & 0xFF00u);
}

Slot& System::slot() {
    check_offset(ring_offset);
    return slots[ring_offset / kSlotStride];
}

void System::advance() {
    // Adding 16 to the last valid offset, 1520, gives 1536, which the check below sends back to
    // slot 0.
    ring_offset = static_cast<std::uint16_t>(ring_offset + kSlotStride);
    if (ring_offset >= kRingEnd) {
        ring_offset = 0;
    }
}

void System::add_random(motion::Point point, std::int16_t base_speed, std::uint16_t count,
                        randring::SharedRandomRing& ring) {
    if (outside_playfield(point)) {
        return;
    }
    // Checked before the loop so that a corrupt offset throws before any spark starts or any ring
    // value is drawn.
    check_offset(ring_offset);
    // Each of the count steps uses up one slot of the ring whether or not it was free, so busy
    // slots make fewer than count sparks start.
    for (std::uint16_t step = 0; step < count; ++step) {
        Slot& s = slot();
        if (s.state == 0) {
            // Drawn only for free slots: the ring's position is replay behaviour.
            const std::int16_t speed = motion::wrap(base_speed + ring.next16_and(31));
            start(s, point, motion::polar(s.angle, speed));
        }
        advance();
    }
}

void System::add_circle(motion::Point point, std::int16_t speed, std::uint16_t count) {
    if (outside_playfield(point)) {
        return;
    }
    check_offset(ring_offset);
    if (count == 0) {
        throw std::domain_error("zero spark circle divisor");
    }
    // The numerator is a 16-bit product that counts down by 256, as the original computes it.
    auto numerator = static_cast<std::uint16_t>(count * 256u);
    // For count 4 the numerator runs 1024, 768, 512, 256, giving angles 0 (256 cut to a byte),
    // 192, 128 and 64: four spokes a quarter turn apart.
    for (std::uint16_t k = count; k > 0; --k) {
        Slot& s = slot();
        if (s.state == 0) {
            start(s, point, motion::polar(static_cast<std::uint8_t>(numerator / count), speed));
        }
        numerator = static_cast<std::uint16_t>(numerator - 256u);
        advance();
    }
}

void System::update() {
    for (Slot& s : slots) {
        // A spark marked 2 keeps its slot for one more update, so add_random and add_circle cannot
        // reuse it in the frame it ended.
        if (s.state == 2) {
            s.state = 0;
            continue;
        }
        if (s.state != 1) {
            continue;
        }
        s.motion.update();
        // With 64 added, x is kept for -64..6207 and y for -64..5951; beyond that the spark is
        // marked to be freed.
        if (static_cast<std::uint16_t>(s.motion.current.x + 64) > 6271 ||
            static_cast<std::uint16_t>(s.motion.current.y + 64) > 6015) {
            s.state = 2;
            continue;
        }
        // The y velocity grows by 1 after every move, so each spark curves toward larger y.
        s.motion.velocity.y = motion::wrap(s.motion.velocity.y + 1);
        ++s.age;
        // Age reaches 41 on the 41st update, so a spark moves at most 41 times.
        if (s.age > 40) {
            s.state = 2;
        }
    }
}

bool pixel(std::uint32_t image, std::uint32_t x, std::uint32_t y) {
    if (image > 7 || x > 7 || y > 7) {
        throw std::out_of_range("spark pixel");
    }
    // Each row is one byte whose most significant bit is column 0, so x = 0 reads bit 7.
    return ((kImages[image][y] >> (7 - x)) & 1u) != 0;
}

}  // namespace vesk::portable::spark

namespace vesk::portable::gather {

namespace {

constexpr std::array<std::uint8_t, 8> kDot = {0x3C, 0x7E, 0xFF, 0xFF, 0xFF, 0xFF, 0x7E, 0x3C};

// States 1 and 2 both count as busy, so a slot that closed this frame is not handed out until the
// next update frees it.
Circle* first_free(std::array<Circle, System::kCircles>& circles) {
    for (Circle& c : circles) {
        if (c.state == 0) {
            return &c;
        }
    }
    return nullptr;
}

}  // namespace

bool System::add(const Template& shape, const enemy::BulletTemplate& volley, bool no_release) {
    // The copy is stored even when no circle is free and add returns false.
    gather_template = shape;
    Circle* circle = first_free(circles);
    if (circle == nullptr) {
        return false;
    }
    circle->state = 1;
    circle->bullet_template = volley;
    // update releases only when spawn_mode is nonzero, so clearing it here makes the circle close
    // without a volley.
    if (no_release) {
        circle->bullet_template.spawn_mode = 0;
    }
    circle->motion.current = shape.centre;
    circle->motion.velocity = shape.velocity;
    circle->radius = shape.radius;
    circle->dots = shape.dots;
    circle->rotation = 0;
    circle->rotation_step = shape.turn;
    circle->colour = shape.colour;
    circle->previous_radius = shape.radius;
    // For radius 1024 the shrink is 32, and the radius falls to 0 on the 32nd update.
    circle->shrink = static_cast<std::int16_t>(shape.radius / 32);
    return true;
}

bool System::request(const bullet::Event& event) {
    if (event.kind != bullet::EventKind::gather_request) {
        throw std::invalid_argument("not a gather request");
    }
    const motion::Point centre = event.bullet_template.origin;
    // The template is overwritten with the fixed request shape even when no circle turns out to be
    // free.
    gather_template.centre = centre;
    gather_template.velocity = {0, 0};
    gather_template.radius = 1024;
    gather_template.dots = 8;
    gather_template.colour = 9;
    gather_template.turn = 2;
    Circle* circle = first_free(circles);
    if (circle == nullptr) {
        return false;
    }
    circle->state = 1;
    circle->bullet_template = event.bullet_template;
    circle->motion.current = centre;
    circle->motion.velocity = {0, 0};
    circle->radius = 1024;
    circle->dots = 8;
    circle->colour = 9;
    circle->rotation = 0;
    circle->rotation_step = 2;
    circle->previous_radius = 1024;
    // 32 is what add would compute for radius 1024, so requested circles close on the same 32nd
    // update.
    circle->shrink = 32;
    return true;
}

void System::update(const ReleaseCallback& release) {
    for (Circle& c : circles) {
        if (c.state == 2) {
            c.state = 0;
            continue;
        }
        if (c.state != 1) {
            continue;
        }
        c.motion.update();
        c.previous_radius = c.radius;
        c.radius = motion::wrap(c.radius - c.shrink);
        c.rotation = static_cast<std::uint8_t>(c.rotation + c.rotation_step);
        // The circle closes once the radius is under 32 sixteenths, two pixels; it is marked 2, so
        // its slot frees on the next update.
        if (c.radius <= 31) {
            c.state = 2;
            // The origin is taken from the centre at closing, which may have drifted by its
            // velocity since the circle started; an empty callback releases nothing.
            if (c.bullet_template.spawn_mode != 0 && release) {
                enemy::BulletTemplate volley = c.bullet_template;
                volley.origin = c.motion.current;
                release(volley);
            }
        }
    }
}

std::vector<Point> System::points() const {
    std::vector<Point> out;
    for (const Circle& c : circles) {
        if (c.state != 1) {
            continue;
        }
        // With 0 dots the loop never runs, so the division below never divides by zero.
        for (unsigned i = 0; i < c.dots; ++i) {
            // Dot i sits on spoke i*256/dots plus the rotation: 8 dots give spokes 0, 32, ...,
            // 224, all turning together by rotation_step each frame.
            const int spoke = motion::wrap(static_cast<int>(i * 256u)) / int{c.dots};
            const auto angle = static_cast<std::uint8_t>(spoke + c.rotation);
            const motion::Point offset = motion::polar(angle, c.radius);
            const motion::Point at{motion::wrap(c.motion.current.x + offset.x), motion::wrap(c.motion.current.y + offset.y)};
            // Dots with x outside -63..6207 or y outside -63..5951 are left out of the list, but
            // the circle keeps running.
            if (static_cast<std::uint16_t>(at.x + 63) <= 6270 && static_cast<std::uint16_t>(at.y + 63) <= 6014) {
                out.push_back({at, c.colour});
            }
        }
    }
    return out;
}

bool pixel(std::uint32_t x, std::uint32_t y) {
    if (x > 7 || y > 7) {
        throw std::out_of_range("gather pixel");
    }
    return ((kDot[y] >> (7 - x)) & 1u) != 0;
}

}  // namespace vesk::portable::gather
