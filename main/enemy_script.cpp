/*
 * Runs one frame of an enemy's bytecode. run_script starts at the entity's cursor and executes
 * immediate instructions back to back until a timed instruction moves the enemy and ends the
 * frame, or the enemy ends. kLengths gives each instruction's length, and the whole instruction is
 * bounds-checked before any operand is read. Timed instructions keep their progress in the
 * entity's timer and move the cursor on through finish_timed; loops keep theirs in loop_counter.
 * Fire, sound and tile requests leave as events through emit and fire, and tuned_interval scales
 * auto-fire intervals by rank and difficulty.
 */
#include "main/enemy_script.hpp"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace vesk::portable::enemy {

namespace {

// Instruction length per opcode, the opcode byte included; 0 marks an undefined opcode.
constexpr std::array<std::uint8_t, 256> kLengths = [] {
    std::array<std::uint8_t, 256> t{};
    const std::pair<int, int> defined[] = {
        {0, 1},   {1, 4},   {2, 2},   {3, 3},   {4, 5},   {5, 7},   {6, 2},   {7, 5},   {8, 5},   {9, 3},
        {10, 2},  {11, 2},  {12, 2},  {13, 2},  {14, 4},  {16, 6},  {17, 1},  {18, 3},  {19, 3},  {20, 2},
        {32, 1},  {33, 11}, {34, 2},  {35, 5},  {36, 2},  {37, 2},  {38, 2},  {39, 2},  {40, 2},  {41, 2},
        {42, 2},  {43, 1},  {44, 2},  {45, 1},  {46, 1},  {48, 2},  {128, 3}, {129, 3}, {130, 1}, {131, 1},
        {132, 1}, {133, 3}, {134, 2}, {135, 2}, {136, 1}, {137, 1}, {138, 5}, {139, 5}, {140, 1}, {141, 1},
        {142, 2}, {143, 2},
    };
    // Opcodes missing from the list keep length 0, which run_script rejects as undefined; the
    // switch must handle exactly the listed ones, or its default throws.
    for (auto [op, length] : defined) t[static_cast<std::size_t>(op)] = static_cast<std::uint8_t>(length);
    return t;
}();

[[noreturn]] void operand_fault() { throw std::out_of_range("enemy bytecode operand exceeds script"); }

// Each component's sum goes through motion::wrap, so fire points and relative jumps wrap rather
// than overflow.
motion::Point add(motion::Point a, motion::Point b) {
    return {motion::wrap(a.x + b.x), motion::wrap(a.y + b.y)};
}

// Motion update, then the leave test; true when the enemy left the playfield (the run ends).
bool move(Entity& e, std::uint16_t& gone) {
    e.motion.update();
    // The cast folds both edges into one compare: x + 256 stays within 0..6655 only for x in
    // -256..6399; x = -300 gives -44, which is 65492 as uint16 and counts as out. The leave flags
    // are set by opcodes 130 to 132.
    const bool out_x = e.leave_horizontally && static_cast<std::uint16_t>(e.motion.current.x + 256) > 6655;
    // The vertical band is -256..6143.
    const bool out_y = e.leave_vertically && static_cast<std::uint16_t>(e.motion.current.y + 256) > 6399;
    if (!out_x && !out_y) return false;
    // gone is the caller's count of removed enemies; the enemy system frees state 2 on its next
    // update.
    ++gone;
    e.state = 2;
    return true;
}

void set_polar(Entity& e) { e.motion.velocity = motion::polar(e.angle, e.speed); }

// The end of a timed instruction's frame: stay on it until its frame count has passed.
int finish_timed(Entity& e, int length, std::uint8_t frames) {
    // The timer is 0 on an instruction's first frame, so the instruction lasts frames + 1 frames:
    // with frames = 3 the timer runs 0, 1, 2, 3, and the cursor moves on during the fourth.
    // Returning 0 ends the frame with the enemy alive.
    if (e.timer < frames) {
        ++e.timer;
    } else {
        e.timer = 0;
        e.cursor = motion::wrap(e.cursor + length);
    }
    return 0;
}

}  // namespace

