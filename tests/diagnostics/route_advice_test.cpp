/*
 * Tests route_advice::observe, which reads a live game and returns an advice word: 0x20 always,
 * one bit per direction of the chosen move, 0x800 to bomb and 0x10000 for the slow step.
 * Hand-built fields pin each rule at its edge, a second test shows that observing leaves the game
 * unchanged and gives the same word twice, and a seeded random test compares observe bit for bit
 * with plain_advice, a direct reading of the rules. Field supplies each game: cleared pools, the
 * player on the default target, three bombs.
 */
#include "diagnostics/route_advice.hpp"

#include "main/main_state.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vp = vesk::portable;

namespace {

// The default target plain_advice aims for when there is no boss and no eligible item; its
// literals repeat these values.
constexpr std::int16_t kTargetX = 3072;
constexpr std::int16_t kTargetY = 4864;

// A live game standing on the default target with nothing in play: bombs 3, not invincible, not
// bombing. Each case edits it by hand.
struct Field {
    vp::application::State resident;
    std::unique_ptr<vp::gameplay::State> game;

    // The game is built over the already started resident; then every bullet, enemy and item slot
    // is cleared, so only what a case adds is in play.
    Field() {
        resident.start_normal(vp::application::Playchar::tarin, vp::application::ShotType{0});
        game = std::make_unique<vp::gameplay::State>(resident, vp::gameplay::Mode::ordinary, vp::player::LifeState{},
                                                     nullptr);
        for (auto& b : game->bullets.entities) b = {};
        for (auto& e : game->enemies.entities) e = {};
        for (auto& i : game->items.items) i = {};
        game->movement.motion.current = {kTargetX, kTargetY};
        game->lifecycle.life.invincibility = 0;
        game->lifecycle.life.bombing = 0;
        game->score_state.bombs = 3;
    }

