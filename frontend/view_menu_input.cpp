// Menu input by screen. The title process's screens react to key presses, not to the polled
// refresh word: a press is handed to the title menu or the selection, plays its sound, and may
// open the ranking, the Music Room or the game. Sounds are sent after the menu has taken the
// input, so that the option menu's BGM restart follows the choice it answers.

#include "frontend/view_menu_input.hpp"

#include "frontend/view_render.hpp"

#include <array>
#include <cstdio>
#include <iostream>
#include <memory>

namespace vesk::portable {

namespace {

constexpr std::size_t menu_page_bytes = std::size_t{640} * 400;

bool menu_dialog_runs(const FrontEnd& front) { return front.dialog != nullptr; }

void menu_sound(FrontEnd& front, std::uint32_t kind, std::uint16_t value) {
    front.timeline->handle(sound::Action{kind, value, {}});
}

void menu_cursor_sound(FrontEnd& front) { menu_sound(front, sound::Action::replay, menu_cursor_effect); }
void menu_choose_sound(FrontEnd& front) { menu_sound(front, sound::Action::replay, menu_choose_effect); }

void open_ranking(FrontEnd& front) {
    require_view(front.assets != nullptr && front.score_store && !front.assets->op_ranking.score_digits.empty(),
                 "OP ranking assets/storage missing");
    front.application.apply_options(front.menu.options);
    // A fresh store reads the file again: the ranking shows what is on disk now.
    const std::filesystem::path directory = front.score_store->path().parent_path();
    auto store = std::make_unique<score_file::HostStore>(directory);
    front.score_store = std::move(store);
    const Frame shown = front.render();
    require_view(shown.indices.size() == menu_page_bytes, "OP menu indexed page missing");
    // The scene's sink draws on the renderer: the old scene goes first, the renderer is in place
    // before the new scene emits its first events.
    front.ranking.reset();
    front.ranking_renderer = std::make_unique<op_ranking::Renderer>(
        front.assets->op_ranking, std::array<Bytes, 2>{shown.indices, shown.indices}, 0);
    FrontEnd* self = &front;
    front.ranking = std::make_unique<op_ranking::Scene>(
        front.op_scores, front.score_store->file, front.menu.options.rank,
        [self]() { return self->application.next_process_random(); },
        [self](const score_file::Operation& operation) { self->score_store->apply(operation); },
        [self](const op_ranking::Event& event) {
            self->ranking_renderer->apply(event);
            self->timeline->ranking(event);
            if (self->ranking_observer) self->ranking_observer(event);
        });
    front.screen = 4;
}

void open_music_room(FrontEnd& front) {
    require_view(front.assets != nullptr && front.assets->op_music.song_text.size() == op_music::comment_file_bytes,
                 "Music Room assets missing");
    front.application.apply_options(front.menu.options);
    front.title_lines.clear();
    front.title_resources.reset();
    front.music_random_draws = 0;
    const Frame shown = front.render();
    require_view(shown.indices.size() == menu_page_bytes, "Music Room initial indexed page missing");
    front.music.reset();
    front.music_renderer = std::make_unique<op_music::Renderer>(
        front.assets->op_music, std::array<Bytes, 2>{shown.indices, shown.indices}, 0);
    FrontEnd* self = &front;
    front.music = std::make_unique<op_music::Scene>(
        front.music_state, front.assets->op_music,
        [self]() {
            ++self->music_random_draws;
            return self->application.next_process_random();
        },
        [self](const op_music::Event& event) {
            self->music_renderer->apply(event);
            self->timeline->music(event);
            if (self->music_observer) self->music_observer(event);
        });
    front.screen = 5;
}

bool title_menu_input(FrontEnd& front, menu::Input x) {
    front.ensure_op_sound();
    const menu::Options kept = front.menu.options;
    const bool was_options = front.menu.in_options;
    const std::uint8_t cursor = front.menu.cursor;
    // The demo's idle count of this refresh judges by the menu as the first press found it.
    if (!front.idle_menu_override) {
        front.idle_menu_override = true;
        front.idle_menu_override_value = was_options;
    }

    const menu::Outcome outcome = front.menu.handle(x);

    if (x == menu::Input::up || x == menu::Input::down) {
        menu_cursor_sound(front);
    } else if (x == menu::Input::confirm && (!was_options || cursor == menu::option_back)) {
        menu_choose_sound(front);
    }
    if (was_options &&
        (front.menu.options.bgm != kept.bgm || (x == menu::Input::confirm && cursor == menu::option_reset))) {
        front.timeline->op_restart(front.menu.options);
    }

    if (outcome.kind == menu::Outcome::quit) {
        front.application.apply_options(front.menu.options);
        if (front.configuration_store) front.configuration_store->save(front.menu.options, true);
        front.application.exit_from_op();
        front.release_sound();
        return true;
    }
    if (outcome.kind != menu::Outcome::chosen) return false;
    switch (outcome.item) {
    case menu::item_start:
    case menu::item_extra: {
        front.extra_chosen = outcome.item == menu::item_extra;
        selection::Availability allowed{{{true, true}, {true, true}}};
        if (front.extra_chosen && !front.extra_choices_unlocked) allowed = front.op_scores.availability(true);
        front.selection = selection::State(allowed);
        front.screen = 1;
        break;
    }
    case menu::item_ranking: open_ranking(front); break;
    case menu::item_music_room: open_music_room(front); break;
    default: break;
    }
    return false;
}

void selection_input(FrontEnd& front, menu::Input x) {
    front.ensure_op_sound();
    const bool shot_page = front.selection.phase == selection::State::phase_shot;
    const bool moves = shot_page ? (x == menu::Input::up || x == menu::Input::down)
                                 : (x == menu::Input::left || x == menu::Input::right);
    if (moves) {
        menu_cursor_sound(front);
    } else if (x == menu::Input::confirm) {
        menu_choose_sound(front);
    }

    const selection::Outcome outcome = front.selection.handle(x);
    if (outcome.kind == selection::Outcome::cancelled) {
        front.screen = 0;
        return;
    }
    if (outcome.kind != selection::Outcome::chosen) return;
    front.application.apply_options(front.menu.options);
    if (front.configuration_store) front.configuration_store->save(front.menu.options, false);
    menu_sound(front, sound::Action::command, menu_game_start_command);
    if (front.extra_chosen) {
        front.application.start_extra(outcome.character, outcome.shot);
    } else {
        front.application.start_normal(outcome.character, outcome.shot);
    }
    front.screen = 2;
    front.install_main_scene();
    // Through std::cout: the checks that redirect it for a whole run find the line in their trace.
    std::cout << "MAIN handoff playchar=" << static_cast<unsigned>(outcome.character)
              << " shot=" << static_cast<unsigned>(outcome.shot) << " generation=" << front.application.generation
              << std::endl;
}

// Cancel in MAIN asks for the pause, which the next refresh begins; not in a demo, a dialogue,
// Game Over, a pause or a fade.
void main_cancel_input(FrontEnd& front, menu::Input x) {
    if (x != menu::Input::cancel || front.pause || front.fade || menu_dialog_runs(front)) return;
    if (front.game && (front.application.demo_number != 0 || front.game->gameover)) return;
    front.pause_requested = true;
}

}  // namespace

bool FrontEnd::input(menu::Input x) {
    bool quit = false;
    switch (screen) {
    case 0: quit = title_menu_input(*this, x); break;
    case 1: selection_input(*this, x); break;
    case 2: main_cancel_input(*this, x); break;
    default: break;
    }
    frame = render();
    return quit;
}

bool joystick_menu(FrontEnd& front, const host_joystick::Joystick& joystick) {
    static constexpr std::array<std::pair<std::uint8_t, menu::Input>, 6> buttons{{
        {host_joystick::stick_up, menu::Input::up},
        {host_joystick::stick_down, menu::Input::down},
        {host_joystick::stick_left, menu::Input::left},
        {host_joystick::stick_right, menu::Input::right},
        {host_joystick::button1, menu::Input::confirm},
        {host_joystick::button2, menu::Input::cancel},
    }};
    for (const auto& [bit, x] : buttons) {
        if ((joystick.pressed & bit) == 0) continue;
        if (x == menu::Input::cancel && front.screen == 2 && front.game) continue;
        if (front.input(x)) return true;
    }
    return false;
}

}  // namespace vesk::portable
