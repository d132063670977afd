#pragma once
// A front end over the synthetic game with a MAIN run started the way the menu input starts one:
// the application's transition, `install_main_scene`, screen 2. The MAIN sound actions are kept.
//
//     vesk::test::LiveMain m;
//     m.start_normal(vesk::portable::application::Playchar::tarin);
//     m.front->advance(vesk::test::kHostShot, true);

#include "app/assets.hpp"
#include "frontend/view_state.hpp"
#include "support/temp_dir.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vesk::test {

struct LiveMain {
    // `adjust` may change the assets before the front end is built over them.
    explicit LiveMain(portable::gameplay::Mode mode = portable::gameplay::Mode::ordinary,
                      const std::function<void(portable::MainAssets&)>& adjust = {});
    LiveMain(const LiveMain&) = delete;
    LiveMain& operator=(const LiveMain&) = delete;

    void start_normal(portable::application::Playchar playchar, std::uint8_t shot = 0);
    void start_extra(portable::application::Playchar playchar, std::uint8_t shot = 0);
    // The next OP demo (the first is demo 1).
    void start_demo();
    // Opens the score store in the temporary directory.
    void open_score_store();
    // Every gate, as the window opens them.
    void open_gates();
    // The names of the songs MAIN loaded, in order.
    std::vector<std::string> songs() const;

    TempDir dir;
    portable::MainAssets assets;
    std::unique_ptr<portable::FrontEnd> front;
    std::vector<portable::sound::Action> actions;  // every MAIN action the sound reported
};

}  // namespace vesk::test