    void player(int x, int y) {
        game->movement.motion.current = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    }
    // A motionless bullet of the given age.
    void bullet(std::size_t slot, int x, int y, std::uint8_t age = 0) {
        // at() throws on a slot past the pool; velocity stays as cleared, so the bullet does not
        // move.
        auto& b = game->bullets.entities.at(slot);
        b.state = 1;
        b.age = age;
        b.motion.current = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    }
    void enemy(std::size_t slot, int x, int y, bool contact) {
        auto& e = game->enemies.entities.at(slot);
        e.state = 1;
        // Only enemies with player_contact set are weighed by the rules.
        e.player_contact = contact;
        e.motion.current = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    }
    void item(std::size_t slot, int x, int y, std::uint8_t state = 1) {
        auto& i = game->items.items.at(slot);
        // Only state 1 makes an item a target; other states let a case place an item that must be
        // ignored.
        i.state = state;
        i.motion.current = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    }
};

// The autopilot written plainly, step by step as its rules read, with no pre-filtered threat
// tables: every slot of both pools is looked at in every frame of every candidate.
std::uint32_t plain_advice(const vp::gameplay::State& g) {
    const double player_x = g.movement.motion.current.x;
    const double player_y = g.movement.motion.current.y;
    // Target: under the boss at its x with the default height; otherwise the nearest state-1 item
    // between heights 3520 and 5520 by squared distance, ties going to the earlier slot because
    // the comparison is strict, with its height raised to at least 3840; with neither, the default
    // target.
    double target_x = 3072, target_y = 4864;
    if (g.boss_active() != 0) {
        target_x = g.boss_snapshot().motion.current.x;
    } else {
        double best = 0;
        bool found = false;
        for (const auto& item : g.items.items) {
            const int y = item.motion.current.y;
            if (item.state != 1 || y < 3520 || y > 5520) continue;
            const int dx = item.motion.current.x - g.movement.motion.current.x;
            const int dy = y - g.movement.motion.current.y;
            const double d = static_cast<double>(dx) * dx + static_cast<double>(dy) * dy;
            if (!found || d < best) {
                found = true;
                best = d;
                target_x = item.motion.current.x;
                target_y = y > 3840 ? y : 3840;
            }
        }
    }
    // Keeps a coordinate between 128 and the given high edge: 6016 for x, 5632 for y.
    const auto clamp = [](double v, double high) { return v < 128 ? 128.0 : (v < high ? v : high); };
    double best_score = 1e30, best_nearest = 0;
    int best_h = 0, best_v = 0;
    bool best_slow = false;
    // Pass 0 tries nine moves at full step and pass 1 at half step; k walks h and v through -1, 0
    // and 1, and k=4 (h=0, v=0) stands. Straight moves step 64 and diagonals 48, or 32 and 24 in
    // the slow pass. Because the comparison below is strict, the earlier candidate wins a tie, so
    // a slow move wins only when strictly better.
    for (int pass = 0; pass < 2; ++pass) {
        for (int k = 0; k < 9; ++k) {
            const int h = k % 3 - 1, v = k / 3 - 1;
            int step = (k % 3 == 1 || k / 3 == 1) ? 64 : 48;
            if (pass == 1) step /= 2;
            double score = 0, nearest = 1e20;
            // Each candidate is scored over 12 frames ahead with weight 13-m: 12 for the first
            // frame down to 1 for the last, so nearer danger costs most.
            for (int m = 1; m <= 12; ++m) {
                const double w = 13 - m;
                const double px = clamp(player_x + static_cast<double>(h * step) * m, 6016);
                const double py = clamp(player_y + static_cast<double>(v * step) * m, 5632);
                for (const auto& b : g.bullets.entities) {
                    if (b.state == 0) continue;
                    // Each bullet of nonzero state is moved m frames along its velocity; its
                    // squared distance always feeds nearest, but it adds to the score only within
                    // 256 units (65536 squared), as w times 1000000/(d2+1).
                    const double bx = static_cast<double>(b.motion.velocity.x) * m + b.motion.current.x;
                    const double by = static_cast<double>(b.motion.velocity.y) * m + b.motion.current.y;
                    const double d2 = (bx - px) * (bx - px) + (by - py) * (by - py);
                    nearest = d2 < nearest ? d2 : nearest;
                    if (d2 < 65536) score += w * (1000000 / (d2 + 1));
                }
                for (const auto& e : g.enemies.entities) {
                    // A contact enemy adds twice the bullet amount when within 512 on both axes,
                    // and counts toward nearest at any distance.
                    if (e.state == 0 || !e.player_contact) continue;
                    const double ex = static_cast<double>(e.motion.velocity.x) * m + e.motion.current.x;
                    const double ey = static_cast<double>(e.motion.velocity.y) * m + e.motion.current.y;
                    const double dx = ex - px, dy = ey - py;
                    const double d2 = dx * dx + dy * dy;
                    nearest = d2 < nearest ? d2 : nearest;
                    if (std::abs(dx) < 512 && std::abs(dy) < 512) score += (2000000 / (d2 + 1)) * w;
                }
                // The pull uses the distance scaled by 1/16 and carries no frame weight: a player
                // 1000 units off the target who stands pays 0.002 times 62.5 squared, about 7.8
                // per frame, 93.75 over the 12 frames.
                const double tx = (px - target_x) * 0.0625, ty = (py - target_y) * 0.0625;
                score += 0.002 * (tx * tx + ty * ty);
            }
            if (score < best_score) {
                best_score = score;
                best_nearest = nearest;
                best_h = h;
                best_v = v;
                best_slow = pass == 1;
            }
        }
    }
    // The bomb bit needs the chosen candidate's nearest threat within 256 units at some frame, no
    // invincibility, no bombing and a bomb left; the direction bits follow the signs of the chosen
    // v and h.
    std::uint32_t advice = 0x20;
    if (best_v < 0) advice |= 0x01;
    if (best_v > 0) advice |= 0x02;
    if (best_h < 0) advice |= 0x04;
    if (best_h > 0) advice |= 0x08;
    const auto& life = g.lifecycle.life;
    if (best_nearest < 65536 && life.invincibility == 0 && life.bombing == 0 && g.score_state.bombs != 0) {
        advice |= 0x800;
    }
    if (best_slow) advice |= 0x10000;
    return advice;
}

// One hand-built case: a label, the edits made to a fresh Field, and the expected advice word.
struct AdviceCase {
    std::string name;
    std::function<void(Field&)> setup;
    std::uint32_t advice;
};

}  // namespace

