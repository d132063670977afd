#pragma once
// The ending cutscene scripts: which script file a finished run plays.

#include <cstdint>
#include <string>

namespace vesk::portable::cutscene {

// "_ED" + character digit + shot-type digit + flag digit + ".TXT" (character 1, shot 0 and the
// flag give "_ED101.TXT"); a character or shot type above 1 throws std::invalid_argument.
std::string script_name(std::uint32_t character, std::uint32_t shot_type, bool flag);

}  // namespace vesk::portable::cutscene