void emit(const EventCallback& callback, EventType kind, motion::Point point, std::uint16_t value,
          std::uint16_t second_value) {
    if (!callback) return;
    Event event;
    event.kind = kind;
    event.point = point;
    event.value = value;
    event.second_value = second_value;
    callback(event);
}

void fire(const EventCallback& callback, const Entity& entity, std::uint16_t value) {
    if (!callback) return;
    Event event;
    event.kind = EventType::fire;
    // The fire point is absolute, and the copied template carries it as its origin, so the
    // receiver needs no enemy position.
    event.point = add(entity.motion.current, entity.bullet_template.origin);
    event.value = value;
    event.bullet_template = entity.bullet_template;
    event.bullet_template.origin = event.point;
    callback(event);
}

std::uint8_t tuned_interval(std::uint8_t interval, std::int16_t rank, std::uint8_t difficulty) {
    int result = interval;
    if (rank < 16) {
        // Below the neutral rank 16 the interval grows by (16 - rank) * interval / 32: interval 64
        // at rank 8 gives 512 / 32 = 16, so 80, capped at 255.
        const std::int16_t t = motion::wrap((16 - rank) * interval);
        result = std::min(interval + t / 32, 255);
    } else if (rank > 16) {
        // Above 16 it shrinks the same way, with a floor of 16: interval 64 at rank 24 gives 48.
        const std::int16_t t = motion::wrap((rank - 16) * interval);
        result = std::max(interval - t / 32, 16);
    }
    // Difficulty 0 overrides any rank with the longest interval.
    if (difficulty == 0) result = 255;
    return static_cast<std::uint8_t>(result);
}