TEST(RouteAdvice, EdgeCasesOnHandBuiltFields) {
    // Worked bullet cases: a straight step is 64, so moving down from a bullet 100 above leaves it
    // 164 away after one frame, 26896 squared, under 65536, and the bomb bit is set; from 200
    // above it is 264 away, 69696 squared, so the player moves down without bombing; at 300 above,
    // standing keeps it at 90000 squared, which adds nothing.
    const std::vector<AdviceCase> cases = {
        {"empty field stands", [](Field&) {}, 0x20},
        {"20 left of the target still stands", [](Field& f) { f.player(kTargetX - 20, kTargetY); }, 0x20},
        {"1000 left moves right", [](Field& f) { f.player(kTargetX - 1000, kTargetY); }, 0x28},
        {"380 left moves right slowly", [](Field& f) { f.player(kTargetX - 380, kTargetY); }, 0x10028},
        {"bullet 300 above is ignored", [](Field& f) { f.bullet(300, kTargetX, kTargetY - 300); }, 0x20},
        {"bullet 200 above: down, no bomb", [](Field& f) { f.bullet(300, kTargetX, kTargetY - 200); }, 0x22},
        {"bullet 100 above: down and bomb", [](Field& f) { f.bullet(300, kTargetX, kTargetY - 100); }, 0x822},
        {"no bomb without bombs",
         [](Field& f) {
             f.bullet(300, kTargetX, kTargetY - 100);
             // With no bombs left the move stays the same and only the bomb bit goes.
             f.game->score_state.bombs = 0;
         },
         0x22},
        {"no bomb while invincible",
         [](Field& f) {
             f.bullet(300, kTargetX, kTargetY - 100);
             f.game->lifecycle.life.invincibility = 1;
         },
         0x22},
        {"no bomb while bombing",
         [](Field& f) {
             f.bullet(300, kTargetX, kTargetY - 100);
             f.game->lifecycle.life.bombing = 1;
         },
         0x22},
        {"a pellet slot counts too", [](Field& f) { f.bullet(0, kTargetX, kTargetY - 100); }, 0x822},
        {"an old bullet counts as well", [](Field& f) { f.bullet(300, kTargetX, kTargetY - 100, 200); }, 0x822},
        {"a bullet freed at the next update still counts",
         [](Field& f) {
             f.bullet(300, kTargetX, kTargetY - 100);
             // State 2 is still nonzero, and every nonzero bullet counts.
             f.game->bullets.entities[300].state = 2;
         },
         0x822},
        {"bullet 600 above standing still is ignored", [](Field& f) { f.bullet(300, kTargetX, kTargetY - 600); },
         0x20},
        {"the same bullet falling 50 a frame is dodged sideways",
         [](Field& f) {
             // Falling 50 a frame from 600 above, the bullet reaches the player's height at frame
             // 12; a slow sideways step is expected.
             f.bullet(300, kTargetX, kTargetY - 600);
             f.game->bullets.entities[300].motion.velocity = {0, 50};
         },
         0x10024},
        {"contact enemy up-right: left", [](Field& f) { f.enemy(5, kTargetX + 300, kTargetY - 300, true); }, 0x24},
        {"enemy without contact has no influence",
         [](Field& f) { f.enemy(5, kTargetX + 300, kTargetY - 300, false); }, 0x20},
        {"item at 3600 is approached at 3840",
         [](Field& f) {
             // The item's height 3600 is raised to 3840, where the player already stands, so the
             // player stays put.
             f.player(kTargetX, 3840);
             f.item(0, kTargetX, 3600);
         },
         0x20},
        {"item above 3520 is not a target",
         [](Field& f) {
             // 3519 is just above the band, so the default target at 4864 pulls the player down.
             f.player(kTargetX, 3840);
             f.item(0, kTargetX, 3519);
         },
         0x22},
        {"item at 5520 is a target",
         [](Field& f) {
             f.player(kTargetX, 5520);
             f.item(0, kTargetX, 5520);
         },
         0x20},
        {"item below 5520 is not",
         [](Field& f) {
             // 5521 is just below the band, so the default target pulls the player up.
             f.player(kTargetX, 5521);
             f.item(0, kTargetX, 5521);
         },
         0x21},
        {"item not in play is not",
         [](Field& f) {
             f.player(kTargetX, 3840);
             // State 2 is not targeted, so the default target below pulls the player down.
             f.item(0, kTargetX, 3840, 2);
         },
         0x22},
        {"nearer item wins",
         [](Field& f) {
             f.item(0, kTargetX - 1000, kTargetY);
             f.item(1, kTargetX + 900, kTargetY);
         },
         0x28},
        {"equally near: the earlier slot wins",
         [](Field& f) {
             // Both items are 1000 away; the strict comparison keeps the lower slot, here the one
             // to the left.
             f.item(3, kTargetX - 1000, kTargetY);
             f.item(4, kTargetX + 1000, kTargetY);
         },
         0x24},
        {"equally near, other order",
         [](Field& f) {
             f.item(3, kTargetX + 1000, kTargetY);
             f.item(4, kTargetX - 1000, kTargetY);
         },
         0x28},
        {"boss fight pulls under the boss and ignores items",
         [](Field& f) {
             // With the caddel marked active, the expected advice follows the boss's x and not the
             // item.
             f.game->caddel_active = true;
             f.game->caddel.snapshot.motion.current = {static_cast<std::int16_t>(kTargetX - 1000), 1000};
             f.item(0, kTargetX + 1000, kTargetY);
         },
         0x24},
        {"boss fight pulls to height 4864",
         [](Field& f) {
             f.game->caddel_active = true;
             f.game->caddel.snapshot.motion.current = {kTargetX, 1000};
             f.player(kTargetX, 3840);
         },
         0x22},
        {"at the left wall", [](Field& f) { f.player(128, kTargetY); }, 0x28},
        {"near the left wall", [](Field& f) { f.player(200, kTargetY); }, 0x28},
        {"beyond the left wall", [](Field& f) { f.player(0, kTargetY); }, 0x28},
    };
    for (const AdviceCase& c : cases) {
        // A fresh Field for every case, so no edit carries over.
        Field field;
        c.setup(field);
        EXPECT_EQ(vp::route_advice::observe(*field.game), c.advice) << c.name;
    }
}

