/*
 * Drives the first-run setup scene through its two questions by host words alone.
 * `answer_question` waits for the scene to ask, moves the cursor with the forward key and
 * confirms; `finish_setup_for_check` asks the music question before the effect one and then waits
 * out the fade.
 */
#include "diagnostics/setup_driving.hpp"

#include "diagnostics/check_harness.hpp"

namespace vesk::portable {

namespace {

constexpr unsigned kSetupWaitLimit = 500;
constexpr std::uint16_t kSetupConfirm = 0x1003;  // the confirm bit wins over the direction bits

bool waits_for_keys(const op_setup::Scene& scene, std::uint32_t question) {
    return (scene.phase == op_setup::Scene::Phase::release || scene.phase == op_setup::Scene::Phase::press) &&
           scene.submenu == question;
}

void answer_question(FrontEnd& front, std::uint32_t question, unsigned target, std::uint16_t forward) {
    for (unsigned made = 0;;) {
        // A vanished scene also ends this wait, and the check right after the loop reports it.
        if (!front.setup || waits_for_keys(*front.setup, question)) break;
        harness::refresh(front, 0);
        require_view(++made < kSetupWaitLimit, "setup menu did not reach input");
    }
    require_view(front.setup != nullptr, "setup ended before both selections");
    for (int n = 0; n < 4; ++n) harness::refresh(front, 0);
    // Without a confirm the scene stays; should it vanish anyway, that is the early end, not a
    // read through a null scene.
    for (int attempt = 0;; ++attempt) {
        require_view(front.setup != nullptr, "setup ended before both selections");
        // The cursor is checked before each press, so an answer already highlighted takes no press
        // at all.
        if (front.setup->cursor == target) break;
        require_view(attempt < 3, "setup option cycling");
        harness::refresh(front, forward);
        for (int n = 0; n < 5; ++n) harness::refresh(front, 0);
    }
    harness::refresh(front, kSetupConfirm);
    harness::refresh(front, 0);
}

}  // namespace

void finish_setup_for_check(FrontEnd& front, unsigned music, unsigned effects) {
    answer_question(front, 0, music, harness::kHostUp);
    answer_question(front, 1, effects, harness::kHostDown);
    for (unsigned made = 0; front.setup;) {
        harness::refresh(front, 0);
        require_view(++made < kSetupWaitLimit, "setup fade did not return");
    }
}

}  // namespace vesk::portable
