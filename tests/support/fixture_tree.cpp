/*
 * Builds the check modes' fixture files from the synthetic game, as a map from relative path to
 * bytes and then on disk. Each ending script is replayed frame by frame to record the kinds of its
 * applied events. Those are filtered to page-complete events, and twelve indices spread across the
 * script are formatted as one text line. Score fixtures are score_file_image outputs over the
 * default sections with clear bytes, damage or row scores changed. fixture_tree gathers these
 * files, and write_fixture_tree writes them before adding the restart and op-visits directories
 * from their own helpers.
 */
#include "support/fixture_tree.hpp"

#include <array>
#include <stdexcept>

#include "maine/cutscene_script.hpp"
#include "support/check_saves.hpp"
#include "support/maine_route_rig.hpp"
#include "support/op_visit_fixtures.hpp"
#include "support/score_file_builder.hpp"
#include "support/temp_dir.hpp"

namespace vesk::test {

namespace cutscene = portable::cutscene;

std::vector<std::uint32_t> ending_event_kinds(const std::string& name) {
    // The sink lambda captures `kinds` by reference, so every event the scene applies is appended
    // in applied order as its numeric kind.
    cutscene::Scene scene(synthetic_maine_data().ending, name, nullptr);
    std::vector<std::uint32_t> kinds;
    const cutscene::EventSink sink = [&](const cutscene::Event& event) {
        kinds.push_back(static_cast<std::uint32_t>(event.kind));
    };
    // Time-outs end every key wait; nothing plays, so each song-measure wait ends at once.
    for (int frame = 0; frame < 200000 && scene.script.state != cutscene::Script::state_done; ++frame) {
        // A song-measure wait is completed by hand before the frame advances; without this the
        // script would stay in that state until the frame cap.
        if (scene.script.state == cutscene::Script::state_measure) scene.script.complete_measure_wait();
        scene.advance(0, sink);
    }
    // The 200000-frame cap bounds a script that never reaches its done state, which throws instead
    // of returning a partial list.
    if (scene.script.state != cutscene::Script::state_done) throw std::runtime_error("ending script " + name + " never ends");
    // The sink's count must equal the canvas's own count of applied events, so every recorded
    // event is known to have gone through the canvas.
    if (kinds.size() != scene.canvas.applied_events) throw std::logic_error("ending events bypassed the canvas");
    return kinds;
}

std::vector<std::uint64_t> ending_page_checkpoints(const std::string& name) {
    const std::vector<std::uint32_t> kinds = ending_event_kinds(name);
    std::vector<std::uint64_t> complete;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const auto kind = static_cast<cutscene::Kind>(kinds[i]);
        // An index is kept when its event is a delay, key wait, song-measure wait or fade step;
        // `i` is the event's position among all applied events.
        if (kind == cutscene::Kind::delay || kind == cutscene::Kind::wait || kind == cutscene::Kind::measure ||
            kind == cutscene::Kind::fade)
            complete.push_back(i);
    }
    if (complete.size() < 12)
        throw std::runtime_error("ending script " + name + " has fewer than 12 page-complete events");
    // Spread over the whole script: the first, the last and ten evenly between.
    std::vector<std::uint64_t> chosen;
    // Since complete.size() - 1 is at least 11, the picked position rises by at least one per
    // step, giving twelve distinct ascending indices from complete[0] to the last. Example: 23
    // candidates give i * 22 / 11 = 2i, so positions 0, 2, …, 22.
    for (std::size_t i = 0; i < 12; ++i) chosen.push_back(complete[i * (complete.size() - 1) / 11]);
    return chosen;
}

std::vector<std::string> ending_script_names() {
    std::vector<std::string> names;
    // The loops are nested with character outermost and the flag innermost, giving 2 x 2 x 2 = 8
    // names in that order.
    for (const int character : {0, 1})
        for (const int shot : {0, 1})
            for (const bool flag : {false, true})
                names.push_back(cutscene::script_name(static_cast<std::uint32_t>(character),
                                                      static_cast<std::uint32_t>(shot), flag));
    return names;
}

namespace {

std::string checkpoint_text(const std::string& script) {
    std::string text;
    for (const std::uint64_t index : ending_page_checkpoints(script))
        text += (text.empty() ? "" : " ") + std::to_string(index);
    return text + "\n";
}

portable::Bytes text_bytes(const std::string& text) { return portable::Bytes(text.begin(), text.end()); }

}  // namespace

void write_ending_checkpoints(const std::filesystem::path& dir) {
    for (const std::string& script : ending_script_names())
        write_bytes(dir / (script + "-checkpoints.txt"), text_bytes(checkpoint_text(script)));
}

