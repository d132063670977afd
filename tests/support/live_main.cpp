/*
 * Gives a test a FrontEnd over the synthetic assets and a way to enter MAIN as the menu does. The
 * construction order is fixed: assets in the temporary directory, then the optional adjust, then
 * the front end, then one refresh. Each start_* method does the application transition, then
 * install_main_scene, then sets screen 2. Every MAIN sound action is appended to actions, and
 * songs() filters that list.
 */
#include "support/live_main.hpp"

#include "support/front_end_fixture.hpp"

namespace vesk::test {

namespace vp = vesk::portable;

// assets uses dir.path(), so dir must be built first. The front end is built after adjust because
// it keeps a pointer to assets.
LiveMain::LiveMain(vp::gameplay::Mode mode, const std::function<void(vp::MainAssets&)>& adjust)
    : assets(front_end_assets(dir.path(), false)) {
    if (adjust) adjust(assets);
    front = front_end(&assets, mode);
    // The lambda captures this. Copying is deleted, so the captured pointer stays valid as long as
    // the object lives.
    front->main_action_observer = [this](const vp::sound::Action& action) { actions.push_back(action); };
    // The first refresh enters the title's sound, as the window's first tick does.
    front->advance(0, false);
}

void LiveMain::start_normal(vp::application::Playchar playchar, std::uint8_t shot) {
    front->application.start_normal(playchar, vp::application::ShotType{shot});
    front->install_main_scene();
    // Screen 2 is set last, after the scene is installed.
    front->screen = 2;
}

void LiveMain::start_extra(vp::application::Playchar playchar, std::uint8_t shot) {
    front->application.start_extra(playchar, vp::application::ShotType{shot});
    front->install_main_scene();
    front->screen = 2;
}

void LiveMain::start_demo() {
    // Prepares the next demo and then starts it, so repeated calls move through the demos in turn.
    front->application.prepare_next_demo();
    front->application.start_prepared_demo();
    front->install_main_scene();
    front->screen = 2;
}

void LiveMain::open_score_store() { front->score_store = std::make_unique<vp::score_file::HostStore>(dir.path()); }

void LiveMain::open_gates() {
    // The chained assignment sets all four gates to true.
    front->ending_gate = front->staff_roll_gate = front->verdict_gate = front->congratulations_gate = true;
    front->registration_gate = true;
    front->stage_gates.fill(true);
}

std::vector<std::string> LiveMain::songs() const {
    std::vector<std::string> names;
    for (const vp::sound::Action& action : actions) {
        // Only load actions whose value equals 0x0600 count as songs. All other actions are
        // skipped, and the kept names stay in report order.
        if (action.kind == vp::sound::Action::load && action.value == 0x0600) names.push_back(action.name);
    }
    return names;
}

}  // namespace vesk::test
