// The dialogue-ready tests the front end polls between frames, the stage-6 and Extra dialogue
// gates, the boss starts and the dialogue finishes. Every operation checks all of its conditions
// before it changes anything.

#include <stdexcept>

#include "main/main_state.hpp"

namespace vesk::portable::gameplay {

namespace {

// A background speed of zero means the stage scroll has stopped.
bool scrolling_finished(const stage::Background& background) { return background.speed == 0; }

}  // namespace

// Stages are counted from 0. Only the first stage waits on caddel_active instead of the boss and
// midboss checks. Every test here passes only on even frames: frame 7 fails, frame 8 passes.
bool State::stage1_dialog_ready(const stage::Background& background) const {
    return stage == 0 && program_finished() && !caddel_active && scrolling_finished(background) && frame % 2 == 0;
}

bool State::stage2_dialog_ready(const stage::Background& background) const {
    return stage == 1 && program_finished() && no_boss_fight() && midboss_idle() && scrolling_finished(background) &&
           frame % 2 == 0;
}

// It needs a stage program that exists, not one that has finished.
bool State::stage3_dialog_ready(const stage::Background& background) const {
    // The stage-3 boss may talk while the stage's waves still run.
    return stage == 2 && program != nullptr && no_boss_fight() && midboss_idle() && scrolling_finished(background) &&
           frame % 2 == 0;
}

bool State::stage4_dialog_ready(const stage::Background& background) const {
    return stage == 3 && program_finished() && no_boss_fight() && midboss_idle() && scrolling_finished(background) &&
           frame % 2 == 0;
}

bool State::stage5_dialog_ready(const stage::Background& background) const {
    return stage == 4 && program_finished() && no_boss_fight() && midboss_idle() && scrolling_finished(background) &&
           frame % 2 == 0;
}

bool State::stage6_dialog_ready(const stage::Background& background) const {
    return stage == 5 && program_finished() && no_boss_fight() && midboss_idle() && scrolling_finished(background) &&
           frame % 2 == 0;
}

bool State::extra_dialog_ready(const stage::Background& background) const {
    return stage == kExtraStage && program_finished() && no_boss_fight() && midboss_idle() &&
           scrolling_finished(background) && frame % 2 == 0;
}

// The stage is not checked. The call refuses if the program is gone, Caddel is already active or
// the first midboss is still active.
void State::start_caddel_after_dialog() {
    if (program == nullptr || caddel_active || midboss1.snapshot.active != 0) {
        throw std::logic_error("invalid Caddel dialog handoff");
    }
    caddel_active = true;
    titles::request_boss(titles, overlay.mode, stage, playchar);
}

void State::start_sevrin_after_dialog(DialogResult result) {
    if (stage != 1 || !program_finished() || !no_boss_fight() || !midboss_idle() || !sevrin) {
        throw std::logic_error("invalid Sevrin dialog handoff");
    }
    // The dialogue result is stored in the boss record's background field before the fight flag is
    // set.
    sevrin->snapshot.background = result;
    sevrin_active = true;
    titles::request_boss(titles, overlay.mode, 1, playchar);
}

void State::start_tova_after_dialog(DialogResult result) {
    if (stage != 2 || program == nullptr || !no_boss_fight() || !midboss_idle() || !tova) {
        throw std::logic_error("invalid Tova dialog handoff");
    }
    tova->snapshot.background = result;
    tova_active = true;
    titles::request_boss(titles, overlay.mode, 2, playchar);
}

// On stage index 3 the boss depends on playchar: 0 leads to Kessla and 1 to Tarin, each handoff
// rejecting the other character.
void State::start_kessla_after_dialog(DialogResult result) {
    if (stage != 3 || playchar != 0 || !program_finished() || !no_boss_fight() || !midboss_idle() || !kessla) {
        throw std::logic_error("invalid Kessla dialog handoff");
    }
    kessla->snapshot.background = result;
    kessla_active = true;
    titles::request_boss(titles, overlay.mode, stage, playchar);
}

void State::start_tarin_after_dialog(DialogResult result) {
    if (stage != 3 || playchar != 1 || !program_finished() || !no_boss_fight() || !midboss_idle() || !tarin) {
        throw std::logic_error("invalid Tarin dialog handoff");
    }
    tarin->snapshot.background = result;
    tarin_active = true;
    titles::request_boss(titles, overlay.mode, stage, playchar);
}

void State::start_ilvane5_after_dialog(DialogResult result) {
    if (stage != 4 || !program_finished() || !no_boss_fight() || !midboss_idle() || !stage5_record) {
        throw std::logic_error("invalid Ilvane5 dialog handoff");
    }
    // The boss starts from a copy of the stage record's snapshot, so the record keeps its original
    // background.
    caddel::Snapshot head = stage5_record->boss;
    head.background = result;
    ilvane5.emplace(head);
    ilvane5->std_callback_frame = 60000;
    ilvane5_active = true;
    titles::request_boss(titles, overlay.mode, stage, playchar);
}

// Must precede start_ilvane6_after_dialog, which requires both the gate and a program already
// reset by this call.
void State::begin_stage6_dialog(stage::Background& background) {
    if (stage != 5 || !program_finished() || !no_boss_fight() || !midboss_idle() || frame % 2 != 0 ||
        !scrolling_finished(background)) {
        throw std::logic_error("invalid Stage6 dialogue gate");
    }
    background.release_finished_streams();
    program.reset();
    stage6_dialog_gate = true;
}

void State::start_ilvane6_after_dialog(DialogResult result) {
    // A live midbossx is preferred; otherwise the record's midboss is checked, and with neither
    // the handoff throws.
    const midboss::Snapshot* midboss = midbossx     ? &midbossx->snapshot
                                       : stage6_record ? &stage6_record->midboss
                                                       : nullptr;
    if (stage != 5 || !stage6_record || !stage6_dialog_gate || program != nullptr || !no_boss_fight() ||
        midboss == nullptr || midboss->active != 0) {
        throw std::logic_error("invalid Ilvane6 dialog handoff");
    }
    caddel::Snapshot head = stage6_record->boss;
    head.background = result;
    ilvane6.emplace(head);
    // The background, foreground and entity state are rebuilt fresh, and the gate is cleared only
    // after the fight is fully set up.
    ilvane6_background = ilvane6::Background::start(result);
    ilvane6_foreground = ilvane6::Foreground{};
    ilvane6_entities = ilvane6::Entities{};
    ilvane6_active = true;
    titles::request_boss(titles, overlay.mode, stage, playchar);
    stage6_dialog_gate = false;
}

void State::begin_extra_dialog(stage::Background& background) {
    if (stage != kExtraStage || !program_finished() || !no_boss_fight() || !midboss_idle() || frame % 2 != 0 ||
        !scrolling_finished(background)) {
        throw std::logic_error("invalid Extra dialogue gate");
    }
    background.release_finished_streams();
    program.reset();
    extra_dialog_gate = true;
}

// No active flag is set here; publish_boss_graphics finds Vorlane only through the optional
// holding a value.
void State::start_vorlane_after_dialog(DialogResult result) {
    if (stage != kExtraStage || !extra_record || !extra_dialog_gate || program != nullptr || !no_boss_fight() ||
        !midboss_idle()) {
        throw std::logic_error("invalid Vorlane dialog handoff");
    }
    caddel::Snapshot head = extra_record->boss;
    head.background = result;
    vorlane.emplace(head);
    extra_dialog_gate = false;
    titles::request_boss(titles, overlay.mode, stage, playchar);
}

void State::start_sorlane_after_dialog() {
    if (!vorlane || vorlane->snapshot.phase != 0xFF || !suspended || !extra_second_dialog_wanted) {
        throw std::logic_error("Sorlane handoff requires the suspended second dialogue");
    }
    // A bomb guard still counting when Vorlane fell carries into this fight.
    sorlane::Snapshot base;
    // The snapshot, lasers and guard are copied into base before vorlane.reset, which would
    // otherwise destroy the state being carried over.
    base.head = vorlane->snapshot;
    base.laser = lasers;
    base.guard = vorlane->guard;
    sorlane.emplace(sorlane::prepare_after_dialog(base));
    vorlane.reset();
    titles.music_title = 15;
    overlay.mode = 4;
    extra_second_dialog_wanted = false;
    sorlane_entry_pending = true;
    // Allows the suspended game to resume, with the Sorlane entry still pending.
    resume_allowed = true;
}

void State::finish_extra_final_dialog() {
    // It refuses if stage-clear bonus events already exist, and also if the departure is not
    // waiting or the game is not suspended.
    if (!extra_departure || !extra_departure->waiting || !suspended || clear_bonus_events.has_value()) {
        throw std::logic_error("Extra completion requires the suspended third dialogue");
    }
    extra_third_dialog_done = true;
    resume_allowed = true;
}

void State::finish_post_boss_dialog() {
    // It refuses while bonus events are queued, so the bonus cannot start twice.
    if (!post_boss_dialog_pending || clear_bonus_events.has_value()) {
        throw std::logic_error("invalid stage-clear bonus handoff");
    }
    resume_allowed = true;
    post_boss_dialog_pending = false;
    // On the easiest rank the run ends after the stage-5 boss's closing words.
    if (ilvane5_active && difficulty == 0 && stage == 4) ending_ready = true;
}

// The checks run in a fixed order and the first live boss wins, with Sorlane ahead of Vorlane.
// Caddel comes last and needs only its flag. With no boss nothing is written.
void State::publish_boss_graphics() {
    caddel::Snapshot* record = nullptr;
    if (sorlane) {
        record = &sorlane->snapshot.head;
    } else if (vorlane) {
        record = &vorlane->snapshot;
    } else if (ilvane6_active && ilvane6) {
        record = &ilvane6->snapshot;
    } else if (ilvane5_active && ilvane5) {
        record = &ilvane5->snapshot;
    } else if (kessla_active && kessla) {
        record = &kessla->snapshot;
    } else if (tarin_active && tarin) {
        record = &tarin->snapshot;
    } else if (tova_active && tova) {
        record = &tova->snapshot;
    } else if (sevrin_active && sevrin) {
        record = &sevrin->snapshot;
    } else if (caddel_active) {
        record = &caddel.snapshot;
    }
    if (record == nullptr) return;
    // The life tone is narrowed to 16 bits to fit the record.
    record->tone = static_cast<std::int16_t>(lifecycle.life.tone);
    record->circle_colour = lifecycle.life.tone_colour;
}

}  // namespace vesk::portable::gameplay
