/*
 * Prepares the Extra-stage boss at (3072, 1280) with first parameter 0, and a midboss that starts
 * at frame 5400 with 4096 HP.
 */
#include "bosses/stagex.hpp"

namespace vesk::portable::stagex {

Record prepare(caddel::Snapshot boss, midboss::Snapshot midboss) {
    stage5::start_boss(boss, {3072, 1280}, {384, 768});
    boss.params[0] = 0;
    midboss.motion.current = {-256, 4096};
    midboss.motion.previous = {-256, 4096};
    // The midboss starts off the left edge, moving right and up.
    midboss.motion.velocity = {64, -64};
    midboss.start_frame = 5400;
    midboss.hp = 4096;
    midboss.sprite = 0;
    midboss.angle = 96;
    midboss.active = 0;
    return Record{boss, midboss};
}

}  // namespace vesk::portable::stagex
