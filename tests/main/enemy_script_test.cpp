/*
 * Tests the enemy bytecode interpreter, and the test assembler that builds its scripts from text.
 * Each test builds a Runner, which assembles a script and places one entity at a fixed spot below
 * a fixed player. It then calls run_script one frame at a time and checks the return value: 0 when
 * the frame ends on a timed or placing instruction, 1 once the script reaches its end and the
 * entity is in state 2. The tests cover encoding and instruction lengths, truncated and undefined
 * opcodes, timed frames, loops and the per-frame instruction budget. They also cover what each
 * family of instructions does to the entity and to the events it reports.
 */
#include "main/enemy_script.hpp"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/enemy_assembler.hpp"
#include "support/expect_throw.hpp"

namespace {

namespace motion = vesk::portable::motion;
namespace enemy = vesk::portable::enemy;
using vesk::portable::Bytes;
using vesk::portable::randring::SharedRandomRing;
using vesk::portable::rng::Lcg32;
using vesk::test::assemble_enemy_script;

using vesk::test::message_of;

// One enemy, its ring and its events, run frame by frame.
struct Runner {
    // Starts in state 1 at (3000, 1000) with previous equal to current, so one frame's move shows
    // up as the difference between the two points.
    enemy::Entity e;
    SharedRandomRing ring;
    enemy::Context context;
    // Passed to run_script by reference; LeavingThePlayfield shows it becomes 1 when the enemy
    // leaves the playfield.
    std::uint16_t gone = 0;
    std::vector<enemy::Event> events;
    Bytes script;

    // The generator seed is fixed, so the ring, and with it every random draw, is the same in
    // every run; the random tests rely on this when they copy the ring and replay the draws.
    explicit Runner(std::string_view source) : script(assemble_enemy_script(source)) {
        e.state = 1;
        e.motion.current = e.motion.previous = {3000, 1000};
        context.player = {3000, 5000};
        Lcg32 generator{99, 0};
        ring.fill(generator);
    }