// For example, route_plan(true) is "0 0 200000 1 3 1\n".
std::string route_plan(bool extra) { return std::string("0 0 200000 1 3 ") + (extra ? "1" : "0") + "\n"; }

portable::Bytes zero_scores() {
    std::array<ScoreSectionSpec, 10> sections = default_sections();
    for (ScoreSectionSpec& section : sections) section.clear = 0;
    return score_file_image(sections);
}

std::vector<OpScoreCase> op_score_cases() {
    // Every section starts with a clear byte of 0, and then each listed (section index, clear
    // byte) pair is applied in turn, so a later pair for the same index wins.
    const auto with_clears = [](std::initializer_list<std::pair<std::size_t, std::uint8_t>> clears) {
        std::array<ScoreSectionSpec, 10> sections = default_sections();
        for (ScoreSectionSpec& section : sections) section.clear = 0;
        for (const auto& [index, clear] : clears) sections[index].clear = clear;
        return sections;
    };
    std::array<ScoreSectionSpec, 10> damaged = with_clears({{section_index(0, 1), 1}});
    // The damaged case pairs one clear with checksum damage on a different section.
    damaged[section_index(0, 2)].damage = ScoreDamage::checksum_low;
    std::array<ScoreSectionSpec, 10> all = with_clears({});
    for (ScoreSectionSpec& section : all) section.clear = 3;
    // The order here is the order of names in cases.txt.
    return {
        {"no-file", std::nullopt},
        {"no-clears", zero_scores()},
        {"easy-only", score_file_image(with_clears({{section_index(0, 0), 3}, {section_index(1, 0), 3}}))},
        {"normal-c0s1", score_file_image(with_clears({{section_index(0, 1), 2}}))},
        {"lunatic-c1s1", score_file_image(with_clears({{section_index(1, 3), 2}}))},
        {"extra-only", score_file_image(with_clears({{section_index(0, 4), 3}, {section_index(1, 4), 3}}))},
        {"clear-four", score_file_image(with_clears({{section_index(0, 1), 4}}))},
        {"damaged", score_file_image(damaged)},
        {"all-clears", score_file_image(all)},
    };
}

portable::Bytes unreachable_scores() {
    std::array<ScoreSectionSpec, 10> sections = default_sections();
    for (ScoreSectionSpec& section : sections) {
        // Every row of every section gets the same score digits.
        for (ScoreRow& row : section.rows) row.score = {0, 0, 0, 0, 0, 0, 0, 9};
    }
    return score_file_image(sections);
}

std::map<std::string, portable::Bytes> fixture_tree() {
    std::map<std::string, portable::Bytes> tree;
    // The natural-extra save uses the same score bytes that the restart fixtures build.
    const portable::Bytes scores = check_saves_scores();
    for (const std::string& script : ending_script_names())
        tree["ending/" + script + "-checkpoints.txt"] = text_bytes(checkpoint_text(script));
    tree["natural-normal/route-plan.txt"] = text_bytes(route_plan(false));
    tree["natural-extra/route-plan.txt"] = text_bytes(route_plan(true));
    tree["natural-extra/ZEPHRA.SCR"] = scores;
    tree["op-scores/zero.SCR"] = zero_scores();
    std::string plan;
    for (const OpScoreCase& c : op_score_cases()) {
        plan += c.name + "\n";
        // A case without scores, such as "no-file", still gets its name in cases.txt but writes no
        // .SCR file.
        if (c.scores) tree["op-scores/" + c.name + ".SCR"] = *c.scores;
    }
    tree["op-scores/cases.txt"] = text_bytes(plan);
    for (const std::string& script : ending_script_names())
        tree["ending-route/ending/" + script + "-checkpoints.txt"] = text_bytes(checkpoint_text(script));
    tree["ending-route/registration/lunatic-kessla-b-shot-/ZEPHRA.SCR"] = unreachable_scores();
    return tree;
}

void write_fixture_tree(const std::filesystem::path& dir) {
    for (const auto& [name, bytes] : fixture_tree()) {
        const std::filesystem::path path = dir / name;
        // Keys hold subfolders, so each file's parent directories are created before the write.
        std::filesystem::create_directories(path.parent_path());
        write_bytes(path, bytes);
    }
    write_check_saves(dir / "restart");
    // The op-visits directory is created before its fixtures are written into it.
    std::filesystem::create_directories(dir / "op-visits");
    write_op_visit_fixtures(dir / "op-visits");
}

}  // namespace vesk::test
