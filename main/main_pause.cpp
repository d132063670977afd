/*
 * Runs the pause menu as a resumable state machine on a time budget, picking up each call from the
 * stored phase. Before the menu opens and before it closes, it polls the held keys once per VSYNC
 * event until they read zero. Opening sends the title and both choices. The menu runs a one-wait
 * maine::Animation whose input callback records samples in held, last_sample and recent; the OR of
 * the last two samples then flips the selection, quits or starts closing. Closing clears the three
 * rows and sets result, after which calls spend nothing.
 */
#include "main/main_pause.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "main/player_motion.hpp"

namespace vesk::portable::pause {

namespace {

// Text rows of the title and the two choices, and the attribute values sent with them: plain for
// the title and the unselected choice, selected for the highlighted one, cleared when the rows are
// blanked.
constexpr std::int32_t kTitleRow = 12;
constexpr std::int32_t kResumeRow = 14;
constexpr std::int32_t kQuitRow = 15;
constexpr std::int32_t kPlain = 193;
constexpr std::int32_t kSelected = 233;
constexpr std::int32_t kCleared = 225;

}  // namespace

Scene::Scene(vsync::RasterClock& raster_clock, std::uint16_t held_word, Sink event_sink)
    : clock(raster_clock), sink(std::move(event_sink)), held(held_word) {}

// Events are dropped when no sink is set, so a scene built with an empty Sink runs the same but
// shows nothing.
void Scene::send(std::int32_t kind, std::int32_t row, std::int32_t attribute, std::string text) const {
    if (sink) {
        sink(Event{kind, row, attribute, std::move(text)});
    }
}

void Scene::labels() {
    send(event_string, kResumeRow, selection == 0 ? kSelected : kPlain, "\xF2\xF3");
    send(event_string, kQuitRow, selection == 1 ? kSelected : kPlain, "\xF4\xF5");
}

std::uint64_t Scene::advance_elapsed(std::uint64_t budget_ns, const InputFunction& input,
                                     const SpentCallback& on_spent) {
    return advance_impl(budget_ns, input ? &input : nullptr, nullptr, on_spent);
}

std::uint64_t Scene::advance_elapsed_sampled(std::uint64_t budget_ns, const Sampler& sampler,
                                             const SpentCallback& on_spent) {
    return advance_impl(budget_ns, nullptr, sampler ? &sampler : nullptr, on_spent);
}

std::uint64_t Scene::advance_impl(std::uint64_t budget_ns, const InputFunction* input, const Sampler* sampler,
                                  const SpentCallback& on_spent) {
    if (input == nullptr && sampler == nullptr) {
        throw std::invalid_argument("pause keyboard provider missing");
    }
    if (result != result_running) {
        return budget_ns;
    }
    // A fresh read (operation 0) for the release waits.
    const auto release_sample = [&]() -> std::uint16_t {
        return sampler != nullptr ? (*sampler)(0).word : static_cast<std::uint16_t>((*input)());
    };
    // The menu's key-wait reads: fresh and OR-ing reads alternate, and each also keeps the OR of
    // the last two samples, which decides the menu when the wait ends.
    const maine::InputSource menu_sample = [this, input, sampler]() -> unsigned short {
        const std::uint16_t word = sampler != nullptr ? (*sampler)(pair_toggle != 0 ? 0 : 1).word
                                                      : static_cast<std::uint16_t>((*input)());
        recent = static_cast<std::uint16_t>(word | last_sample);
        last_sample = word;
        held = pair_toggle != 0 ? word : static_cast<std::uint16_t>(held | word);
        pair_toggle = pair_toggle != 0 ? 0 : 1;
        return word;
    };
    const maine::RequestSink on_request = [this](const maine::Request& request) {
        if (request.kind == maine::RequestKind::wait) {
            send(event_key_wait, 0, 0, {});
        }
    };

    vsync::Budget budget(clock, budget_ns, on_spent);
    for (;;) {
        if (phase != phase_menu) {
            if (refresh_wait.armed) {
                if (refresh_wait.irq_owned != 0 && clock.irq_owned == 0) {
                    throw std::logic_error("VSYNC wait has no IRQ owner");
                }
                if (!refresh_wait.met()) {
                    // When the budget runs out mid-wait this returns 0 with refresh_wait still
                    // armed, so the next call resumes this same wait.
                    if (budget.spent()) {
                        return 0;
                    }
                    budget.spend(refresh_wait.until());
                    continue;
                }
                refresh_wait.armed = false;
            }
            // The keys that opened the pause, or that decided the menu, must be released first;
            // one sample per VSYNC event.
            if (held != 0) {
                // Each pass takes one sample, and a nonzero word re-arms the VSYNC wait, so
                // release is checked once per refresh rather than in a tight loop.
                held = release_sample();
                if (held != 0) {
                    refresh_wait.arm(clock);
                    continue;
                }
            }
        }

        if (phase == phase_closing) {
            send(event_characters, kTitleRow, kCleared, "    ");
            send(event_characters, kResumeRow, kCleared, "    ");
            send(event_characters, kQuitRow, kCleared, "    ");
            result = selection == 0 ? result_resume : result_quit;
            return budget.left();
        }
        if (phase == phase_opening) {
            send(event_string, kTitleRow, kPlain, "\xF0\xF1");
            labels();
            phase = phase_menu;
        }

        if (!animation) {
            if (clock.irq_owned == 0) {
                throw std::logic_error("VSYNC wait has no IRQ owner");
            }
            // The menu's key wait is a single wait request; pair_toggle is reset so that the first
            // sample in it is a fresh read.
            animation.emplace(std::vector<maine::Request>{maine::Request{maine::RequestKind::wait, {}, {}}}, &clock);
            pair_toggle = 1;
        }
        // frames gains only the animation frames counted during this call, taken as the difference
        // from before.
        const std::uint32_t before = animation->frames;
        budget.lend([&](std::uint64_t ns) {
            return animation->advance_elapsed(ns, menu_sample, on_request, nullptr, on_spent);
        });
        frames += animation->frames - before;
        if (!animation->finished()) {
            return 0;
        }
        animation.reset();

        // flags is the OR of the last two samples, so a key seen in either one decides. Storing it
        // in held makes the closing phase wait until those keys are released.
        const std::uint16_t flags = recent;
        held = flags;
        if ((flags & (input_up | input_down)) != 0) {
            // Up and down both just flip between the two choices, 0 to 1 and 1 to 0, and the
            // labels are resent with the new highlight.
            selection = 1 - selection;
            labels();
        }
        // Quit leaves at once with result_quit and skips the closing phase, so the rows are not
        // cleared and no release wait runs.
        if ((flags & input_quit) != 0) {
            result = result_quit;
            return budget.left();
        }
        // Cancel is tested before confirm and forces selection 0, so cancel pressed together with
        // confirm or shot resumes play.
        if ((flags & input_cancel) != 0) {
            selection = 0;
            phase = phase_closing;
        } else if ((flags & (input_confirm | input_shot)) != 0) {
            phase = phase_closing;
        }
    }
}

std::uint16_t input_from_host(std::uint16_t host) {
    return static_cast<std::uint16_t>(player::input_from_host_actions(host) | (host & input_quit));
}

std::uint16_t input_to_host(std::uint16_t word) {
    // The mask keeps up, down, left, right, shot and quit in place; bomb moves to 0x0800, and
    // cancel and confirm trade places. Example: 0x1021 (up, shot, cancel) gives 0x0021 | 0x2000 =
    // 0x2021.
    std::uint16_t host = word & 0x402F;
    if ((word & input_bomb) != 0) {
        host |= 0x0800;
    }
    if ((word & input_cancel) != 0) {
        host |= 0x2000;
    }
    if ((word & input_confirm) != 0) {
        host |= 0x1000;
    }
    return host;
}

}  // namespace vesk::portable::pause
