#pragma once
// The preparation of the Extra stage's boss and midboss records.

#include "bosses/stage5.hpp"

namespace vesk::portable::stagex {

using Record = stage5::Record;

// The first Extra boss as the stage-6 boss with its first parameter 0 (the second kept); the Extra
// midboss at (-256, 4096) moving (64, -64), start frame 5400, 4096 HP, sprite 0, angle 96, inactive.
// Every other field kept. No failure.
Record prepare(caddel::Snapshot boss, midboss::Snapshot midboss);

}  // namespace vesk::portable::stagex