    int frame() {
        // Events are appended in the order the script raises them, so tests can check them by
        // index.
        return enemy::run_script(e, script, context, ring, gone, [this](const enemy::Event& ev) { events.push_back(ev); });
    }
};

// Each opcode is assembled with every operand set to 1. The first byte must be the opcode, the
// size must match enemy_instruction_length, and no two names may share a code; 52 distinct codes
// are expected.
TEST(EnemyAssembler, EncodesEveryOpcodeWithItsLength) {
    std::set<int> codes;
    for (const auto& op : vesk::test::enemy_opcodes()) {
        std::string source(op.name);
        for (std::size_t i = 0; i < op.operands.size(); ++i) source += " 1";
        const Bytes bytes = assemble_enemy_script(source);
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(bytes[0], op.code) << op.name;
        EXPECT_EQ(bytes.size(), vesk::test::enemy_instruction_length(op.code)) << op.name;
        EXPECT_TRUE(codes.insert(op.code).second) << op.name;
    }
    EXPECT_EQ(codes.size(), 52u);
    // Operands are little-endian, and signed values use two's complement: -2 as a 16-bit value is
    // 0xFFFE, written FE FF, and 0x1234 is written 34 12.
    EXPECT_EQ(assemble_enemy_script("appear 7 -2 0x1234"), (Bytes{16, 7, 0xFE, 0xFF, 0x34, 0x12}));
    // Signed byte operands wrap the same way: -1 becomes 0xFF and -128 becomes 0x80.
    EXPECT_EQ(assemble_enemy_script("turn_drift 1 2 3 -1 -128 9"), (Bytes{5, 1, 2, 3, 0xFF, 0x80, 9}));
}

TEST(EnemyAssembler, LabelsAndFaults) {
    // '#' starts a comment and ';' separates instructions. wait 1 fills offsets 0..1, so top is at
    // 2. loop encodes its target as the absolute offset 2. loop_back sits at offset 7 and encodes
    // the distance back, 7 - 2 = 5. byte emits raw bytes.
    EXPECT_EQ(assemble_enemy_script("wait 1\ntop: cel_add 1 # comment\nloop top 3; loop_back top 2; byte 15 255"),
              (Bytes{6, 1, 142, 1, 128, 2, 3, 129, 5, 2, 15, 255}));
    // Rejected inputs, in order: unknown name, missing operand, extra operand, byte out of range,
    // signed byte out of range, unknown label, duplicate label, and a value too large for 16 bits.
    for (const char* bad : {"nop", "wait", "wait 1 2", "wait 256", "accelerate 128", "loop nowhere 1", "a: a: end",
                            "warp 70000 0"})
        EXPECT_THROW(assemble_enemy_script(bad), std::invalid_argument) << bad;
}

// Every operand is 0, so each instruction takes its no-op or zero-count path and control reaches
// the trailing end.
TEST(EnemyScript, EveryDefinedOpcodeRunsWithItsLength) {
    for (const auto& op : vesk::test::enemy_opcodes()) {
        std::string source(op.name);
        for (std::size_t i = 0; i < op.operands.size(); ++i) source += " 0";
        Runner run(source + "\nend");
        // The script length minus the one-byte end instruction: the cursor position just past the
        // instruction under test.
        const std::size_t length = run.script.size() - 1;
        // Code 0 is the instruction that finishes the script, so the first frame already returns
        // 1.
        if (op.code == 0) {
            EXPECT_EQ(run.frame(), 1);
            continue;
        }
        int result = run.frame();
        // Timed instructions (frame count 0) and the two placing instructions end the frame first.
        if (op.timed || op.code == 138 || op.code == 139) {
            EXPECT_EQ(result, 0) << op.name;
            // When the frame ends, the cursor already points past the instruction, at the end
            // byte.
            EXPECT_EQ(run.e.cursor, static_cast<int>(length)) << op.name;
            result = run.frame();
        }
        EXPECT_EQ(result, 1) << op.name;
        EXPECT_EQ(run.e.state, 2) << op.name;

        // Cut by one byte, the instruction is refused before it changes anything.
        if (length > 1) {
            // This script has no trailing end, so dropping its last byte cuts the instruction's
            // own operands short.
            Runner cut(source);
            cut.script.pop_back();
            const enemy::Entity before = cut.e;
            EXPECT_EQ(message_of<std::out_of_range>([&] { cut.frame(); }), "enemy bytecode operand exceeds script")
                << op.name;
            // Compares the whole entity: the bounds check runs before any field is written.
            EXPECT_EQ(cut.e, before) << op.name;
        }
    }
}

TEST(EnemyScript, UndefinedOpcodes) {
    std::set<int> defined;
    for (const auto& op : vesk::test::enemy_opcodes()) defined.insert(op.code);
    for (int code = 0; code < 256; ++code) {
        if (defined.count(code)) continue;
        Runner run("");
        // The eleven padding bytes rule out running out of operands as the cause; only the opcode
        // byte can be the fault.
        run.script = {static_cast<std::uint8_t>(code), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        EXPECT_EQ(message_of<std::invalid_argument>([&] { run.frame(); }), "undefined enemy opcode") << code;
    }
    EXPECT_EQ(defined.size(), 52u);
    // Spot checks of codes that must stay undefined; 15 is the byte the system test uses to
    // trigger this fault.
    for (int code : {15, 21, 31, 47, 49, 127, 144, 255}) EXPECT_EQ(defined.count(code), 0u) << code;
}

// move_to at angle 64 (straight down, +y) with speed 16. With count n=3, the frames put y at 1016,
// 1032, 1048 and 1064 with timer 1, 2, 3 and 0; the fifth frame reaches end.
TEST(EnemyScript, TimedInstructionOfCountNRunsNPlusOneFrames) {
    for (int n : {0, 1, 3, 255}) {
        Runner run("move_to 64 16 " + std::to_string(n) + "\nend");
        for (int frame = 0; frame <= n; ++frame) {
            ASSERT_EQ(run.frame(), 0) << n;
            EXPECT_EQ(run.e.motion.current.y, 1000 + 16 * (frame + 1)) << n;
            EXPECT_EQ(run.e.timer, frame < n ? frame + 1 : 0) << n;
        }
        EXPECT_EQ(run.frame(), 1) << n;
        EXPECT_EQ(run.e.motion.current.y, 1000 + 16 * (n + 1)) << n;
    }
}

// cel 3 runs, then the missing end is read past the script's last byte, which raises the same
// out-of-range fault as a short operand.
TEST(EnemyScript, RunningOffTheScriptThrows) {
    Runner off("cel 3");
    EXPECT_EQ(message_of<std::out_of_range>([&] { off.frame(); }), "enemy bytecode operand exceeds script");
    EXPECT_EQ(off.e.cel, 3);  // the instructions before it have acted
    // At offset 0, jumping back 10 puts the cursor at -10, and the next fetch throws.
    Runner negative("loop_back 10 1\nend");
    EXPECT_EQ(message_of<std::out_of_range>([&] { negative.frame(); }), "enemy bytecode operand exceeds script");
    // The cursor keeps the bad value after the throw.
    EXPECT_EQ(negative.e.cursor, -10);
    Runner empty("");
    EXPECT_EQ(message_of<std::out_of_range>([&] { empty.frame(); }), "enemy bytecode operand exceeds script");
}

TEST(EnemyScript, ImmediateInstructionBudget) {
    // Two loops sharing the counter never reach a timed instruction.
    Runner endless("");
    // A loop at offset 0 targeting 0 with count 255, followed by a second identical loop at offset
    // 3.
    endless.script = {128, 0, 255, 128, 0, 255};
    EXPECT_EQ(message_of<std::invalid_argument>([&] { endless.frame(); }),
              "enemy immediate instruction budget exceeded");

    // Fifteen self-loops of 256 instructions each, then 255 more: 4,095 immediates, then a wait.
    std::string source;
    // Each label sits on its own 3-byte loop, which jumps to itself 255 times and then falls
    // through: 256 immediates. Fifteen of them give 3840.
    for (int i = 0; i < 15; ++i) source += "l" + std::to_string(i) + ": loop l" + std::to_string(i) + " 255\n";
    // The last loop runs 255 times, bringing the total to 3840 + 255 = 4095. The wait starts at
    // offset 48 (16 loops of 3 bytes) and ends at 50.
    Runner exact(source + "last: loop last 254\nwait 0\nend");
    EXPECT_EQ(exact.frame(), 0);
    EXPECT_EQ(exact.e.cursor, 50);  // past the wait

    // One more: the 4,096th immediate instruction takes effect, then the run throws.
    Runner over(source + "last: loop last 254\nrotate 7\nwait 0\nend");
    EXPECT_EQ(message_of<std::invalid_argument>([&] { over.frame(); }), "enemy immediate instruction budget exceeded");
    EXPECT_EQ(over.e.angle, 7);
    EXPECT_EQ(over.e.cursor, 50);

    // The budget is per frame: a wait between two long stretches resets it.
    Runner twice(source + "last: loop last 254\nwait 0\n" + "again: loop again 255\nend");
    EXPECT_EQ(twice.frame(), 0);
    EXPECT_EQ(twice.frame(), 1);
}

TEST(EnemyScript, Loops) {
    // cel_add occupies 0..1, loop 2..4 and wait 5..6, so the wait leaves the cursor at 7.
    Runner forward("top: cel_add 1\nloop top 3\nwait 0\nend");
    EXPECT_EQ(forward.frame(), 0);
    EXPECT_EQ(forward.e.cel, 4);  // three jumps, then the fall-through
    EXPECT_EQ(forward.e.loop_counter, 0);
    EXPECT_EQ(forward.e.cursor, 7);

    // Frame 1 stops on the wait. Frame 2 adds 2, jumps back once, adds 2 again and reaches end:
    // cel 4.
    Runner back("wait 0\ntop: cel_add 2\nloop_back top 1\nend");
    EXPECT_EQ(back.frame(), 0);
    EXPECT_EQ(back.frame(), 1);
    EXPECT_EQ(back.e.cel, 4);

    // A timed instruction inside a loop runs its frames on every pass.
    Runner timed("top: move 1\nloop top 2\nend");
    int frames = 0;
    while (timed.frame() == 0) ++frames;
    EXPECT_EQ(frames, 6);
}

TEST(EnemyScript, MovementInstructions) {
    {
        Runner run("move_to 32 40 1\nend");
        run.frame();
        EXPECT_EQ(run.e.angle, 32);
        EXPECT_EQ(run.e.speed, 40);
        // current - previous = (28, 28), so polar(32, 40) is that vector and is applied on the
        // first frame.
        EXPECT_EQ(run.e.motion.velocity, motion::polar(32, 40));
        EXPECT_EQ(run.e.motion.previous, (motion::Point{3000, 1000}));
        EXPECT_EQ(run.e.motion.current, (motion::Point{3028, 1028}));
        // Later frames keep the velocity (an outside change to it shows).
        run.e.motion.velocity = {1, 1};
        run.frame();
        EXPECT_EQ(run.e.motion.current, (motion::Point{3029, 1029}));
    }
    {
        // move 0 uses the entity's own angle 64 and speed 10 (+10 y). move_speed first sets speed
        // 20 and then moves by it.
        Runner run("move 0\nmove_speed 20 0\nend");
        run.e.angle = 64;
        run.e.speed = 10;
        run.frame();
        EXPECT_EQ(run.e.motion.current, (motion::Point{3000, 1010}));
        run.frame();
        EXPECT_EQ(run.e.speed, 20);
        EXPECT_EQ(run.e.motion.current, (motion::Point{3000, 1030}));
    }
    {
        // Turning: velocity from the angle, move, then the angle turns.
        Runner run("turn 0 32 16 2\nend");
        run.frame();
        EXPECT_EQ(run.e.motion.current, (motion::Point{3032, 1000}));
        EXPECT_EQ(run.e.angle, 16);
        run.frame();
        EXPECT_EQ(run.e.motion.velocity, motion::polar(16, 32));
        EXPECT_EQ(run.e.angle, 32);
    }
    {
        // polar(0, 32) = (32, 0), plus the drift (-5, 7), gives (27, 7).
        Runner run("turn_drift 0 32 0 -5 7 0\nend");
        run.frame();
        EXPECT_EQ(run.e.motion.velocity, (motion::Point{27, 7}));
    }
    {
        // wave_x takes x from polar(angle, 100), holds y at 12 and advances the angle by 64 each
        // frame. wave_y is the mirror image, with x held at -3.
        Runner run("wave_x 100 64 12 1\nwave_y 100 64 -3 1\nend");
        run.frame();  // angle 0: x of polar(0, 100) = 100
        EXPECT_EQ(run.e.motion.velocity, (motion::Point{100, 12}));
        EXPECT_EQ(run.e.angle, 64);
        run.frame();  // angle 64: x of polar(64, 100) = 0
        EXPECT_EQ(run.e.motion.velocity, (motion::Point{0, 12}));
        run.frame();  // wave_y restarts the angle at 0
        EXPECT_EQ(run.e.motion.velocity, (motion::Point{-3, 100}));
    }
    {
        // ride copies the context's scroll displacement into the y velocity every frame.
        Runner run("ride 1\nend");
        run.context.scroll_displacement = 32;
        run.e.motion.velocity = {9, 9};
        run.frame();
        EXPECT_EQ(run.e.motion.velocity, (motion::Point{0, 32}));
        run.context.scroll_displacement = 16;
        run.e.motion.velocity.x = 5;
        run.frame();
        EXPECT_EQ(run.e.motion.velocity, (motion::Point{5, 16}));  // x is cleared on the first frame only
    }
    {
        // polar(128, 16) = (-16, 0), then the angle turns by 64 to 192. polar(192, 16) = (0, -16),
        // plus the drift (3, -3), gives (3, -19).
        Runner run("keep_turning 0\nkeep_turning_drift 3 -3 0\nend");
        run.e.angle = 128;
        run.e.speed = 16;
        run.e.turn = 64;
        run.frame();
        EXPECT_EQ(run.e.motion.velocity, (motion::Point{-16, 0}));
        EXPECT_EQ(run.e.angle, 192);
        run.frame();
        EXPECT_EQ(run.e.motion.velocity, (motion::Point{3, -19}));
    }
    {
        // shift is a placing instruction: frame 1 only moves by (4, 4) and ends.
        Runner run("shift 4 4\nwait 1\nend");
        run.frame();
        run.frame();  // wait, first frame: previous := current
        EXPECT_EQ(run.e.motion.previous, run.e.motion.current);
        run.e.motion.previous = {0, 0};
        run.frame();  // later frames leave it
        EXPECT_EQ(run.e.motion.previous, (motion::Point{0, 0}));
        EXPECT_EQ(run.e.motion.current, (motion::Point{3004, 1004}));
    }
    {
        // warp sets an absolute position, leaves previous as it was and ends the frame.
        Runner run("warp -5 6\nshift 32767 -1\nend");
        EXPECT_EQ(run.frame(), 0);
        EXPECT_EQ(run.e.motion.current, (motion::Point{-5, 6}));
        EXPECT_EQ(run.e.motion.previous, (motion::Point{3000, 1000}));
        EXPECT_EQ(run.frame(), 0);
        EXPECT_EQ(run.e.motion.current, (motion::Point{32762, 5}));  // 16-bit wrap
    }
}

TEST(EnemyScript, DirectionInstructions) {
    {
        // The player is straight below, which is angle 64, so the resulting 68 is that angle plus
        // the operand 4.
        Runner run("aim 4 30\nwait 0");
        run.context.player = {3000, 2000};
        run.frame();
        EXPECT_EQ(run.e.angle, 68);
        EXPECT_EQ(run.e.motion.velocity, motion::polar(68, 30));
    }
    {
        // 100 + 200 = 300 wraps to 44, and 5 - 20 = -15. The velocity is recomputed from both new
        // values.
        Runner run("rotate 200\naccelerate -20\nwait 0");
        run.e.angle = 100;
        run.e.speed = 5;
        run.frame();
        EXPECT_EQ(run.e.angle, 44);
        EXPECT_EQ(run.e.speed, -15);
        EXPECT_EQ(run.e.motion.velocity, motion::polar(44, -15));
    }
    {
        // Each instruction takes the low byte of one 16-bit draw, in script order. The ring must
        // end exactly two draws further on.
        Runner run("random_angle\nbullet_random_angle\nwait 0");
        SharedRandomRing copy = run.ring;
        const std::uint8_t first = static_cast<std::uint8_t>(copy.next16());
        const std::uint8_t second = static_cast<std::uint8_t>(copy.next16());
        run.frame();
        EXPECT_EQ(run.e.angle, first);
        EXPECT_EQ(run.e.bullet_template.angle, second);
        EXPECT_EQ(run.ring, copy);
    }
    {
        // set_speed rebuilds the velocity from the kept angle 64: (0, 48).
        Runner run("set_motion 64 24\nset_speed 48\nwait 0");
        run.frame();
        EXPECT_EQ(run.e.motion.velocity, (motion::Point{0, 48}));
    }
    // The expected angle is 32 for enemies spawned on the left and 128 - 32 = 96 otherwise. The x
    // values straddle the 3071/3072 split that spawned_left uses.
    for (auto [x, angle] : {std::pair{4000, 96}, std::pair{3071, 32}, std::pair{3072, 96}}) {
        Runner run("set_motion_mirrored 32 24\nwait 0");
        run.e.spawned_left = x <= 3071;
        run.frame();
        EXPECT_EQ(run.e.angle, angle) << x;
        EXPECT_EQ(run.e.motion.velocity, motion::polar(static_cast<std::uint8_t>(angle), 24)) << x;
    }
}

TEST(EnemyScript, AppearanceAndFlags) {
    Runner run(R"(appear 9 -2 500
                  leave_x
                  animate 3 5
                  cel 20
                  cel_add 250
                  no_contact
                  hide
                  wait 0
                  leave_y
                  show
                  contact
                  leave
                  wait 0)");
    // appear takes the entity from state 3 to 1.
    run.e.state = 3;
    run.context.difficulty = 3;
    run.frame();
    EXPECT_EQ(run.e.state, 1);
    EXPECT_EQ(run.e.hit_points, -2);
    EXPECT_EQ(run.e.score, 500);
    EXPECT_TRUE(run.e.leave_horizontally);
    EXPECT_FALSE(run.e.leave_vertically);
    EXPECT_EQ(run.e.animation_cels, 3);
    EXPECT_EQ(run.e.animation_divisor, 5);
    // 20 + 250 = 270, which wraps to 14 in a byte.
    EXPECT_EQ(run.e.cel, 14);  // 20 + 250 wraps
    EXPECT_FALSE(run.e.player_contact);
    EXPECT_FALSE(run.e.shootable);
    EXPECT_FALSE(run.e.auto_fire);
    run.frame();
    EXPECT_TRUE(run.e.leave_vertically);
    EXPECT_TRUE(run.e.shootable);
    EXPECT_TRUE(run.e.auto_fire);  // "show" turns auto-fire on at difficulty 3 only
    EXPECT_TRUE(run.e.player_contact);

    // At the Context's default difficulty, show clears auto-fire instead of setting it.
    Runner easy("show\nwait 0");
    easy.e.auto_fire = true;
    easy.frame();
    EXPECT_FALSE(easy.e.auto_fire);
}

TEST(EnemyScript, BulletTemplateInstructions) {
    // bullet's operands map, in order, to spawn_mode, origin x and y, pattern, angle, speed,
    // sprite and count; spread has its own instruction.
    Runner run(R"(bullet 5 -16 32 7 8 9 10 11
                  bullet_spread 12
                  wait 0
                  bullet_mode 3
                  bullet_angle 250
                  bullet_angle_add 10
                  bullet_speed 200
                  bullet_speed_add 100
                  bullet_pattern 13
                  bullet_count 14
                  bullet_sprite 15
                  bullet_origin 100 -100
                  wait 0)");
    run.e.auto_fire = true;
    run.frame();
    const enemy::BulletTemplate& t = run.e.bullet_template;
    // The bullet instruction turns auto-fire off.
    EXPECT_FALSE(run.e.auto_fire);
    EXPECT_EQ(t.spawn_mode, 5);
    EXPECT_EQ(t.origin, (motion::Point{-16, 32}));
    EXPECT_EQ(t.pattern, 7);
    EXPECT_EQ(t.angle, 8);
    EXPECT_EQ(t.speed, 9);
    EXPECT_EQ(t.sprite, 10);
    EXPECT_EQ(t.count, 11);
    EXPECT_EQ(t.spread, 12);
    run.e.motion.previous = {0, 0};
    run.frame();
    EXPECT_EQ(t.spawn_mode, 3);
    // 250 + 10 wraps to 4, and 200 + 100 = 300 wraps to 44.
    EXPECT_EQ(t.angle, 4);
    EXPECT_EQ(t.speed, 44);
    EXPECT_EQ(t.pattern, 13);
    EXPECT_EQ(t.count, 14);
    EXPECT_EQ(t.sprite, 15);
    EXPECT_EQ(t.origin, (motion::Point{100, -100}));
    EXPECT_EQ(run.e.motion.previous, run.e.motion.current);  // the origin instruction with timer 0

    Runner toggles("auto_fire_on\nwait 0\nauto_fire_off\nwait 0");
    toggles.frame();
    EXPECT_TRUE(toggles.e.auto_fire);
    toggles.frame();
    EXPECT_FALSE(toggles.e.auto_fire);
}

TEST(EnemyScript, AutoFireIntervalByRankAndDifficulty) {
    struct Case {
        int b1, rank, difficulty, interval;
    };
    // Each row is b1, rank, difficulty and the expected interval. Rank 16 keeps 64; lower ranks
    // lengthen it and higher ones shorten it; difficulty 0 gives 255. 16 is the lowest and 255 the
    // highest value in the table.
    const Case cases[] = {
        {64, 16, 1, 64},  {64, 0, 1, 96},  {64, 24, 1, 48}, {64, 100, 1, 16}, {64, 16, 0, 255}, {64, 0, 0, 255},
        {64, 24, 0, 255}, {200, 0, 2, 255}, {10, 32, 3, 16}, {255, -100, 3, 255}, {40, 17, 2, 39}, {40, 15, 2, 41},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(enemy::tuned_interval(static_cast<std::uint8_t>(c.b1), static_cast<std::int16_t>(c.rank),
                                        static_cast<std::uint8_t>(c.difficulty)),
                  c.interval)
            << c.b1 << " " << c.rank << " " << c.difficulty;
        // The auto_fire_interval instruction must give the same result from the context's rank and
        // difficulty.
        Runner run("auto_fire_interval " + std::to_string(c.b1) + "\nwait 0");
        run.context.rank = static_cast<std::int16_t>(c.rank);
        run.context.difficulty = static_cast<std::uint8_t>(c.difficulty);
        run.frame();
        EXPECT_EQ(run.e.auto_fire_interval, c.interval);
    }
}

TEST(EnemyScript, Events) {
    Runner run("bullet 1 16 -32 65 64 42 3 5\nfire\nsound 7\ntile 78\nwait 0");
    run.e.bullet_template.spread = 9;
    run.frame();
    ASSERT_EQ(run.events.size(), 3u);
    const enemy::Event& fire = run.events[0];
    EXPECT_EQ(fire.kind, enemy::EventType::fire);
    // The fire point is the position (3000, 1000) plus the template origin (16, -32). It is copied
    // into the event's template origin, while the entity keeps the offset.
    EXPECT_EQ(fire.point, (motion::Point{3016, 968}));
    // A script fire carries value 0; automatic fire in the system tests carries 1.
    EXPECT_EQ(fire.value, 0);
    EXPECT_EQ(fire.bullet_template.origin, (motion::Point{3016, 968}));
    // The bullet instruction has no spread operand, so the preset spread 9 passes through.
    EXPECT_EQ(fire.bullet_template.spread, 9);
    EXPECT_EQ(fire.bullet_template.count, 5);
    EXPECT_EQ(run.e.bullet_template.origin, (motion::Point{16, -32}));  // the enemy keeps its offset
    EXPECT_EQ(run.events[1], (enemy::Event{enemy::EventType::sound, {0, 0}, 7, 0, {}}));
    EXPECT_EQ(run.events[2], (enemy::Event{enemy::EventType::background_tile, {3000, 1000}, 78, 0, {}}));

    // Without a callback the events are dropped and the script goes on.
    Runner quiet("fire\nsound 1\nwait 0");
    // An empty std::function callback: events are skipped and the run still ends on the wait.
    EXPECT_EQ(enemy::run_script(quiet.e, quiet.script, quiet.context, quiet.ring, quiet.gone, {}), 0);
    // fire (1 byte), sound (2) and wait (2) put the cursor at 5.
    EXPECT_EQ(quiet.e.cursor, 5);
}

TEST(EnemyScript, LeavingThePlayfield) {
    struct Case {
        const char* flags;
        std::int16_t x, y;
        int angle, speed;
        bool leaves;
    };
    // The rows place the bounds at x -256..6399 and y -256..6143, where leaving means crossing
    // past one. leave_x ignores y, leave_y ignores x, and leave tests both. The y -257 row leaves
    // at speed 0 because it starts outside.
    const Case cases[] = {
        {"leave_x", 6399, 1000, 0, 0, false},   {"leave_x", 6399, 1000, 0, 1, true},
        {"leave_x", -256, 1000, 0, 0, false},   {"leave_x", -256, 1000, 128, 1, true},
        {"leave_y", 1000, 6143, 0, 0, false},   {"leave_y", 1000, 6143, 64, 1, true},
        {"leave_y", 1000, -257, 0, 0, true},    {"leave_x", 1000, -5000, 0, 0, false},
        {"leave_y", -5000, 1000, 0, 0, false},  {"leave", 1000, 7000, 0, 0, true},
    };
    for (const Case& c : cases) {
        Runner run(std::string(c.flags) + "\nmove_to " + std::to_string(c.angle) + " " + std::to_string(c.speed) +
                   " 5\nend");
        run.e.motion.current = {c.x, c.y};
        const int result = run.frame();
        EXPECT_EQ(result == 1, c.leaves) << c.flags << " " << c.x << "," << c.y;
        EXPECT_EQ(run.gone, c.leaves ? 1 : 0);
        if (c.leaves) {
            EXPECT_EQ(run.e.state, 2);
            // The flag instruction is the 1-byte one at offset 0; the cursor stays on move_to at
            // 1, with its timer reset.
            EXPECT_EQ(run.e.cursor, 1);  // stays on the moving instruction
            EXPECT_EQ(run.e.timer, 0);
        } else {
            EXPECT_EQ(run.e.state, 1);
            EXPECT_EQ(run.e.timer, 1);
        }
    }
}

}  // namespace
