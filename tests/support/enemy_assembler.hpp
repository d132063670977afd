#pragma once
// A small assembler for enemy scripts, so tests and the synthetic stages write readable bytecode.
//
// Source: instructions separated by newlines or ';', each a mnemonic and its operands separated by
// blanks. Operands are decimal or 0x hexadecimal integers, or label names. "name:" defines a label
// at the current byte position. For "loop" a label operand is the label's position; for
// "loop_back" it is the distance back from the instruction to the label. "byte N ..." emits raw
// bytes (for undefined opcodes and truncated instructions). '#' starts a comment.

#include <cstdint>
#include <span>
#include <string_view>

#include "app/main.hpp"

namespace vesk::test {

using vesk::portable::Bytes;

struct EnemyOpcode {
    std::string_view name;
    std::uint8_t code;
    // One letter per operand: 'b' unsigned byte, 's' signed byte, 'w' signed 16-bit word.
    std::string_view operands;
    bool timed;  // runs frames (the last operand is the frame count)
};

// Every defined opcode, in opcode order.
std::span<const EnemyOpcode> enemy_opcodes();

// The instruction length (opcode byte included) of a defined opcode; 0 for an undefined one.
std::size_t enemy_instruction_length(std::uint8_t code);

// Assembles the source; std::invalid_argument naming the problem for bad source.
Bytes assemble_enemy_script(std::string_view source);

}  // namespace vesk::test
