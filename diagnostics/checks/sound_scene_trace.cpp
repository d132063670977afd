/*
 * Formats each sound-scene event as one space-separated line, followed by a snapshot of the sound
 * runtime the front end holds when the event arrives. Both attach forms go through one sink
 * installer, which clears the mono hook and replaces the scene hook. The new hook tests for the
 * runtime and formats the whole line before making a single write to the stream or the checked
 * writer.
 */
#include "diagnostics/checks/sound_scene_trace.hpp"

#include "diagnostics/checks/check_streams.hpp"
#include "frontend/view_frame.hpp"

#include <cstdint>
#include <functional>
#include <string_view>

namespace vesk::portable::sound_scene_trace {

namespace {

// Both forms: the owner test before anything is formatted, then one write of the whole line.
void attach_scene_sink(FrontEnd& front, std::function<void(std::string_view)> put) {
    // The hook keeps only this pointer and reads the runtime at each event, not at attach time.
    FrontEnd* owner = &front;
    front.mono_observer = nullptr;
    front.sound_scene_observer = [owner, put = std::move(put)](const sound::SceneEvent& event) {
        const sound::Runtime* runtime = owner->runtime.get();
        // Only a "left" event may arrive without a runtime; any other kind fails here before a
        // byte is written.
        require_view(runtime != nullptr || event.kind == sound::SceneEvent::left, "sound owner absent at request");
        put(line(event, runtime));
    };
}

}  // namespace

std::string line(const sound::SceneEvent& event, const sound::Runtime* runtime) {
    std::string text;
    // Puts a space before every field except the first; the name below is appended by hand because
    // it is text.
    const auto field = [&text](auto value) {
        if (!text.empty()) text += ' ';
        text += std::to_string(value);
    };
    field(event.kind);
    field(static_cast<unsigned>(event.program));
    field(event.generation);
    // Cast to a signed type, so a negative action type is printed with its minus sign.
    field(static_cast<std::int32_t>(event.action.kind));
    field(static_cast<unsigned>(event.action.value));
    text += ' ';
    text += event.action.name.empty() ? std::string("-") : event.action.name;
    field(static_cast<unsigned>(event.options.bgm));
    field(static_cast<unsigned>(event.options.se));
    field(static_cast<unsigned>(event.measure[0]));
    field(static_cast<unsigned>(event.measure[1]));
    if (runtime != nullptr) {
        const sound::Control& control = runtime->control;
        for (const std::uint8_t byte :
             {control.music_mode, control.effect_mode, control.midi, control.vector, control.current, control.count}) {
            field(static_cast<unsigned>(byte));
        }
        text += ' ';
        // Every byte of the buffer is printed as hex, so non-printing bytes and bytes past a
        // terminator appear too.
        text += check_streams::hex(reinterpret_cast<const std::uint8_t*>(control.file_name.data()),
                                   control.file_name.size());
        field(static_cast<unsigned>(runtime->beeper.loaded));
    }
    text += '\n';
    return text;
}

void attach_sound_scene_trace(FrontEnd& front, std::ostream& out) {
    std::ostream* stream = &out;
    attach_scene_sink(front, [stream](std::string_view text) {
        // The line is written first, then the stream's state is tested, so a failed line fails
        // right after that write.
        stream->write(text.data(), static_cast<std::streamsize>(text.size()));
        require_view(!stream->fail(), kTraceWrite);
    });
}

void attach_sound_scene_trace(FrontEnd& front, harness::CheckedWriter& out) {
    harness::CheckedWriter* writer = &out;
    attach_scene_sink(front, [writer](std::string_view text) { writer->write(text); });
}

}  // namespace vesk::portable::sound_scene_trace
