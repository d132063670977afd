#pragma once
// The stage-6 boss and everything the game state keeps beside it:
// - ilvane6_core.hpp       the boss record, its phases and movements (`System`, `Context`)
// - ilvane6_attacks.hpp    its attacks and gathering effects
// - ilvane6_entities.hpp   the homing crosses and the safety circle (`Entities`)
// - ilvane6_background.hpp the backdrop: checkerboard, particles, pulsing colour (`Background`)
// - ilvane6_foreground.hpp the boss's draw list (`Foreground`)
// - ilvane6_pixels.hpp     the draw records and rasters (`Draw`, `raster_sprite`, `raster_mono`)

#include "bosses/ilvane6_attacks.hpp"
#include "bosses/ilvane6_background.hpp"
#include "bosses/ilvane6_core.hpp"
#include "bosses/ilvane6_entities.hpp"
#include "bosses/ilvane6_foreground.hpp"
#include "bosses/ilvane6_pixels.hpp"
