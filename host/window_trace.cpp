// The refresh schedule and the window trace files.
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

#include "host/host_window.hpp"

namespace vesk::portable::host_window {

namespace {

// Widens slowdown to 64 bits before multiplying, so the product is formed in 64-bit arithmetic; a
// slowdown of 2 gives the length of two refresh periods in nanoseconds.
std::int64_t periods(std::uint32_t slowdown) { return static_cast<std::int64_t>(slowdown) * refresh_period_ns; }

// Rows are built in one string and written at once, then flushed, so a reader
// of a live trace never sees half a row.
class Row {
public:
    // Every row begins with its one-character kind tag, and each field after it is preceded by one
    // space, so rows read like "P 7 120 450 1".
    explicit Row(char kind) { text_.push_back(kind); }
    // The u, s, b and t appenders write unsigned, signed, boolean (as "1" or "0") and text fields;
    // each returns the row, so chained calls lay out the columns in call order.
    Row& u(std::uint64_t v) { return field(std::to_string(v)); }
    Row& s(std::int64_t v) { return field(std::to_string(v)); }
    Row& b(bool v) { return field(v ? "1" : "0"); }
    Row& t(const char* v) { return field(v); }
    // The newline is appended only here, and the whole row goes out in one write followed by a
    // flush.
    void write(std::ofstream& out) {
        text_.push_back('\n');
        out.write(text_.data(), static_cast<std::streamsize>(text_.size()));
        out.flush();
    }

private:
    Row& field(const std::string& v) {
        text_.push_back(' ');
        text_ += v;
        return *this;
    }
    std::string text_;
};

// The call order here must match the header columns from "scene" through "advice_shift" that the
// constructor writes; a reordered call silently shifts every later column.
void snapshot_fields(Row& row, const Snapshot& s) {
    // A scene without a name is written as "-" so the columns stay aligned.
    row.t(s.scene ? s.scene : "-").u(s.program).u(s.generation).u(s.frame).u(s.stage).u(s.rank).u(s.character)
        .u(s.shot).s(s.x).s(s.y).u(s.bullets).u(s.shots).u(s.lives).u(s.bombs).u(s.misses).u(s.invincibility)
        .u(s.audio_frames).u(s.audio_opens).b(s.audio_failed).u(s.score_units).u(s.credits).u(s.power)
        .u(s.bombing).u(s.respawn).u(s.slow_frames).u(s.run_frames).u(s.score_digits_units).u(s.score_delta)
        .u(s.advice_held).b(s.advice_shift);
}

// Used only for the header lines, which are flushed at once so a trace holds its headers even if
// the run stops early.
void write_line(std::ofstream& out, const std::string& line) {
    out << line << '\n';
    out.flush();
}

}  // namespace

// Admits one refresh. It needs a nonzero slowdown and fewer than catchup_limit admissions so far.
// The deadline moves from its old value rather than from the current time, so a late frame stays
// late: a deadline of 1000 with slowdown 1 becomes 1000 + refresh_period_ns. On overflow it throws
// before any field changes.
void Schedule::complete(std::uint32_t slowdown) {
    if (slowdown == 0 || admitted >= catchup_limit) throw std::logic_error("invalid host refresh admission");
    std::int64_t next = 0;
    if (__builtin_add_overflow(deadline, periods(slowdown), &next)) {
        throw std::overflow_error("host refresh deadline overflow");
    }
    deadline = next;
    ++admitted;
    ++completed;
}

// Returns 0 and changes nothing until the catch-up budget is used up and the deadline has passed.
// Otherwise it rebases the deadline on now and returns the lateness plus one. With now 5000 and
// deadline 4000 it returns 1001; a deadline exactly equal to now returns 1, so only 0 means no
// resync.
std::int64_t Schedule::resync(std::int64_t now, std::uint32_t slowdown) {
    if (slowdown == 0) throw std::logic_error("zero host slowdown");
    if (admitted < catchup_limit || deadline > now) return 0;
    std::int64_t next = 0;
    std::int64_t late = 0;
    // Refusing a lateness of the int64 maximum keeps the late + 1 in the return from overflowing.
    if (__builtin_add_overflow(now, periods(slowdown), &next) || __builtin_sub_overflow(now, deadline, &late) ||
        late == std::numeric_limits<std::int64_t>::max()) {
        throw std::overflow_error("host refresh deadline overflow");
    }
    deadline = next;
    return late + 1;
}

Trace::Trace(const std::filesystem::path& directory, bool muted) {
    // An empty path leaves tracing off, and every writer below then returns at once.
    if (directory.empty()) return;
    std::error_code error;
    // symlink_status does not follow a final link, so an existing link counts as existing even
    // when it dangles.
    const auto status = std::filesystem::symlink_status(directory, error);
    // Anything but a plain "not found" (also a dangling link or an unreadable
    // parent) is not a fresh output.
    if (!muted || status.type() != std::filesystem::file_type::not_found) {
        throw std::runtime_error("window trace needs muted fresh outputs");
    }
    error.clear();
    std::filesystem::create_directories(directory, error);
    if (!error) {
        window.open(directory / "window.tsv", std::ios::binary | std::ios::out | std::ios::trunc);
        input.open(directory / "input.tsv", std::ios::binary | std::ios::out | std::ios::trunc);
    }
    if (error || !window.is_open() || !input.is_open()) throw std::runtime_error("cannot create window/input trace");
    // Every row timestamp is stored relative to this epoch; only the input header records its
    // absolute value.
    epoch = now_ns();
    write_line(window, "VESK_WINDOW_TRACE 3 period_ns " + std::to_string(refresh_period_ns) + " catchup_limit " +
                           std::to_string(catchup_limit) + " muted 1");
    write_line(window,
               "# R seq begin_ns end_ns deadline_ns held shift focused before after scene program generation "
               "frame stage rank character shot x y bullets shots lives bombs misses invincibility audio_frames "
               "audio_opens audio_failed score_units credits power bombing respawn slow_frames run_frames "
               "score_digits_units score_delta advice_held advice_shift");
    write_line(input, "VESK_INPUT_TRACE 1 host_epoch_ns " + std::to_string(epoch));
    write_line(input,
               "# I ordinal seq begin_ns end_ns op bios shift joystick_enabled pins before before_shift after "
               "after_shift focused scene program generation frame stage");
    enabled = true;
}

void Trace::refresh(std::uint64_t seq, std::int64_t begin, std::int64_t end, std::int64_t deadline, Input held,
                    bool focused, std::uint32_t slowdown_before, std::uint32_t slowdown_after,
                    const Snapshot& snapshot) {
    // Rows that arrive after finish are dropped, so the closing E row stays last in the file.
    if (!enabled || finished) return;
    Row row('R');
    row.u(seq).s(begin - epoch).s(end - epoch).s(deadline - epoch).u(held.word).b(held.shift).b(focused)
        .u(slowdown_before).u(slowdown_after);
    snapshot_fields(row, snapshot);
    row.write(window);
    ++refresh_rows;
}

void Trace::present(std::uint64_t seq, std::int64_t begin, std::int64_t end, bool painted) {
    if (!enabled || finished) return;
    Row row('P');
    row.u(seq).s(begin - epoch).s(end - epoch).b(painted);
    row.write(window);
    ++present_rows;
}

void Trace::resync(std::int64_t now, std::int64_t late, std::uint32_t slowdown) {
    // A lateness of 0 is what Schedule::resync returns when it left the deadline alone, so only
    // real resyncs produce a D row.
    if (!enabled || finished || late == 0) return;
    Row row('D');
    row.s(now - epoch).s(late).u(slowdown);
    row.write(window);
    ++resync_rows;
}

void Trace::input_poll(std::uint64_t seq, std::int64_t begin, std::int64_t end,
                       const pc98_input::Observation& observation, bool focused, const Snapshot& snapshot) {
    if (!enabled || finished) return;
    // Each group becomes two hex digits. Each snprintf call writes two digits and a terminator,
    // and the next group overwrites that terminator, so 21 bytes hold up to ten groups.
    char bios[21];
    for (std::size_t i = 0; i < observation.sample.groups.size(); ++i) {
        std::snprintf(bios + 2 * i, 3, "%02x", observation.sample.groups[i]);
    }
    Row row('I');
    row.u(input_rows).u(seq).s(begin - epoch).s(end - epoch).t(observation.operation == 0 ? "R" : "S").t(bios)
        .b(observation.sample.shift != 0).b(observation.sample.joystick_present).u(observation.sample.joystick)
        .u(observation.before.word).b(observation.before.shift != 0).u(observation.after.word)
        .b(observation.after.shift != 0).b(focused).t(snapshot.scene ? snapshot.scene : "-").u(snapshot.program)
        .u(snapshot.generation).u(snapshot.frame).u(snapshot.stage);
    row.write(input);
    ++input_rows;
}

void Trace::finish(const Snapshot& snapshot) {
    if (!enabled || finished) return;
    // The finished flag is set before anything is written, so a second call or a throw below
    // cannot produce another end row.
    finished = true;
    Row end_window('E');
    end_window.u(refresh_rows).u(present_rows).u(resync_rows).u(snapshot.audio_frames).u(snapshot.audio_opens)
        .b(snapshot.audio_failed);
    end_window.write(window);
    Row end_input('E');
    end_input.u(input_rows);
    end_input.write(input);
    // Stream failure flags persist, so this single check also reports a failed write from any
    // earlier row.
    if (!window || !input) throw std::runtime_error("window/input trace write failed");
}

}  // namespace vesk::portable::host_window
