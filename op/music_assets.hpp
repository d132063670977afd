#pragma once
// What the Music Room draws with, and its song list.

#include "app/main.hpp"
#include "pc98/cutscene_scene.hpp"

namespace vesk::portable::op_music {

struct Assets {
    cutscene::Assets scene;  // the name-entry canvas assets plus "MUSIC.PI"
    Bytes song_text;         // "_MUSIC.TXT"

    bool operator==(const Assets&) const = default;
};

}  // namespace vesk::portable::op_music
