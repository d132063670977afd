/*
 * Drives a fresh OP process straight into the front end's own name entry with a fixed run. It sets
 * the options from d and k, steps the OP menu, starts and finishes a game as character and shot
 * type c, and opens the registration scene. It requires the registration gate, an open score store
 * and OP as the running program.
 */
#include "frontend/view_state.hpp"

namespace vesk::portable {

void FrontEnd::seed_registration_fixture(std::uint32_t c, std::uint32_t d, std::uint32_t k) {
    require_view(registration_gate && score_store && application.program == application::Program::op,
                 "registration fixture requires fresh OP");
    // The Extra difficulty is not a menu rank, so it stores rank 1; any other d is used as the
    // rank unchanged.
    const auto rank = static_cast<std::uint8_t>(d == gameplay::kExtraDifficulty ? 1 : d);
    // The last option field is 0 when k is 2 and 1 for any other k.
    application.apply_options(menu::Options{rank, 3, 2, 2, 1, static_cast<std::uint8_t>(k == 2 ? 0 : 1)});
    // The OP frames fix the seed of the next game's process generator.
    for (int n = 0; n < 318; ++n) application.advance_op_menu_frame();
    // The same value c selects both the character and the shot type.
    const auto playchar = static_cast<application::Playchar>(c);
    const auto shot = static_cast<application::ShotType>(c);
    application::EndSequence end = application::EndSequence::good_ending;
    if (d == gameplay::kExtraDifficulty) {
        application.start_extra(playchar, shot);
        end = application::EndSequence::extra_cleared;
    } else {
        application.start_normal(playchar, shot);
        // A normal run advances five stages before finishing, and it keeps the good ending chosen
        // above.
        for (int n = 0; n < 5; ++n) application.advance_main_stage();
    }
    application::RunStatistics run{};
    run.score_digits[6] = 1;  // 100000 score units: digit 0 counts continues
    application.finish_main(run, end, {});
    // Host 0 means no keys are held; 2 becomes the notice text effect.
    begin_registration(0, 2);
    frame = render();
}

}  // namespace vesk::portable