int run_script(Entity& e, std::span<const std::uint8_t> script, Context context,
               randring::SharedRandomRing& ring, std::uint16_t& gone, const EventCallback& callback) {
    const int size = static_cast<int>(script.size());
    // Only immediate instructions use up the budget; timed instructions and the end return before
    // the decrement.
    int budget = kInstructionBudget;
    for (;;) {
        const int cursor = e.cursor;
        // The cursor is checked before the opcode byte is read, because a loop jump can set it to
        // any value.
        if (cursor < 0 || cursor >= size) operand_fault();
        const std::uint8_t op = script[static_cast<std::size_t>(cursor)];
        const int length = kLengths[op];
        if (length == 0) throw std::invalid_argument("undefined enemy opcode");
        // Every operand is checked before the instruction acts, so a truncated one changes nothing.
        if (cursor + length > size) operand_fault();
        const std::uint8_t* b = script.data() + cursor;
        const auto s = [b](int i) { return static_cast<std::int8_t>(b[i]); };
        // s reads operand byte i as signed; w reads a little-endian signed word starting at byte
        // i.
        const auto w = [b](int i) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(b[i] | (b[i + 1] << 8))); };
        // For immediate instructions this is just their last operand and goes unused.
        const std::uint8_t frames = b[length - 1];  // the frame count of a timed instruction
        // A zero timer marks the first frame of a timed instruction, the frame on which its
        // operands are loaded.
        const bool first = e.timer == 0;

        switch (op) {
        case 0:
            e.state = 2;
            return 1;
        // Timed movement sets the polar velocity on the first frame and then moves every frame;
        // leaving the playfield ends the run at once with 1.
        case 1:
            if (first) {
                e.angle = b[1];
                e.speed = b[2];
                set_polar(e);
            }
            if (move(e, gone)) return 1;
            return finish_timed(e, length, frames);
        case 2:
            // Reuses the stored angle and speed.
            if (first) set_polar(e);
            if (move(e, gone)) return 1;
            return finish_timed(e, length, frames);
        case 3:
            if (first) {
                e.speed = b[1];
                set_polar(e);
            }
            if (move(e, gone)) return 1;
            return finish_timed(e, length, frames);
        case 4:
        case 5:
            if (first) {
                e.angle = b[1];
                e.speed = b[2];
                e.turn = b[3];
            }
            // Velocity is rebuilt from the angle every frame, and the turn is added after the
            // move, so it first shows on the second frame. Opcode 5 also adds the signed drift
            // bytes 4 and 5.
            set_polar(e);
            if (op == 5) {
                e.motion.velocity.x = motion::wrap(e.motion.velocity.x + s(4));
                e.motion.velocity.y = motion::wrap(e.motion.velocity.y + s(5));
            }
            if (move(e, gone)) return 1;
            e.angle = static_cast<std::uint8_t>(e.angle + e.turn);
            return finish_timed(e, length, frames);
        case 6:
            // Holds still for its frames, with previous set equal to current at the start.
            if (first) e.motion.previous = e.motion.current;
            return finish_timed(e, length, frames);
        case 7:
        case 8: {
            if (first) {
                e.angle = 0;
                e.turn = b[2];
            }
            // The x component of polar(angle, b[1]) changes as the angle turns by b[2] each frame.
            // Opcode 7 puts it on x with a constant y of s(3); opcode 8 swaps the axes.
            const std::int16_t wave = motion::polar(e.angle, b[1]).x;
            if (op == 7) {
                e.motion.velocity = {wave, s(3)};
            } else {
                e.motion.velocity = {s(3), wave};
            }
            if (move(e, gone)) return 1;
            e.angle = static_cast<std::uint8_t>(e.angle + e.turn);
            return finish_timed(e, length, frames);
        }
        case 11:
            if (first) e.motion.velocity.x = 0;
            // Vertical velocity follows the context's scroll_displacement every frame.
            e.motion.velocity.y = context.scroll_displacement;
            if (move(e, gone)) return 1;
            return finish_timed(e, length, frames);
        case 13:
        case 14:
            // Keeps the angle, speed and turn from earlier instructions; opcode 14 adds drift
            // bytes 1 and 2.
            set_polar(e);
            if (op == 14) {
                e.motion.velocity.x = motion::wrap(e.motion.velocity.x + s(1));
                e.motion.velocity.y = motion::wrap(e.motion.velocity.y + s(2));
            }
            if (move(e, gone)) return 1;
            e.angle = static_cast<std::uint8_t>(e.angle + e.turn);
            return finish_timed(e, length, frames);
        case 138:
        case 139:
            // Repositions without a motion update: 138 to the absolute point, 139 offset from the
            // current one. It uses up the frame and resets the timer for the next instruction.
            e.motion.previous = e.motion.current;
            e.motion.current = op == 138 ? motion::Point{w(1), w(3)} : add(e.motion.current, {w(1), w(3)});
            e.cursor = motion::wrap(cursor + length);
            e.timer = 0;
            return 0;

        // Immediate instructions.
        case 9:
            // Aims at the player plus a byte offset, with a new speed.
            e.angle = static_cast<std::uint8_t>(motion::angle_to(e.motion.current, context.player) + b[1]);
            e.speed = b[2];
            set_polar(e);
            break;
        case 10:
            e.angle = static_cast<std::uint8_t>(e.angle + b[1]);
            set_polar(e);
            break;
        case 12:
            e.speed = motion::wrap(e.speed + s(1));
            set_polar(e);
            break;
        case 16:
            // Activates a spawned enemy (state 3) with its cel, hit points and score, and makes it
            // touchable and shootable.
            e.state = 1;
            e.cel = b[1];
            e.hit_points = w(2);
            e.score = w(4);
            e.player_contact = true;
            e.shootable = true;
            break;
        case 17:
            // Only the low byte of the random word becomes the angle.
            e.angle = static_cast<std::uint8_t>(ring.next16());
            break;
        case 18:
        case 19:
            // Opcode 19 uses 128 - b[1] for enemies that did not spawn in the left half
            // (spawned_left, set by System::add): b[1] = 32 becomes 96.
            e.angle = (op == 19 && !e.spawned_left) ? static_cast<std::uint8_t>(128 - b[1]) : b[1];
            e.speed = b[2];
            set_polar(e);
            break;
        case 20:
            e.speed = b[1];
            set_polar(e);
            break;
        case 32:
            // Value 0 marks a scripted shot; auto-fire in the enemy system sends 1.
            fire(callback, e, 0);
            break;
        case 33: {
            BulletTemplate& t = e.bullet_template;
            // Loading a whole template stops auto-fire and leaves spread as it was.
            e.auto_fire = false;
            t.spawn_mode = b[1];
            t.origin = {w(2), w(4)};
            t.pattern = b[6];
            t.angle = b[7];
            t.speed = b[8];
            t.sprite = b[9];
            t.count = b[10];
            break;
        }
        case 34:
            e.bullet_template.spawn_mode = b[1];
            break;
        case 35:
            e.bullet_template.origin = {w(1), w(3)};
            if (e.timer == 0) e.motion.previous = e.motion.current;
            break;
        case 36:
            e.bullet_template.angle = b[1];
            break;
        case 37:
            e.bullet_template.angle = static_cast<std::uint8_t>(e.bullet_template.angle + b[1]);
            break;
        case 38:
            e.bullet_template.speed = b[1];
            break;
        case 39:
            e.bullet_template.speed = static_cast<std::uint8_t>(e.bullet_template.speed + b[1]);
            break;
        case 40:
            e.bullet_template.pattern = b[1];
            break;
        case 41:
            e.bullet_template.count = b[1];
            break;
        case 42:
            e.bullet_template.sprite = b[1];
            break;
        case 43:
            e.auto_fire = true;
            break;
        case 44:
            // Tuned once, when the instruction runs, with that frame's rank and difficulty.
            e.auto_fire_interval = tuned_interval(b[1], context.rank, context.difficulty);
            break;
        case 45:
            e.bullet_template.angle = static_cast<std::uint8_t>(ring.next16());
            break;
        case 46:
            e.auto_fire = false;
            break;
        case 48:
            e.bullet_template.spread = b[1];
            break;
        case 128:
        case 129:
            // While loop_counter < b[2] the loop jumps: 128 to offset b[1], 129 back b[1] bytes
            // from itself. After b[2] jumps the counter resets and execution falls through, so a
            // body before the loop runs b[2] + 1 times. Each enemy has one counter.
            if (e.loop_counter < b[2]) {
                ++e.loop_counter;
                e.cursor = op == 128 ? static_cast<std::int16_t>(b[1]) : motion::wrap(cursor - b[1]);
            } else {
                e.loop_counter = 0;
                e.cursor = motion::wrap(cursor + length);
            }
            break;
        case 130:
            e.leave_horizontally = true;
            break;
        case 131:
            e.leave_vertically = true;
            break;
        case 132:
            e.leave_horizontally = true;
            e.leave_vertically = true;
            break;
        case 133:
            e.animation_cels = b[1];
            e.animation_divisor = b[2];
            break;
        case 134:
            emit(callback, EventType::sound, {}, b[1], 0);
            break;
        case 135:
            e.cel = b[1];
            break;
        case 136:
            e.shootable = false;
            e.auto_fire = false;
            break;
        case 137:
            e.shootable = true;
            // Re-enabling shots turns auto-fire on only at difficulty 3, as System::add does at
            // spawn.
            e.auto_fire = context.difficulty == 3;
            break;
        case 140:
            e.player_contact = false;
            break;
        case 141:
            e.player_contact = true;
            break;
        case 142:
            e.cel = static_cast<std::uint8_t>(e.cel + b[1]);
            break;
        case 143:
            emit(callback, EventType::background_tile, e.motion.current, b[1], 0);
            break;
        default:
            // Reached only if kLengths defines an opcode the switch does not handle.
            throw std::logic_error("enemy opcode table mismatch");
        }
        // Loops have already set the cursor.
        if (op != 128 && op != 129) e.cursor = motion::wrap(cursor + length);
        // The check follows the instruction, so the 4096th immediate instruction acts before the
        // throw. A loop with no timed instruction inside it ends here.
        if (--budget == 0) throw std::invalid_argument("enemy immediate instruction budget exceeded");
    }
}

}  // namespace vesk::portable::enemy
