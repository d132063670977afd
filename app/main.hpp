#pragma once
// Entry of the program and the three small helpers every reader of game data uses.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vesk::portable {

using Bytes = std::vector<std::uint8_t>;

// Throws std::runtime_error with the message when the condition fails.
void require(bool condition, const char* message);
void require(bool condition, const std::string& message);

// The whole file as bytes: "cannot open input file" or "empty input file" on failure.
Bytes read_file(const std::string& path);

// Little-endian 16-bit value at offset: "short LE16 field" when two bytes are not there.
std::uint16_t le16(const Bytes& bytes, std::size_t offset);

// The program: parses argv, runs, reports a failure as "vesk-rodu64: " + message.
// Returns the process exit status.
int run_main(int argc, char** argv);

}  // namespace vesk::portable
