// Fuzzes the dialogue interpreter on random texts. The first bytes choose the input: byte 0 picks
// key-word or sampled advances (and whether to switch owner in the middle of a dialogue), byte 1
// seeds the key pattern; the rest is the dialogue text. Every dialogue of the text is played with
// bounded frames. Only the interpreter's own failures may come out, each with its message, and
// the script's positions must stay inside the text.

#include "main/dialog_script.hpp"

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string_view>

namespace {

namespace dialog = vesk::portable::dialog;

constexpr int kFramesPerDialogue = 4000;
constexpr int kDialogues = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::uint8_t mode = data[0];
    std::uint32_t keys = data[1] * 0x01000193u + 1;
    const vesk::portable::Bytes text(data + 2, data + size);
    dialog::Script script(text);
    std::uint64_t events = 0;
    const dialog::EventSink sink = [&](const dialog::Event& event) {
        if (event.kind < 0 || event.kind > 17 || event.text.size() > 12) __builtin_trap();
        ++events;
    };
    const auto next_word = [&]() -> std::uint16_t {
        keys = keys * 1103515245u + 12345u;
        return (keys >> 16) % 3 == 0 ? static_cast<std::uint16_t>((keys >> 8) & 0x3020) : 0;
    };
    const dialog::Sampler sampler = [&](vesk::portable::pc98_input::Operation) {
        return vesk::portable::pc98_input::Snapshot{next_word(), 0};
    };
    try {
        for (int dialogue = 0; dialogue < kDialogues; ++dialogue) {
            script.begin();
            for (int frame = 0; frame < kFramesPerDialogue && script.state != dialog::Script::state_stopped; ++frame) {
                const bool sampled = (mode & 1) != 0;
                // With bit 1 set, one frame in the middle uses the other kind of input.
                const bool swap = (mode & 2) != 0 && frame == 7;
                if (sampled != swap) {
                    script.advance_sampled(sampler, (mode & 4) != 0 ? dialog::EventSink{} : sink);
                } else {
                    script.advance(next_word(), (mode & 4) != 0 ? dialog::EventSink{} : sink);
                }
                if (script.position > text.size()) __builtin_trap();
                if (script.state > dialog::Script::state_stopped) __builtin_trap();
            }
            if (script.state != dialog::Script::state_stopped) {
                break;
            }
        }
    } catch (const std::invalid_argument& e) {
        if (std::string_view(e.what()) != "dialog ended without an outer stop command") __builtin_trap();
    } catch (const std::logic_error& e) {
        if (std::string_view(e.what()) != "dialog input owner changed during a scene") __builtin_trap();
    }
    return static_cast<int>(events & 0);
}
