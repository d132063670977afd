#pragma once
// The preparation of the stage-6 boss and midboss records.

#include "bosses/stage5.hpp"

namespace vesk::portable::stage6 {

using Record = stage5::Record;

// The stage-6 boss at (3072, 1280), still, phase 0, sprite 128, hit box (384, 768), parameters
// (48, 1), (64, 1), (80, 2), (96, 4) for ranks 0..3; a midboss that never starts; every other field
// kept. std::invalid_argument "Stage6 requires an ordinary rank" above rank 3.
Record prepare(caddel::Snapshot boss, midboss::Snapshot midboss, unsigned rank);

}  // namespace vesk::portable::stage6
