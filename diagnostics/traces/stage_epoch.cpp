/*
 * Continues the ordinary trace's game on the front end it hands over, through the first stage's
 * departure, the second stage and, with a clear plan, a span of the third. An Epoch works in a
 * fixed order: prepare reads the plans, opens the outputs and installs a per-update frame hook;
 * tail plays the departure and installs a hook for each new stage's initialization frame; stage2
 * replays its plan and may hand over to stage3; run then checks that every declared wait and
 * picture was seen. The JSON ordinal and the ring offset are kept across all stages.
 */
#include "diagnostics/traces/stage_epoch.hpp"

#include "diagnostics/traces/demo_wire.hpp"
#include "diagnostics/traces/ordinary_trace.hpp"
#include "diagnostics/traces/trace_plans.hpp"
#include "diagnostics/traces/trace_rows.hpp"
#include "frontend/view_bmp.hpp"
#include "main/stage_program.hpp"

#include <algorithm>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vesk::portable::stage_epoch {

namespace fs = std::filesystem;
using harness::CheckedWriter;
using trace_rows::Row;

namespace {

// The departure must reach next_stage_ready within 16 advances (n from 0 to 15), or tail stops the
// run.
constexpr std::uint32_t kEpochTailLimit = 16;
// One planned update may take at most 10'000 ticks, since the check in ticks allows t up to and
// including this value.
constexpr std::uint32_t kEpochTickLimit = 9'999;

// JSON field bytes, little-endian.
class EpochBytes {
public:
    void u8(std::uint8_t v) { b_.push_back(v); }
    // Little-endian: 0x1234 is written as 34 12. u32 writes the low half, then the high half, so
    // 0x11223344 becomes 44 33 22 11.
    void u16(std::uint16_t v) {
        b_.push_back(static_cast<std::uint8_t>(v & 0xFF));
        b_.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    // The two's-complement bits go out unchanged, so -1 becomes ff ff.
    void i16(std::int16_t v) { u16(static_cast<std::uint16_t>(v)); }
    void u32(std::uint32_t v) {
        u16(static_cast<std::uint16_t>(v & 0xFFFF));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    void bytes(const std::uint8_t* p, std::size_t n) { b_.insert(b_.end(), p, p + n); }
    const std::vector<std::uint8_t>& data() const { return b_; }

private:
    std::vector<std::uint8_t> b_;
};

// Two lowercase hex digits per byte, from `from` for `count` bytes. SIZE_MAX means up to the end.
// The end is clamped to the vector's size, so a range past the end yields fewer digits, and a
// `from` at or beyond the size yields an empty string.
std::string epoch_hex(const std::vector<std::uint8_t>& bytes, std::size_t from = 0, std::size_t count = SIZE_MAX) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    const std::size_t end = std::min(bytes.size(), count == SIZE_MAX ? bytes.size() : from + count);
    for (std::size_t i = from; i < end; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

// The fixture's running state and its files.
class Epoch {
public:
    // Both members are references: the Start, and the front end it refers to, must outlive the
    // Epoch.
    explicit Epoch(const Start& s) : s_(s), front_(s.front) {}
    void run();

private:
    const Start& s_;
    FrontEnd& front_;
    std::istringstream plan_file_, waits_file_, clear_file_, stage3_waits_file_, pictures_file_;
    std::optional<trace_plan::EpochPlan> plan_;
    std::optional<trace_plan::ClearPlan> clear_;
    // The observed lists collect the wait cues as they happen. run and stage3 compare them,
    // element by element, with the declared lists.
    std::vector<trace_plan::WaitCue> waits_, stage3_waits_, observed_waits_, observed_stage3_waits_;
    bool with_waits_ = false;
    std::vector<trace_plan::PicturePoint> pictures_, observed_pictures_;
    bool with_pictures_ = false;
    // A writer stays null while its plan or its stage is absent. run closes only the non-null
    // ones.
    std::unique_ptr<CheckedWriter> stage2_blocks_, stage2_consumed_, native_, stage2_pools_, tail_pools_,
        stage3_pools_, stage3_consumed_, stage3_blocks_, picture_rows_, palette_rows_;
    std::optional<stage::Program> stage1_program_, stage2_program_, stage3_program_;
    // Numbers every JSON line of the fixture in one running sequence, across all stages and
    // labels.
    std::uint64_t ordinal_ = 0;
    // The sum of the ring samples taken in the stages already left. It is added just before each
    // stage change so that ring_calls keeps counting across stages.
    std::uint64_t ring_offset_ = 0;

    // Stops the run instead of dereferencing a missing game. Every per-update read goes through
    // here.
    gameplay::State& game() {
        require_view(front_.game != nullptr, "MAIN scene is not active");
        return *front_.game;
    }
    // Only a version-2 clear plan carries per-update Stage3 inputs and a Stage3 waits plan, and
    // brings the private third-stage midboss field into the JSON.
    bool clear_v2() const { return clear_ && clear_->version == 2; }
    // Samples of the current stage plus those of earlier stages, minus the ring samples counted
    // before the replay.
    std::uint64_t ring_calls(const gameplay::State& g) const { return g.ring.samples + ring_offset_ - s_.ring_baseline; }
    void json(const char* label);
    // Writes the first kPoolsRecordBytes bytes of the pools record that demo_wire builds from the
    // current game and the given stage program.
    void pools_to(CheckedWriter& file, const stage::Program& program) {
        file.write(demo_wire::pools_record(0, game(), program).data(), demo_wire::kPoolsRecordBytes);
    }
    void prepare();
    void tail();
    // Runs the ticks of one planned update of stage `stage` (1 or 2) with index `u`.
    void ticks(std::uint32_t stage, std::uint32_t u, std::uint16_t input);
    void picture(std::uint32_t stage);
    void stage2();
    void stage3();
};

// Writes one JSONL line. Each field lambda fills a fresh EpochBytes and renders `"key":"hex"`,
// with a leading comma on every field but the first, so the fields object holds raw little-endian
// bytes while the trailing counters are decimal.
void Epoch::json(const char* label) {
    const gameplay::State& g = game();
    const application::State& a = front_.application;
    EpochBytes b;
    auto field = [&](const char* key, auto fill, bool first = false) {
        EpochBytes f;
        fill(f);
        std::string out = first ? "" : ",";
        out += '"';
        out += key;
        out += "\":\"";
        out += epoch_hex(f.data());
        out += '"';
        return out;
    };
    // The boss owner record is split into four hex fields: bytes 0–23, 24–39, 40–43 and byte 44.
    const std::vector<std::uint8_t> boss = demo_wire::boss_owner_record(g.boss_snapshot());
    const midboss::Snapshot& m = g.midboss_state();
    std::string fields = "{";
    // The frame counter is cut to its low 16 bits here. The full value is not written anywhere in
    // the line.
    fields += field("frame", [&](EpochBytes& f) { f.u16(static_cast<std::uint16_t>(g.frame)); }, true);
    fields += field("stage", [&](EpochBytes& f) { f.u8(a.resource_stage); });
    fields += field("input", [&](EpochBytes& f) { f.u16(g.last_input); });
    fields += field("score_digits", [&](EpochBytes& f) { f.bytes(g.score.score_digits.data(), 8); });
    fields += field("score_delta", [&](EpochBytes& f) { f.u32(g.score.score_delta); });
    fields += field("score_delta_frame", [&](EpochBytes& f) { f.u32(g.score.score_delta_frame); });
    fields += field("lcg", [&](EpochBytes& f) { f.u32(a.random.state); });
    fields += field("ring", [&](EpochBytes& f) { f.bytes(g.ring.bytes.data(), g.ring.bytes.size()); });
    fields += field("ring_cursor", [&](EpochBytes& f) { f.u16(g.ring.position); });
    fields += field("player_pos", [&](EpochBytes& f) {
        f.i16(g.movement.motion.current.x);
        f.i16(g.movement.motion.current.y);
    });
    fields += field("power", [&](EpochBytes& f) { f.u8(g.score_state.power); });
    fields += field("hit", [&](EpochBytes& f) { f.u8(g.lifecycle.life.hit); });
    fields += field("invincibility", [&](EpochBytes& f) { f.u8(g.lifecycle.life.invincibility); });
    fields += field("respawn", [&](EpochBytes& f) { f.u8(g.lifecycle.life.respawn); });
    fields += std::string(",\"boss\":\"") + epoch_hex(boss, 0, 24) + "\"";
    fields += std::string(",\"boss_statebyte\":\"") + epoch_hex(boss, 24, 16) + "\"";
    fields += std::string(",\"boss_hitbox_radius\":\"") + epoch_hex(boss, 40, 4) + "\"";
    fields += std::string(",\"boss_phase_timed_out\":\"") + epoch_hex(boss, 44, 1) + "\"";
    fields += field("midboss", [&](EpochBytes& f) {
        for (const motion::Point p : {m.motion.current, m.motion.previous, m.motion.velocity}) {
            f.i16(p.x);
            f.i16(p.y);
        }
        f.u16(m.start_frame);
        f.i16(m.hp);
        f.u8(m.sprite);
        f.u8(m.phase);
        f.i16(m.phase_frame);
        f.u8(m.hit);
        f.u8(m.angle);
    });
    fields += field("midboss_active", [&](EpochBytes& f) { f.u8(m.active); });
    // Only at resource stage 2 under a version-2 clear plan: the midboss snapshot read above must
    // be the one owned by midboss3, or the run stops. attack is written in the low byte and mirror
    // in the high byte.
    if (a.resource_stage == 2 && clear_v2()) {
        require_view(g.midboss3.has_value() && &g.midboss_state() == &g.midboss3->snapshot,
                     "epoch Stage3 private Midboss owner");
        fields += field("midboss3_private", [&](EpochBytes& f) {
            f.u16(static_cast<std::uint16_t>(g.midboss3->attack | (g.midboss3->mirror << 8)));
            f.u8(g.midboss3->dashes);
        });
    }
    fields += field("homing", [&](EpochBytes& f) {
        // Without a homing target, both coordinates are written as the fixed value -15'984.
        f.i16(g.homing_target ? g.homing_target->x : std::int16_t{-15'984});
        f.i16(g.homing_target ? g.homing_target->y : std::int16_t{-15'984});
    });
    fields += "}";

    // The ordinal is post-incremented, so the first line carries 0.
    std::string line = "{\"ordinal\":" + std::to_string(ordinal_++) + ",\"label\":\"" + label + "\"";
    line += ",\"resource_stage\":" + std::to_string(a.resource_stage);
    line += ",\"resident_stage\":" + std::to_string(a.stage);
    line += ",\"fields\":" + fields;
    line += ",\"lives\":" + std::to_string(g.score_state.lives);
    line += ",\"bombs\":" + std::to_string(g.score_state.bombs);
    line += ",\"misses\":" + std::to_string(a.misses);
    line += ",\"bombs_used\":" + std::to_string(a.bombs_used);
    // Generator steps since the baseline taken before the replay, not since the stage began.
    line += ",\"lcg_calls\":" + std::to_string(a.random.steps - s_.lcg_baseline);
    line += ",\"ring_samples_since_fill\":" + std::to_string(g.ring.samples);
    line += ",\"ring_calls\":" + std::to_string(ring_calls(g));
    line += "}\n";
    native_->write(line);
}

// Stops unless the replay ran exactly kAttestedUpdates updates. The optional plans decide which
// writers exist, and those writers are checked later only through null tests.
void Epoch::prepare() {
    require_view(s_.replayed_updates == kAttestedUpdates, "epoch fixture requires the attested preceding component extent");
    harness::open_plan(plan_file_, s_.save / "stage-epoch-plan.txt");
    plan_.emplace(plan_file_);
    // The waits plan is optional. When present, its cues must lie inside the Stage2 budget, and
    // the block and consumed row files are opened.
    with_waits_ = harness::open_plan(waits_file_, s_.save / "stage-epoch-waits.txt");
    if (harness::open_plan(clear_file_, s_.save / "stage-epoch-clear.txt")) clear_.emplace(clear_file_);
    if (with_waits_) {
        waits_ = trace_plan::read_waits(waits_file_, plan_->budget, false);
        const char* m = "epoch wait observations unavailable";
        stage2_blocks_ = std::make_unique<CheckedWriter>(s_.dir / "stage2-blocks.txt", m, m);
        stage2_consumed_ = std::make_unique<CheckedWriter>(s_.dir / "stage2-consumed.txt", m, m);
    }
    {
        const char* m = "epoch output unavailable";
        native_ = std::make_unique<CheckedWriter>(s_.dir / "stage-native.jsonl", m, m);
        stage2_pools_ = std::make_unique<CheckedWriter>(s_.dir / "stage2-pools.bin", m, m);
        tail_pools_ = std::make_unique<CheckedWriter>(s_.dir / "stage1-tail-pools.bin", m, m);
        // Each pools file begins with the 8-byte tag "VESKOP1\n", followed by fixed-size records.
        stage2_pools_->write(std::string_view("VESKOP1\n"));
        tail_pools_->write(std::string_view("VESKOP1\n"));
    }
    stage1_program_.emplace(s_.assets.stage0_std);
    stage2_program_.emplace(s_.assets.stage1.std_program);
    if (clear_) {
        // The Stage3 program is chosen by the player character's index into the Stage3 assets.
        const auto playchar = static_cast<std::size_t>(front_.application.playchar);
        stage3_program_.emplace(s_.assets.stage3.at(playchar).std_program);
        const char* m = "epoch Stage3 output unavailable";
        stage3_pools_ = std::make_unique<CheckedWriter>(s_.dir / "stage3-pools.bin", m, m);
        stage3_consumed_ = std::make_unique<CheckedWriter>(s_.dir / "stage3-consumed.txt", m, m);
        stage3_pools_->write(std::string_view("VESKOP1\n"));
    }
    // A Stage3 waits plan is required exactly when the clear plan is version 2. Having one in any
    // other case stops the run.
    const bool stage3_waits = harness::open_plan(stage3_waits_file_, s_.save / "stage3-epoch-waits.txt");
    if (!clear_v2()) {
        require_view(!stage3_waits, "epoch unused Stage3 wait plan");
    } else {
        require_view(stage3_waits, "epoch Stage3 wait plan required");
        stage3_waits_ = trace_plan::read_waits(stage3_waits_file_, clear_->budget, true);
        const char* m = "epoch Stage3 wait output unavailable";
        stage3_blocks_ = std::make_unique<CheckedWriter>(s_.dir / "stage3-blocks.txt", m, m);
    }
    with_pictures_ = harness::open_plan(pictures_file_, s_.save / "stage-epoch-pictures.txt");
    if (with_pictures_) {
        // With no clear plan the Stage3 budget passed is 0, so read_pictures refuses every stage-2
        // point.
        pictures_ = trace_plan::read_pictures(pictures_file_, plan_->budget, clear_ ? clear_->budget : 0);
        const char* m = "epoch picture output unavailable";
        picture_rows_ = std::make_unique<CheckedWriter>(s_.dir / "stage-pictures.txt", m, m);
        palette_rows_ = std::make_unique<CheckedWriter>(s_.dir / "stage-palettes.txt", m, m);
    }
    // Runs after every completed update, already during the departure. At resource stage 0 it
    // writes to the tail pools; at 1 to the Stage2 pools, plus a consumed row when waits are
    // planned; at 2 to the Stage3 pools, but only with a clear plan. Any other owner stops the
    // run.
    game().frame_hook = [this](const gameplay::State& g) {
        switch (front_.application.resource_stage) {
            case 0:
                pools_to(*tail_pools_, *stage1_program_);
                json("stage1-actor");
                return;
            case 1:
                pools_to(*stage2_pools_, *stage2_program_);
                if (stage2_consumed_) stage2_consumed_->write((Row() << g.frame << g.lifecycle_input).line());
                json("stage2-actor");
                return;
            case 2:
                if (clear_ && stage3_program_) {
                    pools_to(*stage3_pools_, *stage3_program_);
                    stage3_consumed_->write((Row() << g.frame << g.lifecycle_input).line());
                    json("stage3-actor");
                    return;
                }
                break;
            default:
                break;
        }
        require_view(false, "epoch unexpected actor resource owner");
    };
}

// Advances with the plan's tail input until the game reports next_stage_ready. Each advance must
// happen on screen 2 with no dialog, and within 16 advances. If the stage is already ready,
// nothing advances and only "stage1-return" is written.
void Epoch::tail() {
    const std::uint16_t host = ordinary_trace::host_word(plan_->tail_input);
    for (std::uint32_t n = 0; !game().next_stage_ready; ++n) {
        require_view(n < kEpochTailLimit && front_.screen == 2 && !front_.dialog, "epoch departure did not complete naturally");
        front_.advance(host, false, false);
        json("stage1-score");
    }
    json("stage1-return");
    // The first stage's samples are banked before the next stage is installed.
    ring_offset_ += game().ring.samples;
    // Called when a new stage is installed. The stage must start at frame 0, and its initial pools
    // record and JSON line are written before any of its updates. Any other boundary stops the
    // run.
    front_.stage_installed_hook = [this](gameplay::State& g) {
        require_view(g.frame == 0, "epoch initialization frame");
        const std::uint8_t resource = front_.application.resource_stage;
        if (resource == 1) {
            pools_to(*stage2_pools_, *stage2_program_);
            json("init_return");
        } else if (resource == 2 && clear_ && stage3_program_) {
            pools_to(*stage3_pools_, *stage3_program_);
            json("stage3-init");
        } else {
            require_view(false, "epoch initialization boundary");
        }
    };
}

// Advances one tick at a time until the game frame reaches u + 1, that is, until planned update u
// (0-based) is complete. Each tick's host word comes from tick_word, so dialog and Game Over steps
// get the dialog key instead of the plan input.
void Epoch::ticks(std::uint32_t stage, std::uint32_t u, std::uint16_t input) {
    const bool third = stage == 2;
    const std::uint16_t translated = ordinary_trace::host_word(input);
    const std::vector<trace_plan::WaitCue>& declared = third ? stage3_waits_ : waits_;
    std::vector<trace_plan::WaitCue>& observed = third ? observed_stage3_waits_ : observed_waits_;
    CheckedWriter* rows = third ? stage3_blocks_.get() : stage2_blocks_.get();
    for (std::uint32_t t = 0; game().frame != u + 1; ++t) {
        require_view(t <= kEpochTickLimit && front_.screen == 2 && front_.game != nullptr && !front_.pause,
                     third ? "epoch Stage3 unconfigured blocking owner" : "epoch unconfigured blocking owner");
        const bool gameover_before = front_.game->gameover != nullptr;
        const bool dialog_before = front_.dialog != nullptr;
        const std::uint32_t frame_before = front_.game->frame;
        const std::uint16_t host = ordinary_trace::tick_word(front_, translated, t);
        front_.advance(host, false, false);
        if (third) {
            require_view(front_.screen == 2 && front_.game != nullptr,
                         ("epoch Stage3 MAIN departed at frame " + std::to_string(u)).c_str());
        }
        gameplay::State& g = game();
        const bool gameover_after = g.gameover != nullptr;
        // A tick that has a Game Over or a dialog before or after it is logged as "continue" (Game
        // Over wins) or "dialogue", and (u, kind) must appear in the declared list. A wait
        // spanning many ticks is recorded once: for example, a dialogue of 30 ticks in update 40
        // adds one cue {40, dialogue}.
        if (gameover_before || gameover_after || dialog_before || front_.dialog) {
            const std::string kind = gameover_before || gameover_after ? "continue" : "dialogue";
            Row row;
            row << u << t;
            row.text(kind);
            row << ordinary_trace::dialog_state(front_) << (gameover_after ? g.gameover->step : -1) << host << g.frame
                << ordinary_trace::dialog_offset(front_) << g.lifecycle_input << g.last_input
                << (front_.application.random.steps - s_.lcg_baseline) << ring_calls(g);
            if (rows) rows->write(row.line());
            const trace_plan::WaitCue cue{u, kind};
            if (std::find(declared.begin(), declared.end(), cue) == declared.end()) {
                require_view(false, third ? ("epoch undeclared Stage3 wait " + std::to_string(u) + " " + kind).c_str()
                                          : "epoch undeclared wait cue");
            }
            if (observed.empty() || !(observed.back() == cue)) observed.push_back(cue);
        }
        // A tick that did not advance the frame is allowed only while a dialog or a Game Over is
        // present.
        if (g.frame == frame_before) {
            require_view(front_.dialog != nullptr || g.gameover != nullptr,
                         third ? "epoch Stage3 non-UI stalled frame" : "epoch non-UI stalled frame");
        }
    }
}

// Acts only at planned (stage, frame) points. The frame equals the number of completed updates,
// matching the plan's 1-based updates. Counter, generator, ring and pools record are snapshotted,
// and the frame is repainted twice; the run stops if anything changed or the two repaints differ.
void Epoch::picture(std::uint32_t stage) {
    gameplay::State& g = game();
    const trace_plan::PicturePoint point{stage, g.frame};
    if (std::find(pictures_.begin(), pictures_.end(), point) == pictures_.end()) return;
    const stage::Program& program = stage == 1 ? *stage2_program_ : *stage3_program_;
    const std::uint32_t counter = g.frame;
    const std::uint32_t lcg = front_.application.random.state;
    const std::uint64_t steps = front_.application.random.steps;
    const std::uint64_t samples = g.ring.samples;
    const std::uint16_t position = g.ring.position;
    const std::vector<std::uint8_t> before = demo_wire::pools_record(0, g, program);
    front_.repaint();
    const Frame copy = front_.frame;
    front_.repaint();
    const std::vector<std::uint8_t> after = demo_wire::pools_record(0, game(), program);
    require_view(game().frame == counter && front_.application.random.state == lcg &&
                     front_.application.random.steps == steps && game().ring.samples == samples &&
                     game().ring.position == position && before == after && front_.frame.pixels == copy.pixels &&
                     front_.frame.indices == copy.indices,
                 "epoch repaint advanced state or changed picture");
    // The palette-index plane must hold exactly 256'000 entries, and a rendered palette must
    // exist.
    require_view(copy.indices.size() == 256'000, "epoch graphics observation extent");
    require_view(copy.palette.has_value(), "epoch actual rendered palette unavailable");
    // Stage 1 at frame 123 gives the base name "stage2-123", since the stage number is shifted up
    // by one.
    const std::string name = "stage" + std::to_string(stage + 1) + "-" + std::to_string(counter);
    const char* palette_message = "epoch rendered palette bytes unavailable";
    harness::write_check_file(s_.dir / (name + "-palette.bin"), Bytes(copy.palette->begin(), copy.palette->end()),
                              palette_message, palette_message);
    palette_rows_->write((Row() << stage << counter << g.lifecycle.life.tone
                                << static_cast<std::int16_t>(g.boss_view.tone))
                             .line());
    const char* m = "epoch picture bytes unavailable";
    harness::write_check_file(s_.dir / (name + ".bmp"), bmp_file(copy), m, m);
    harness::write_check_file(s_.dir / (name + "-graphics.bin"), copy.indices, m, m);
    harness::write_check_file(s_.dir / (name + "-text.bin"), g.text.physical_bytes(0xA0000, 16'384), m, m);
    Row row;
    // The last column is 1 when text_refreshes has either bit 0x60 set.
    row << stage << counter << front_.text_refreshes << ((front_.text_refreshes & 0x60) != 0 ? 1 : 0);
    row.text(name);
    picture_rows_->write(row.line());
    observed_pictures_.push_back(point);
}

// Plays up to the budget, one plan entry per update: through ticks when waits are planned,
// otherwise with a single advance. After each update the frame must equal i + 1 with no dialog or
// Game Over. Only with a clear plan does the loop stop early, at next_stage_ready.
void Epoch::stage2() {
    const std::uint32_t budget = plan_->budget;
    std::uint32_t played = 0;
    for (std::uint32_t i = 0; i < budget; ++i) {
        const trace_plan::Entry entry = plan_->next(i, "epoch Stage2 input/order/width");
        if (with_waits_) {
            ticks(1, i, entry.input);
        } else {
            front_.advance(ordinary_trace::host_word(entry.input), false, false);
        }
        require_view(front_.game != nullptr && front_.game->frame == i + 1 && front_.application.resource_stage == 1 &&
                         !front_.dialog && !front_.game->gameover,
                     "epoch unexpected owner or incomplete Stage2 update");
        json("stage2-score");
        if (with_pictures_) picture(1);
        played = i + 1;
        if (clear_ && game().next_stage_ready) break;
    }
    if (!clear_) return;
    require_view(game().next_stage_ready && front_.application.resource_stage == 1 && front_.application.stage == 2,
                 "epoch Stage2 clear not observed");
    json("stage2-return");
    // Entries left after the clear are still read and validated, so plan_->finish in run finds the
    // stream at its end. For example, a budget of 500 cleared after 430 updates leaves 70 unused
    // inputs.
    for (std::uint32_t i = played; i < budget; ++i) plan_->next(i, "epoch unused Stage2 input/order/width");
    ring_offset_ += game().ring.samples;

    stage3();
    const std::string summary = "{\"complete\":true,\"stage2_update_budget\":" + std::to_string(budget) +
                                ",\"stage2_complete_updates\":" + std::to_string(played) +
                                ",\"unused_stage2_inputs\":" + std::to_string(budget - played) +
                                ",\"stage3_complete_updates\":" + std::to_string(game().frame) + "}\n";
    harness::write_check_file(s_.dir / "stage-clear.json", Bytes(summary.begin(), summary.end()),
                              "epoch clear summary unavailable", "epoch clear summary unavailable");
}

// A version-1 clear plan has a budget of 1 and plays initial_input. Version 2 reads one entry per
// update, and its first entry must repeat initial_input. The third stage must not become ready to
// depart inside the budget.
void Epoch::stage3() {
    for (std::uint32_t j = 0; j < clear_->budget; ++j) {
        std::uint16_t input = clear_->initial_input;
        if (clear_v2()) {
            const trace_plan::Entry entry = clear_->next(j);
            if (j == 0) require_view(entry.input == clear_->initial_input, "epoch Stage3 initial input disagreement");
            input = entry.input;
        }
        ticks(2, j, input);
        require_view(front_.application.resource_stage == 2 && !front_.dialog && !game().gameover,
                     "epoch incomplete Stage3 update");
        json("stage3-score");
        if (with_pictures_) picture(2);
        require_view(!game().next_stage_ready, "epoch Stage3 departed before budget");
    }
    // Only version 2 has Stage3 entries and waits to account for.
    if (clear_v2()) {
        clear_->finish();
        require_view(observed_stage3_waits_ == stage3_waits_, "epoch configured Stage3 wait not observed");
    }
}

// The order is required: prepare installs the frame hook before tail's first advance, and
// plan_->finish must come after stage2 has drained the unused entries. The hooks are cleared at
// the end so that the front end no longer calls into this Epoch once it is destroyed.
void Epoch::run() {
    prepare();
    tail();
    stage2();
    plan_->finish();
    require_view(observed_waits_ == waits_, "epoch configured wait not observed");
    require_view(observed_pictures_ == pictures_, "epoch requested picture not observed");
    for (CheckedWriter* w : {stage2_blocks_.get(), stage2_consumed_.get(), native_.get(), stage2_pools_.get(),
                             tail_pools_.get(), stage3_pools_.get(), stage3_consumed_.get(), stage3_blocks_.get(),
                             picture_rows_.get(), palette_rows_.get()}) {
        if (w) w->close();
    }
    if (front_.game) front_.game->frame_hook = nullptr;
    front_.stage_installed_hook = nullptr;
}

}  // namespace

// One Epoch serves the whole fixture. Its writers are closed inside run.
void run(const Start& start) {
    Epoch epoch(start);
    epoch.run();
}

}  // namespace vesk::portable::stage_epoch
