#pragma once
// The enemy script interpreter: one frame of one enemy's bytecode.

#include <cstdint>
#include <span>

#include "main/enemy_system.hpp"

namespace vesk::portable::enemy {

// Immediate instructions allowed per enemy per frame; the last one takes effect, then the run throws.
inline constexpr int kInstructionBudget = 4096;

// Runs the entity's script for one frame. Returns 1 when the enemy ended (end instruction or left
// the playfield), else 0. Faults: std::out_of_range "enemy bytecode operand exceeds script",
// std::invalid_argument "undefined enemy opcode" and "enemy immediate instruction budget exceeded".
int run_script(Entity& entity, std::span<const std::uint8_t> script, Context context,
               randring::SharedRandomRing& ring, std::uint16_t& gone, const EventCallback& callback);

// Sends an event with a zero template; nothing without a callback.
void emit(const EventCallback& callback, EventType kind, motion::Point point, std::uint16_t value,
          std::uint16_t second_value);

// Sends the entity's template as a fire event from its fire point (position + template origin).
void fire(const EventCallback& callback, const Entity& entity, std::uint16_t value);

// The auto-fire interval of opcode 44: `interval` tuned by the play rank, 255 on difficulty 0.
std::uint8_t tuned_interval(std::uint8_t interval, std::int16_t rank, std::uint8_t difficulty);

}  // namespace vesk::portable::enemy
