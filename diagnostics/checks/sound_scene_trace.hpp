#pragma once
// The sound-scene trace: one text line per sound::SceneEvent of a headless front end, followed by
// a snapshot of the sound runtime the front end holds after handling the event. The sound option
// checks, the sound menu checks and the score-route checks record their cases with it.
//
// A line is ten fields: kind, program, generation, action type (signed), action word, action base
// name ("-" when empty), the event options' BGM and SE modes, the two measure values. With a
// runtime eight more follow: the control's six state bytes (music mode, effect mode, MIDI flag,
// interrupt vector, current effect with 255 idle, its update count), its 13-byte file-name buffer
// as 26 lower-case hex digits, and the number of EFS effects in the beeper. Only a "left" event
// can find no runtime, so only it has the short form; any other event without one fails with
// "sound owner absent at request" before a byte is written. Lines end with a bare line feed.
//
// The trace only observes. Attaching replaces the front end's sound-scene hook (the old one is
// dropped, not chained) and clears its mono audio hook. The front end and the sink must outlive
// every later sound event of that front end: close the sink only after the last operation that
// can produce one (destroying the front end produces none).

#include "diagnostics/check_harness.hpp"
#include "frontend/view_state.hpp"
#include "sound/sound_runtime.hpp"
#include "sound/sound_scenes.hpp"

#include <ostream>
#include <string>

namespace vesk::portable::sound_scene_trace {

// The line of one event, line feed included; `runtime` null for the short form.
std::string line(const sound::SceneEvent& event, const sound::Runtime* runtime);

// Records into a stream: "sound scene trace write" when the stream's bad or fail state is set
// after a line. An unopened file stream fails only at its first line; a trace that must prove its
// file was written uses the checked writer form.
void attach_sound_scene_trace(FrontEnd& front, std::ostream& out);

// Records into a checked file; its own messages report a failed write. Open it with
// kTraceWrite for both messages and close it after the last event.
void attach_sound_scene_trace(FrontEnd& front, harness::CheckedWriter& out);

inline constexpr const char* kTraceWrite = "sound scene trace write";

}  // namespace vesk::portable::sound_scene_trace
