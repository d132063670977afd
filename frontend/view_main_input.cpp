// MAIN's controls as the PC-98 program read them: the key matrix group by group, the shift state
// and the joystick port, folded into the 16-bit input word. The window or a check installs the
// emulated reads (`input_source`, or a whole-sample `input_sampler`) around each refresh; a read
// with operation 0 starts the word afresh, any other adds to what the last read left.
//
// A MAIN refresh makes its own further read at the start (`begin_main_input`) only after the
// game's own fresh read (through its input provider) has happened since the last one, so the
// first refresh of a run makes one fresh and one further read.

#include "frontend/view_state.hpp"

#include <array>

namespace vesk::portable {

std::uint32_t FrontEnd::poll_main(pc98_input::Operation operation) {
    require_view(input_sampler != nullptr || input_source != nullptr, "MAIN input source missing");
    const std::uint32_t before = main_input | (std::uint32_t{main_input_extra} << 16);
    pc98_input::Sample sample;
    if (input_source != nullptr) {
        const pc98_input::ByteSource& source = *input_source;
        if (operation == 0) main_input = 0;
        if (source.operation) source.operation(operation);
        // The PC-98 program reads these groups, in this order; groups 1 and 4 are never read.
        static constexpr std::array<std::uint32_t, 8> groups{7, 9, 8, 5, 2, 0, 3, 6};
        for (const std::uint32_t group : groups) {
            const std::uint8_t byte = source.group(group);
            sample.groups[group] = byte;
            std::array<std::uint8_t, 10> alone{};
            alone[group] = byte;
            main_input = static_cast<std::uint16_t>(main_input | pc98_input::keyboard_actions(alone));
        }
        sample.shift = source.shift() ? 1 : 0;
        main_input_extra = sample.shift;
        if (source.joystick_present && source.joystick_present()) {
            sample.joystick_present = true;
            sample.joystick = source.joystick_byte();
            main_input = static_cast<std::uint16_t>(main_input | pc98_input::joystick_actions(sample.joystick));
        }
    } else {
        sample = (*input_sampler)(operation);
        std::uint16_t word = pc98_input::keyboard_actions(sample.groups);
        if (operation != 0) word = static_cast<std::uint16_t>(word | main_input);
        if (sample.joystick_present) word = static_cast<std::uint16_t>(word | pc98_input::joystick_actions(sample.joystick));
        main_input = word;
        main_input_extra = sample.shift;
    }
    const std::uint32_t after = main_input | (std::uint32_t{main_input_extra} << 16);
    if (input_observer != nullptr && *input_observer) {
        (*input_observer)(pc98_input::Observation{operation, sample, pc98_input::Snapshot::from_value(before),
                                                  pc98_input::Snapshot::from_value(after)});
    }
    return after;
}

std::function<pc98_input::Snapshot(pc98_input::Operation)> FrontEnd::main_poll() {
    return [this](pc98_input::Operation operation) {
        return pc98_input::Snapshot::from_value(poll_main(operation) & 0xFFFFFFu);
    };
}

void FrontEnd::begin_main_input() {
    if (input_sampler == nullptr && input_source == nullptr) return;
    if (screen != 2 || !game || main_input_polled) return;
    if (startup || ending || score_route || extra_route || fade) return;
    if (game->next_stage_ready || game->final_clear_ready || game->ending_ready || game->score_route_ready ||
        game->extra_end_ready) {
        return;
    }
    if (!main_input_primed) {
        poll_main(0);
        main_input_primed = true;
    }
    poll_main(1);
    main_input_polled = true;
}

}  // namespace vesk::portable
