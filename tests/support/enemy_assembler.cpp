/*
 * Assembles enemy scripts in two passes. The first pass reads statements and labels and gives each
 * statement its byte position, using enemy_instruction_length from the shared opcode table. The
 * second pass encodes operands and resolves labels, so a label may be used before it is defined.
 * Errors throw std::invalid_argument through bad.
 */
#include "support/enemy_assembler.hpp"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/source_text.hpp"

namespace vesk::test {

namespace {

// Each entry lists the name, the opcode byte, one letter per operand ('b' and 's' take one byte,
// 'w' two) and a flag. enemy_opcodes and enemy_instruction_length read the same table.
constexpr EnemyOpcode kOpcodes[] = {
    {"end", 0, "", false},
    {"move_to", 1, "bbb", true},  // angle, speed, frames
    {"move", 2, "b", true},
    {"move_speed", 3, "bb", true},
    {"turn", 4, "bbbb", true},              // angle, speed, turn, frames
    {"turn_drift", 5, "bbbssb", true},      // angle, speed, turn, dx, dy, frames
    {"wait", 6, "b", true},
    {"wave_x", 7, "bbsb", true},            // amplitude, turn, vy, frames
    {"wave_y", 8, "bbsb", true},            // amplitude, turn, vx, frames
    {"aim", 9, "bb", false},                // offset, speed
    {"rotate", 10, "b", false},
    {"ride", 11, "b", true},
    {"accelerate", 12, "s", false},
    {"keep_turning", 13, "b", true},
    {"keep_turning_drift", 14, "ssb", true},
    {"appear", 16, "bww", false},           // cel, hit points, score
    {"random_angle", 17, "", false},
    {"set_motion", 18, "bb", false},
    {"set_motion_mirrored", 19, "bb", false},
    {"set_speed", 20, "b", false},
    {"fire", 32, "", false},
    {"bullet", 33, "bwwbbbbb", false},      // mode, origin x, origin y, pattern, angle, speed, sprite, count
    {"bullet_mode", 34, "b", false},
    {"bullet_origin", 35, "ww", false},
    {"bullet_angle", 36, "b", false},
    {"bullet_angle_add", 37, "b", false},
    {"bullet_speed", 38, "b", false},
    {"bullet_speed_add", 39, "b", false},
    {"bullet_pattern", 40, "b", false},
    {"bullet_count", 41, "b", false},
    {"bullet_sprite", 42, "b", false},
    {"auto_fire_on", 43, "", false},
    {"auto_fire_interval", 44, "b", false},
    {"bullet_random_angle", 45, "", false},
    {"auto_fire_off", 46, "", false},
    {"bullet_spread", 48, "b", false},
    {"loop", 128, "bb", false},             // target, times
    {"loop_back", 129, "bb", false},        // distance, times
    {"leave_x", 130, "", false},
    {"leave_y", 131, "", false},
    {"leave", 132, "", false},
    {"animate", 133, "bb", false},          // cels, divisor
    {"sound", 134, "b", false},
    {"cel", 135, "b", false},
    {"hide", 136, "", false},
    {"show", 137, "", false},
    {"warp", 138, "ww", false},
    {"shift", 139, "ww", false},
    {"no_contact", 140, "", false},
    {"contact", 141, "", false},
    {"cel_add", 142, "b", false},
    {"tile", 143, "b", false},
};

[[noreturn]] void bad(const std::string& message) { throw std::invalid_argument("enemy assembler: " + message); }

const EnemyOpcode* find(std::string_view name) {
    for (const EnemyOpcode& op : kOpcodes)
        if (op.name == name) return &op;
    return nullptr;
}

struct Statement {
    std::vector<std::string_view> words;
    std::size_t position = 0;
};

}  // namespace

std::span<const EnemyOpcode> enemy_opcodes() { return kOpcodes; }

// Returns 0 for a code absent from the table. For example, appear (16, "bww") is 1 + 1 + 2 + 2 = 6
// bytes.
std::size_t enemy_instruction_length(std::uint8_t code) {
    for (const EnemyOpcode& op : kOpcodes) {
        if (op.code != code) continue;
        std::size_t length = 1;
        for (char kind : op.operands) length += kind == 'w' ? 2 : 1;
        return length;
    }
    return 0;
}

Bytes assemble_enemy_script(std::string_view source) {
    // Pass 1: statements, labels and positions.
    std::vector<Statement> statements;
    std::map<std::string, std::size_t, std::less<>> labels;
    std::size_t position = 0;
    for (const std::string_view line : source_statements(source)) {
        auto words = split_words(line);
        // Leading words ending in ':' are labels naming the current position, which is the next
        // statement's start. A bare ":" gives an empty name and is rejected.
        while (!words.empty() && words.front().back() == ':') {
            const std::string name(words.front().substr(0, words.front().size() - 1));
            if (name.empty() || !labels.emplace(name, position).second) bad("duplicate or empty label " + name);
            words.erase(words.begin());
        }
        if (words.empty()) continue;
        // byte emits one raw byte per operand and no opcode.
        if (words[0] == "byte") {
            statements.push_back({words, position});
            position += words.size() - 1;
            continue;
        }
        const EnemyOpcode* op = find(words[0]);
        if (op == nullptr) bad("unknown mnemonic " + std::string(words[0]));
        // Operand counts are checked here, so pass 2 can index words by the operand string without
        // checking again.
        if (words.size() - 1 != op->operands.size())
            bad("wrong operand count for " + std::string(op->name));
        statements.push_back({words, position});
        position += enemy_instruction_length(op->code);
    }

    // Pass 2: encode.
    Bytes out;
    for (const Statement& st : statements) {
        // With distance set, a label gives this statement's position minus the label's. For
        // example, loop_back at 20 to a label at 8 gives 12. Otherwise a label gives its absolute
        // position. Numbers are used as written either way.
        const auto value_of = [&](std::string_view word, bool distance) {
            if (const auto value = parse_number(word)) return *value;
            const auto it = labels.find(word);
            if (it == labels.end()) bad("unknown label " + std::string(word));
            return distance ? static_cast<long>(st.position) - static_cast<long>(it->second)
                            : static_cast<long>(it->second);
        };
        if (st.words[0] == "byte") {
            for (std::size_t i = 1; i < st.words.size(); ++i) {
                const long v = value_of(st.words[i], false);
                if (v < 0 || v > 255) bad("byte out of range");
                out.push_back(static_cast<std::uint8_t>(v));
            }
            continue;
        }
        const EnemyOpcode* op = find(st.words[0]);
        out.push_back(op->code);
        for (std::size_t i = 0; i < op->operands.size(); ++i) {
            // Only loop_back's first operand is a backward distance; loop's target stays absolute.
            const bool distance = op->code == 129 && i == 0;
            const long v = value_of(st.words[i + 1], distance);
            switch (op->operands[i]) {
            case 'b':
                if (v < 0 || v > 255) bad("byte operand out of range for " + std::string(op->name));
                out.push_back(static_cast<std::uint8_t>(v));
                break;
            // Here 's' allows only -128 to 127, a narrower range than EFC's 's'.
            case 's':
                if (v < -128 || v > 127) bad("signed byte operand out of range for " + std::string(op->name));
                out.push_back(static_cast<std::uint8_t>(v & 0xFF));
                break;
            // 'w' is stored little-endian, with negative values in two's complement.
            default:
                if (v < -32768 || v > 65535) bad("word operand out of range for " + std::string(op->name));
                out.push_back(static_cast<std::uint8_t>(v & 0xFF));
                out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
                break;
            }
        }
    }
    return out;
}

}  // namespace vesk::test
