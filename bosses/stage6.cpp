/*
 * Prepares the stage-6 boss through stage 5's shared start and a dormant midboss, with two
 * parameters per rank taken from a table.
 */
#include "bosses/stage6.hpp"

#include <stdexcept>

namespace vesk::portable::stage6 {

Record prepare(caddel::Snapshot boss, midboss::Snapshot midboss, unsigned rank) {
    static constexpr std::array<std::array<std::uint8_t, 2>, 4> params = {{{48, 1}, {64, 1}, {80, 2}, {96, 4}}};
    // Checked before anything is written, so a bad rank returns no record.
    if (rank > 3) throw std::invalid_argument("Stage6 requires an ordinary rank");
    stage5::start_boss(boss, {3072, 1280}, {384, 768});
    boss.params = params[rank];
    stage5::dormant_midboss(midboss);
    return Record{boss, midboss};
}

}  // namespace vesk::portable::stage6
