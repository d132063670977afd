#pragma once
// Short-lived playfield effects: the 96 sparks thrown out by hits, grazes and deaths, and the 16
// gather circles that shrink onto a point and then release a bullet volley there.

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "main/enemy_bullets.hpp"
#include "main/enemy_system.hpp"

#include "pc98/motion.hpp"
#include "pc98/random_ring.hpp"

namespace vesk::portable::spark {

struct Slot {
    std::uint8_t state = 0;  // 0 free, 1 active, 2 freed at the next update
    std::uint8_t age = 0;
    motion::Motion motion;
    std::uint8_t angle = 0;  // fixed per slot, set by initialize
    std::uint8_t reserved = 0;

    friend bool operator==(const Slot&, const Slot&) = default;
};

struct System {
    static constexpr std::size_t kSlots = 96;
    static constexpr std::uint16_t kSlotStride = 16;  // the ring offset counts in 16-byte records

    std::array<Slot, kSlots> slots{};
    std::uint16_t ring_offset = 0;  // 16 x the index of the next slot, 0..1520

    // Gives each slot its angle from the source, in slot order; then clears the offset's low byte.
    void initialize(const std::function<std::uint8_t()>& next_byte);
    // Points outside 0..6144 x 0..5888 are dropped. A corrupt offset throws std::out_of_range
    // "corrupted spark ring offset".
    void add_random(motion::Point point, std::int16_t base_speed, std::uint16_t count,
                    randring::SharedRandomRing& ring);
    // Also std::domain_error "zero spark circle divisor" for a count of 0.
    void add_circle(motion::Point point, std::int16_t speed, std::uint16_t count);
    void update();
    Slot& slot();
    void advance();

    friend bool operator==(const System&, const System&) = default;
};

// The bit of spark image `image` at (x, y); std::out_of_range "spark pixel" when any is above 7.
bool pixel(std::uint32_t image, std::uint32_t x, std::uint32_t y);

}  // namespace vesk::portable::spark

namespace vesk::portable::gather {

struct Circle {
    std::uint8_t state = 0;  // 0 free, 1 active, 2 freed at the next update
    std::uint8_t colour = 0;
    motion::Motion motion;   // the centre moves by its velocity
    std::int16_t radius = 0;  // sixteenths of a pixel
    std::uint8_t dots = 0;
    std::uint8_t reserved = 0;
    std::uint8_t rotation = 0;
    std::uint8_t rotation_step = 0;
    enemy::BulletTemplate bullet_template;  // spawn_mode 0 releases nothing
    std::int16_t previous_radius = 0;
    std::int16_t shrink = 0;  // subtracted from the radius every frame

    friend bool operator==(const Circle&, const Circle&) = default;
};

struct Template {
    motion::Point centre;
    motion::Point velocity;
    std::int16_t radius = 0;
    std::uint8_t dots = 0;
    std::uint8_t spare = 0;
    std::uint8_t colour = 0;
    std::uint8_t turn = 0;  // rotation step per frame

    friend bool operator==(const Template&, const Template&) = default;
};

// One dot to draw: playfield sixteenths and a colour index.
struct Point {
    motion::Point point;
    std::uint8_t colour = 0;

    friend bool operator==(const Point&, const Point&) = default;
};

using ReleaseCallback = std::function<void(const enemy::BulletTemplate&)>;

struct System {
    static constexpr std::size_t kCircles = 16;

    std::array<Circle, kCircles> circles{};
    Template gather_template;  // a copy of the last template given; the bosses fill it before add

    // Starts a circle in the first free slot; false when all 16 are in use. With `no_release` the
    // circle releases nothing.
    bool add(const Template& shape, const enemy::BulletTemplate& volley, bool no_release);
    // A circle for a bullet event of the gather-request kind; any other kind throws
    // std::invalid_argument "not a gather request". False when all circles are in use.
    bool request(const bullet::Event& event);
    // One frame; a closing circle hands its template, origin at the centre, to the callback.
    void update(const ReleaseCallback& release);
    std::vector<Point> points() const;

    friend bool operator==(const System&, const System&) = default;
};

// The 8x8 dot disc; std::out_of_range "gather pixel" outside 0..7.
bool pixel(std::uint32_t x, std::uint32_t y);

}  // namespace vesk::portable::gather
