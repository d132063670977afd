/*
 * Drives a boss fight without a game state: the arena owns the shared systems, builds each frame's
 * contexts from the test's player and damage scripts, and after the test's step moves bullets,
 * gathers and sparks. Damage and log callbacks capture the arena's address, so the arena must
 * outlive every context and callback it hands out. run and run_phases both loop over frame();
 * run_phases also splits the frames by the boss phase a snapshot reports.
 */
#include "support/fight_driver.hpp"

#include "pc98/random_lcg.hpp"

namespace vesk::test {

namespace motion = portable::motion;
namespace caddel = portable::caddel;
namespace midboss = portable::midboss;

DamageScript constant_damage(std::uint16_t amount) {
    // Ignores the frame and the box.
    return [amount](std::uint32_t, motion::Point, motion::Point) { return amount; };
}

FightArena::FightArena(std::uint32_t seed) {
    // One generator first fills the ring, then gives one byte per spark direction, so both follow
    // from the seed.
    portable::rng::Lcg32 generator{seed, 0};
    ring.fill(generator);
    sparks.initialize([&generator] { return generator.next_byte(); });
    lasers.initialize();
}

portable::bullet::Context FightArena::bullet_context() const {
    portable::bullet::Context context;
    // With no player script the player stays at the start position.
    context.player = player ? player(frame_count) : motion::Point{3072, 5248};
    context.difficulty = rank;
    context.play_rank = play_rank;
    // The parity of the full counter, which matches that of its low 16 bits.
    context.frame_parity = static_cast<std::uint8_t>(frame_count & 1);
    return context;
}

caddel::Damage FightArena::damage_callback() {
    // An empty script gives an empty callback rather than one returning 0, so the boss sees no
    // damage callback at all.
    if (!damage) return {};
    // damage_dealt adds every result, zero included.
    return [this](motion::Point centre, motion::Point half_size) {
        const std::uint16_t dealt = damage(frame_count, centre, half_size);
        damage_dealt += dealt;
        return dealt;
    };
}

caddel::Damage FightArena::damage_full_callback() {
    if (!damage_full) return {};
    return [this](motion::Point centre, motion::Point half_size) {
        const std::uint16_t dealt = damage_full(frame_count, centre, half_size);
        damage_dealt += dealt;
        return dealt;
    };
}

caddel::Context FightArena::boss_context() {
    caddel::Context context;
    // Only the low 16 bits: arena frame 65536 reaches the boss as 0.
    context.frame = static_cast<std::uint16_t>(frame_count);
    context.power = power;
    context.bullets = bullet_context();
    context.damage = damage_callback();
    return context;
}

midboss::Context FightArena::midboss_context() {
    midboss::Context context;
    context.frame = static_cast<std::uint16_t>(frame_count);
    context.scroll = scroll;
    context.background_mode = background_mode;
    context.scrolling = scrolling;
    context.bullets = bullet_context();
    context.damage = damage_callback();
    // Points at the arena's own hud_bar, so a midboss writes straight into that field.
    context.hp_bar = &hud_bar;
    context.scroll_speed = scroll_speed;
    return context;
}

caddel::EventCallback FightArena::boss_log() {
    // The counter is read when the event is sent; during a step that is the frame being run, since
    // frame() increments it last.
    return [this](const caddel::Event& event) { boss_events.push_back({frame_count, event}); };
}

midboss::EventCallback FightArena::midboss_log() {
    return [this](const midboss::Event& event) { midboss_events.push_back({frame_count, event}); };
}

void FightArena::frame(const Step& step) {
    step(*this);
    // Built once after the step, so moving bullets and released volleys share one player position
    // and parity.
    const portable::bullet::Context context = bullet_context();
    const portable::bullet::EventCallback on_bullet = [this](const portable::bullet::Event& event) {
        // Only gather requests are acted on; other bullet events are dropped.
        if (event.kind == portable::bullet::EventKind::gather_request) gathers.request(event);
    };
    bullets.update(context, on_bullet);
    // Volleys a gather releases join the bullets in the same frame, after the bullets have moved.
    gathers.update([&](const portable::enemy::BulletTemplate& volley) { bullets.release(volley, context, ring, on_bullet); });
    sparks.update();
    ++frame_count;
}

std::uint32_t FightArena::run(const Step& step, const std::function<bool()>& stop, std::uint32_t limit) {
    std::uint32_t count = 0;
    // stop is checked before each frame; an empty stop runs exactly limit frames.
    while (count < limit && !(stop && stop())) {
        frame(step);
        ++count;
    }
    return count;
}

std::vector<PhaseRun> FightArena::run_phases(const Step& step, const std::function<const caddel::Snapshot&()>& record,
                                             const std::function<bool()>& stop, std::uint32_t limit) {
    std::vector<PhaseRun> phases;
    for (std::uint32_t count = 0; count < limit && !(stop && stop()); ++count) {
        // Read before the frame; a new PhaseRun starts whenever the phase differs from the last
        // run's, so a phase entered twice gives two runs.
        const std::uint8_t phase = record().phase;
        const std::uint32_t score = record().score;
        const std::size_t logged = boss_events.size();
        if (phases.empty() || phases.back().phase != phase) phases.push_back(PhaseRun{phase, frame_count, 0, 0, 0, 0, {}});
        frame(step);
        PhaseRun& run = phases.back();
        ++run.frames;
        run.hp_after = record().hp;
        // The score growth of this one frame, added to the run that the frame began in.
        run.score += record().score - score;
        // Only the events logged during this frame, from the size taken before it.
        for (std::size_t i = logged; i < boss_events.size(); ++i) {
            const caddel::Event& e = boss_events[i].event;
            if (e.kind == caddel::kPointNumber) ++run.popups;
            if (e.kind == caddel::kItem) run.items.push_back(e.value);
        }
    }
    return phases;
}

std::vector<Logged<caddel::Event>> FightArena::boss_events_of(std::int32_t kind) const {
    std::vector<Logged<caddel::Event>> out;
    for (const auto& logged : boss_events)
        if (logged.event.kind == kind) out.push_back(logged);
    return out;
}

std::vector<Logged<midboss::Event>> FightArena::midboss_events_of(std::int32_t kind) const {
    std::vector<Logged<midboss::Event>> out;
    for (const auto& logged : midboss_events)
        if (logged.event.kind == kind) out.push_back(logged);
    return out;
}

unsigned FightArena::active_bullets() const {
    unsigned n = 0;
    // A nonzero state counts as a bullet in use.
    for (const auto& entity : bullets.entities) n += entity.state != 0 ? 1 : 0;
    return n;
}

}  // namespace vesk::test
