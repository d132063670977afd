#pragma once
// The sheet changes around the Extra stage's boss dialogues. The Extra dialogues show faces the
// stage does not keep loaded, and after each one the next Extra boss's sheet and the stage's
// background picture go back in place of the faces. `Resources` lists these changes as records;
// the front end applies them to its sprite banks when an Extra dialogue begins and when it ends.
// The lists depend only on the player character and on how many Extra dialogues have finished.
//
// Record kinds:
//   0  release the sheet in `slot`
//   1  load the sheet `file` into `slot`
//   2  load the picture `file` into `slot`
//
// Nothing here fails (an exhausted allocation propagates std::bad_alloc).

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::portable::extra_dialog {

struct Resource {
    static constexpr std::int32_t release = 0;
    static constexpr std::int32_t load_sheet = 1;
    static constexpr std::int32_t load_picture = 2;

    std::int32_t kind = release;
    std::int32_t slot = 0;  // an emulated CDG slot
    std::string file;       // the file's name as the game asks for it; empty for a release

    friend bool operator==(const Resource&, const Resource&) = default;
};

class Resources {
public:
    // The start of an Extra dialogue: release slot 0, then load the player's faces ("KAO0.cd2"
    // for character 0, "KAO1.cd2" for any other) into slot 2. The same two records every call.
    std::vector<Resource> begin(unsigned character) const;

    // The end of an Extra dialogue: release slots 2 to 10 (nine records), load "bss7.cd2" into
    // slot 8 for the first finished dialogue and "bss8.cd2" for every later one, then the picture
    // "bb0.cdg" (character 0) or "bb1.cdg" (any other) into slot 0. Raises `count` by one, wrapping
    // at 256 like the game's byte.
    std::vector<Resource> finish(unsigned character);

    std::uint8_t count = 0;  // Extra dialogues finished; never reset
};

}  // namespace vesk::portable::extra_dialog
