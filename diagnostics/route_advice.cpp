// The order of every sum and product below is part of the result: the natural route checks replay
// runs from the advice, so it must come out the same bit for bit on every build.

#include "diagnostics/route_advice.hpp"

#include "main/main_state.hpp"

#include <array>
#include <cstddef>

namespace vesk::portable::route_advice {

namespace {

constexpr int advice_frames = 12;
constexpr double advice_radius = 65536.0;  // 256 subpixels, squared
constexpr double advice_box = 512.0;       // half the side of an enemy's contact box
constexpr double advice_default_x = 3072.0;
constexpr double advice_target_y = 4864.0;
constexpr double advice_item_floor = 3840.0;
constexpr int advice_item_top = 3520;
constexpr int advice_item_bottom = 5520;

// A threat at its current point with its velocity per frame.
struct AdviceThreat {
    double x = 0, y = 0, vx = 0, vy = 0;
};

struct AdviceThreats {
    std::array<AdviceThreat, bullet::System::kSlots> bullets{};
    std::size_t bullet_count = 0;
    std::array<AdviceThreat, enemy::System::kSlots> enemies{};
    std::size_t enemy_count = 0;
};

AdviceThreat advice_threat(const motion::Motion& m) {
    return {static_cast<double>(m.current.x), static_cast<double>(m.current.y), static_cast<double>(m.velocity.x),
            static_cast<double>(m.velocity.y)};
}

// Every active bullet counts. The pilot would skip bullets fired from templates of a kind above 2,
// but this bullet system keeps no template byte in its slots: byte 1 is the bullet's `age`, and
// filtering on it would leave every bullet older than two frames unseen (the pilot then flies into
// what it cannot see).
bool advice_counted_bullet(const bullet::Entity& b) { return b.state != 0; }

double advice_clamp(double value, double high) {
    if (value < 128.0) return 128.0;
    return value < high ? value : high;
}

struct AdviceScore {
    double score = 0;
    double nearest = 0;
};

AdviceScore advice_score(const AdviceThreats& threats, double player_x, double player_y, int h, int v, int step,
                         double target_x, double target_y) {
    AdviceScore s{0.0, 1e20};
    const double move_x = static_cast<double>(h * step);
    const double move_y = static_cast<double>(v * step);
    for (int m = 1; m <= advice_frames; ++m) {
        const double frames = static_cast<double>(m);
        const double w = static_cast<double>(13 - m);
        const double px = advice_clamp(player_x + move_x * frames, 6016.0);
        const double py = advice_clamp(player_y + move_y * frames, 5632.0);
        for (std::size_t i = 0; i < threats.bullet_count; ++i) {
            const AdviceThreat& b = threats.bullets[i];
            const double dx = (b.vx * frames + b.x) - px;
            const double dy = (b.vy * frames + b.y) - py;
            const double d2 = dx * dx + dy * dy;
            if (d2 < s.nearest) s.nearest = d2;
            if (d2 < advice_radius) s.score += w * (1000000.0 / (d2 + 1.0));
        }
        for (std::size_t i = 0; i < threats.enemy_count; ++i) {
            const AdviceThreat& e = threats.enemies[i];
            const double dx = (e.vx * frames + e.x) - px;
            const double dy = (e.vy * frames + e.y) - py;
            const double d2 = dx * dx + dy * dy;
            if (d2 < s.nearest) s.nearest = d2;
            if ((dx < 0 ? -dx : dx) < advice_box && (dy < 0 ? -dy : dy) < advice_box) {
                s.score += (2000000.0 / (d2 + 1.0)) * w;
            }
        }
        const double tx = (px - target_x) * 0.0625;
        const double ty = (py - target_y) * 0.0625;
        s.score += 0.002 * (tx * tx + ty * ty);
    }
    return s;
}

}  // namespace

std::uint32_t observe(const gameplay::State& game) {
    const motion::Point player = game.movement.motion.current;

    double target_x = advice_default_x;
    double target_y = advice_target_y;
    if (game.boss_active() != 0) {
        target_x = static_cast<double>(game.boss_snapshot().motion.current.x);
    } else {
        bool found = false;
        double best = 0;
        for (const item::Item& item : game.items.items) {
            const motion::Point at = item.motion.current;
            if (item.state != 1 || at.y < advice_item_top || at.y > advice_item_bottom) continue;
            const int dx = at.x - player.x;
            const int dy = at.y - player.y;
            const double d = static_cast<double>(dx) * static_cast<double>(dx) +
                             static_cast<double>(dy) * static_cast<double>(dy);
            if (found && !(d < best)) continue;
            found = true;
            best = d;
            target_x = static_cast<double>(at.x);
            target_y = at.y > advice_item_floor ? static_cast<double>(at.y) : advice_item_floor;
        }
    }

    // The two tables (about 16 KB) live once per thread, so a call allocates nothing.
    thread_local AdviceThreats threats;
    threats.bullet_count = 0;
    threats.enemy_count = 0;
    for (const bullet::Entity& b : game.bullets.entities) {
        if (advice_counted_bullet(b)) threats.bullets[threats.bullet_count++] = advice_threat(b.motion);
    }
    for (const enemy::Entity& e : game.enemies.entities) {
        if (e.state != 0 && e.player_contact) threats.enemies[threats.enemy_count++] = advice_threat(e.motion);
    }

    const double player_x = static_cast<double>(player.x);
    const double player_y = static_cast<double>(player.y);
    double best_score = 1e30;
    double best_nearest = 1e20;
    int best_h = 0, best_v = 0;
    bool best_slow = false;
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < 9; ++k) {
            const int h = k % 3 - 1;
            const int v = k / 3 - 1;
            int step = (h == 0 || v == 0) ? 64 : 48;
            if (pass == 1) step /= 2;
            const AdviceScore s = advice_score(threats, player_x, player_y, h, v, step, target_x, target_y);
            if (s.score < best_score) {
                best_score = s.score;
                best_nearest = s.nearest;
                best_h = h;
                best_v = v;
                best_slow = pass == 1;
            }
        }
    }

    std::uint32_t advice = advice_shot;
    if (best_v < 0) advice |= advice_up;
    if (best_v > 0) advice |= advice_down;
    if (best_h < 0) advice |= advice_left;
    if (best_h > 0) advice |= advice_right;
    const player::LifeState& life = game.lifecycle.life;
    if (best_nearest < advice_radius && life.invincibility == 0 && life.bombing == 0 && game.score_state.bombs != 0) {
        advice |= advice_bomb;
    }
    if (best_slow) advice |= advice_slow;
    return advice;
}

}  // namespace vesk::portable::route_advice