TEST(RouteAdvice, ReadsWithoutChangingAndRepeats) {
    Field field;
    field.bullet(300, kTargetX + 40, kTargetY - 150);
    field.enemy(2, kTargetX - 200, kTargetY - 400, true);
    field.item(7, kTargetX + 500, 4000);
    // Calling twice on the same game must give the same word, and the player must still be on the
    // target, so observing moved nothing.
    const std::uint32_t first = vp::route_advice::observe(*field.game);
    EXPECT_EQ(vp::route_advice::observe(*field.game), first);
    EXPECT_EQ(field.game->movement.motion.current, (vp::motion::Point{kTargetX, kTargetY}));
    // Only the bits within 0x10FFF may appear, and 0x20 must always be set.
    EXPECT_EQ(first & ~0x10FFFu, 0u);
    EXPECT_EQ(first & 0x7000u, 0u);
    EXPECT_NE(first & 0x20u, 0u);
}

// Random fields from empty to full pools, crowded around the player so that every rule takes part:
// the advice agrees bit for bit with the plain reading of the rules.
TEST(RouteAdvice, AgreesWithThePlainRulesOnRandomFields) {
    // A fixed seed makes every round repeatable, so a failing round number can be run again.
    std::mt19937 random(45);
    const auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    std::uint32_t bombs = 0, slow = 0, moves = 0;
    for (int round = 0; round < 160; ++round) {
        Field f;
        // The player may start outside the walls, so the clamp is exercised as well.
        const int px = pick(-200, 6300), py = pick(3000, 5900);
        f.player(px, py);
        // Every fourth round fills every slot; the others fill a random share.
        const int fill = round % 4 == 3 ? 100 : pick(0, 100);  // percent of slots in use
        const int spread = pick(100, 3000);
        // Positions cluster within spread of the player and are clamped to the 16-bit range before
        // the cast, so they do not wrap.
        const auto near = [&](int centre) { return std::clamp(centre + pick(-spread, spread), -32768, 32767); };
        for (auto& b : f.game->bullets.entities) {
            if (pick(0, 99) >= fill) continue;
            // Bullet states 1 and 2 both count as live; enemies below take states 1 to 3 with
            // contact half the time, and items take 0 to 2 so that some are not targets.
            b.state = static_cast<std::uint8_t>(pick(1, 2));
            b.age = static_cast<std::uint8_t>(pick(0, 4));
            b.motion.current = {static_cast<std::int16_t>(near(px)), static_cast<std::int16_t>(near(py))};
            b.motion.velocity = {static_cast<std::int16_t>(pick(-60, 60)), static_cast<std::int16_t>(pick(-60, 60))};
        }
        for (auto& e : f.game->enemies.entities) {
            if (pick(0, 99) >= fill) continue;
            e.state = static_cast<std::uint8_t>(pick(1, 3));
            e.player_contact = pick(0, 1) == 1;
            e.motion.current = {static_cast<std::int16_t>(near(px)), static_cast<std::int16_t>(near(py))};
            e.motion.velocity = {static_cast<std::int16_t>(pick(-40, 40)), static_cast<std::int16_t>(pick(-40, 40))};
        }
        for (auto& i : f.game->items.items) {
            if (pick(0, 99) >= fill) continue;
            i.state = static_cast<std::uint8_t>(pick(0, 2));
            i.motion.current = {static_cast<std::int16_t>(pick(0, 6143)), static_cast<std::int16_t>(pick(3000, 6000))};
        }
        // About one round in five has the boss active, which takes the target away from the items.
        if (pick(0, 4) == 0) {
            f.game->caddel_active = true;
            f.game->caddel.snapshot.motion.current = {static_cast<std::int16_t>(pick(0, 6143)), 1200};
        }
        f.game->lifecycle.life.invincibility = static_cast<std::uint8_t>(pick(0, 3) == 0 ? 5 : 0);
        f.game->lifecycle.life.bombing = static_cast<std::uint8_t>(pick(0, 5) == 0 ? 1 : 0);
        f.game->score_state.bombs = static_cast<std::uint8_t>(pick(0, 3));
        const std::uint32_t advice = vp::route_advice::observe(*f.game);
        // ASSERT stops at the first disagreement and names its round.
        ASSERT_EQ(advice, plain_advice(*f.game)) << "round " << round;
        // Counting the rounds that bomb, slow down or move shows the random fields reached each of
        // these branches.
        bombs += (advice & 0x800) != 0;
        slow += (advice & 0x10000) != 0;
        moves += (advice & 0x0F) != 0;
    }
    // The fields exercised the bomb, the slow pass and moving.
    EXPECT_GT(bombs, 0u);
    EXPECT_GT(slow, 0u);
    EXPECT_GT(moves, 0u);
}
