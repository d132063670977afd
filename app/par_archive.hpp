#pragma once
// PAR archives: a scrambled directory of stored or run-length coded members.

#include "app/main.hpp"

#include <map>
#include <string>
#include <string_view>

namespace vesk::portable {

// Music and effect files gathered from the archives, by member name.
using SoundResources = std::map<std::string, Bytes>;

// Without a map: the unpacked bytes of the first member named `name` ("PAR member missing: " + name
// when there is none). With a map: every member named `name` or ending in ".M26", ".M86", ".EFC"
// or ".EFS" is unpacked into the map and an empty vector is returned.
Bytes archive_member(const Bytes& archive, std::string_view name, SoundResources* gathered = nullptr);

}  // namespace vesk::portable
