#include "diagnostics/route_advice.hpp"

#include "main/main_state.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vp = vesk::portable;

namespace {

constexpr std::int16_t kTargetX = 3072;
constexpr std::int16_t kTargetY = 4864;

// A live game standing on the default target with nothing in play: bombs 3, not invincible, not
// bombing. Each case edits it by hand.
struct Field {
    vp::application::State resident;
    std::unique_ptr<vp::gameplay::State> game;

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
    // A motionless bullet; byte 1 of its slot (its age) is the kind filter.
    void bullet(std::size_t slot, int x, int y, std::uint8_t kind = 0) {
        auto& b = game->bullets.entities.at(slot);
        b.state = 1;
        b.age = kind;
        b.motion.current = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    }
    void enemy(std::size_t slot, int x, int y, bool contact) {
        auto& e = game->enemies.entities.at(slot);
        e.state = 1;
        e.player_contact = contact;
        e.motion.current = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    }
    void item(std::size_t slot, int x, int y, std::uint8_t state = 1) {
        auto& i = game->items.items.at(slot);
        i.state = state;
        i.motion.current = {static_cast<std::int16_t>(x), static_cast<std::int16_t>(y)};
    }
};

struct AdviceCase {
    std::string name;
    std::function<void(Field&)> setup;
    std::uint32_t advice;
};

}  // namespace

TEST(RouteAdvice, EdgeCasesOnHandBuiltFields) {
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
        {"kind 2 still counts", [](Field& f) { f.bullet(300, kTargetX, kTargetY - 100, 2); }, 0x822},
        {"kind 3 has no influence", [](Field& f) { f.bullet(300, kTargetX, kTargetY - 100, 3); }, 0x20},
        {"bullet 600 above standing still is ignored", [](Field& f) { f.bullet(300, kTargetX, kTargetY - 600); },
         0x20},
        {"the same bullet falling 50 a frame is dodged sideways",
         [](Field& f) {
             f.bullet(300, kTargetX, kTargetY - 600);
             f.game->bullets.entities[300].motion.velocity = {0, 50};
         },
         0x10024},
        {"contact enemy up-right: left", [](Field& f) { f.enemy(5, kTargetX + 300, kTargetY - 300, true); }, 0x24},
        {"enemy without contact has no influence",
         [](Field& f) { f.enemy(5, kTargetX + 300, kTargetY - 300, false); }, 0x20},
        {"item at 3600 is approached at 3840",
         [](Field& f) {
             f.player(kTargetX, 3840);
             f.item(0, kTargetX, 3600);
         },
         0x20},
        {"item above 3520 is not a target",
         [](Field& f) {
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
             f.player(kTargetX, 5521);
             f.item(0, kTargetX, 5521);
         },
         0x21},
        {"item not in play is not",
         [](Field& f) {
             f.player(kTargetX, 3840);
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
    const std::uint32_t first = vp::route_advice::observe(*field.game);
    EXPECT_EQ(vp::route_advice::observe(*field.game), first);
    EXPECT_EQ(field.game->movement.motion.current, (vp::motion::Point{kTargetX, kTargetY}));
    EXPECT_EQ(first & ~0x10FFFu, 0u);
    EXPECT_EQ(first & 0x7000u, 0u);
    EXPECT_NE(first & 0x20u, 0u);
}
