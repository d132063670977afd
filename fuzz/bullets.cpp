// Fuzzes the enemy bullet pool with arbitrary volleys, contexts and control counters: nothing may
// throw while the player stays inside the playfield, and the pool's own bounds must hold.

#include "main/enemy_bullets.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

namespace vp = vesk::portable;

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;

    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    // The low byte is read into its own variable first because the two operands of `|` may be
    // evaluated in either order; bytes 0x34, 0x12 give 0x1234, and reads past the end give 0.
    std::int16_t word() {
        const auto low = byte();
        return static_cast<std::int16_t>(low | (byte() << 8));
    }
    bool done() const { return at >= size; }
};

vp::enemy::BulletTemplate read_template(Input& in) {
    vp::enemy::BulletTemplate t;
    t.spawn_mode = in.byte();
    t.sprite = in.byte();
    t.origin = {in.word(), in.word()};
    t.pattern = in.byte();
    t.angle = in.byte();
    t.speed = in.byte();
    t.count = in.byte();
    t.spread = in.byte();
    t.special = in.byte();
    return t;
}

vp::bullet::Context read_context(Input& in) {
    // As a worked case, a word of -1 becomes 65535 as unsigned, 65535 % 5889 = 756, so x = 884.
    vp::bullet::Context ctx;
    // The game clamps the player to 128..6016 x 128..5632.
    ctx.player = {static_cast<std::int16_t>(128 + static_cast<std::uint16_t>(in.word()) % 5889),
                  static_cast<std::int16_t>(128 + static_cast<std::uint16_t>(in.word()) % 5505)};
    ctx.difficulty = in.byte() % 5;
    ctx.play_rank = in.byte();
    ctx.frame_parity = in.byte() & 1;
    ctx.no_contact = in.byte() & 1;
    ctx.no_slowdown = in.byte() & 1;
    ctx.graze_score = static_cast<std::uint16_t>(in.word());
    return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Input in{data, size};
    // The ring's bytes come first from the input, zero-filled if it runs short.
    vp::randring::SharedRandomRing ring;
    for (auto& b : ring.bytes) {
        b = in.byte();
    }
    vp::bullet::System system;
    int gathers = 0;
    // Every gather request must carry a template whose spawn_mode is 1; any other value traps.
    const vp::bullet::EventCallback callback = [&](const vp::bullet::Event& e) {
        if (e.kind == vp::bullet::EventKind::gather_request) {
            ++gathers;
            if (e.bullet_template.spawn_mode != 1) __builtin_trap();
        }
    };
    try {
        // Each step spends one op byte and eleven context bytes before the operation, even for the
        // counter case, and stops after 64 steps or at the end of the input.
        for (int step = 0; step < 64 && !in.done(); ++step) {
            const std::uint8_t op = in.byte();
            const auto ctx = read_context(in);
            // Ops 0 to 3 add, fire, release or overwrite counters; 4 and 5 both run an update.
            switch (op % 6) {
                case 0: {
                    auto t = read_template(in);
                    const std::uint8_t speed = t.speed;
                    // Bits 6 and 7 of op give the two flags.
                    system.add(t, ctx, ring, (op & 0x40) != 0, (op & 0x80) != 0, callback);
                    // Traps if the call leaves a different speed in t.
                    if (t.speed != speed) __builtin_trap();
                    break;
                }
                case 1: {
                    vp::enemy::Event event;
                    // Only bit 7 of op reaches the value, so it is 0 or 1.
                    event.value = op >> 7;
                    event.bullet_template = read_template(in);
                    system.fire(event, ctx, ring, callback);
                    break;
                }
                case 2:
                    system.release(read_template(in), ctx, ring, callback);
                    break;
                case 3:
                    system.clear_timer = in.byte();
                    system.bonus_timer = in.byte() % 24;
                    system.special_count = in.byte();
                    system.special_turn = in.byte();
                    break;
                default:
                    // Slowdown is reset to 1 so that the update alone decides whether it exceeds
                    // 2.
                    system.slowdown = 1;
                    system.update(ctx, callback);
                    if (system.slowdown > 2) __builtin_trap();
                    break;
            }
            // The graze count is checked after every step, whatever the operation.
            if (system.graze_count > 999) __builtin_trap();
        }
    } catch (...) {
        // Any exception traps.
        __builtin_trap();
    }
    return 0;
}
