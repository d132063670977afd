#pragma once
// Everything a run reads from the game source, with the run's option settings, held until the
// program ends. Later code takes its bytes from here; nothing is read from the source afterwards.

#include "app/main.hpp"
#include "data/pi_image.hpp"
#include "host/window_placement.hpp"
#include "maine/registration_assets.hpp"
#include "maine/staff_assets.hpp"
#include "op/music_assets.hpp"
#include "op/ranking_assets.hpp"
#include "op/setup_assets.hpp"
#include "op/startup_assets.hpp"
#include "op/startup_scene.hpp"
#include "pc98/cutscene_scene.hpp"
#include "sound/elapsed_work.hpp"
#include "sound/pmd_profile.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vesk::portable {

// One stage's files (n is the stage digit of the file names); a member the stage does not use
// stays empty.
struct StageAssets {
    Bytes bft;                      // ST0n.BFT
    Bytes bmt;                      // ST0n.BMT (stages 1 to 3)
    Bytes bk_cdg;                   // ST0nBK.CDG (stage 3: one of its two backdrops)
    Bytes bb;                       // ST0n.BB
    Bytes bss_cd2;                  // BSSn.CD2 (stage 3: a KAO sheet)
    Bytes mpn;                      // ST0n.MPN
    Bytes map;                      // ST0n.MAP
    Bytes std_program;              // ST0n.STD
    Bytes cdg;                      // ST04.CDG (stage 4)
    std::array<Bytes, 2> dialogs;   // _DM0n.TXT, _DM1n.TXT (stage 6: _DM06.TXT in both)
    std::array<Bytes, 2> dialogs_b; // _DM04B.TXT, _DM14B.TXT (stage 4)

    bool operator==(const StageAssets&) const = default;
};

struct MainAssets {
    // OP and MAINE bundles (only for --title and the checks that run those scenes).
    cutscene::Assets ending;
    staff::Assets staff;
    registration::GraphicsAssets registration;
    op_ranking::Assets op_ranking;
    op_music::Assets op_music;
    op_setup::Assets op_setup;
    op_startup::Assets op_startup;
    // The logo and title pictures were loaded (--title, --demo-pictures, --natural-route-checks,
    // --startup-checks).
    bool startup_pictures = false;
    std::filesystem::path startup_checks;
    std::filesystem::path natural_route_checks;
    std::filesystem::path ordinary_trace_checks;
    std::filesystem::path pause_checks;
    std::filesystem::path sampled_input_checks;
    std::array<Bytes, 4> demos;  // DEMO1.REC to DEMO4.REC
    Bytes main_exe;              // the HDI file "MAIN    EXE"
    std::filesystem::path save_dir;
    std::filesystem::path configuration_checks;
    std::filesystem::path setup_checks;
    std::filesystem::path sound_checks;
    std::filesystem::path sound_scene_checks;
    // False as main builds it; run_title sets it in the copy it hands to the sound-scene group.
    bool sound_scene_trace = false;
    bool startup = false;  // OP runs its logo-and-title scene; left false by main
    Bytes effects;         // "PAVO.EFS"
    // Sound time the check modes replay: at front-end construction (the offset, then the list),
    // for each OP generation before its title sound starts, and after each start-up scene event.
    // Zero and empty outside the check modes.
    std::uint64_t startup_sound_offset_ns = 0;
    std::vector<sound::ElapsedWork> startup_sound_work;
    std::function<std::vector<sound::ElapsedWork>(std::uint32_t generation)> startup_sound_work_provider;
    std::function<std::vector<sound::ElapsedWork>(const op_startup::Event&, std::uint32_t generation)>
        startup_event_sound_work_provider;
    // Every ".M26", ".M86", ".EFC" and ".EFS" member of both archives, by name.
    std::map<std::string, Bytes> sound_resources;
    // Empty for --pmd-driver "none" and for every --archive run.
    std::optional<sound::PmdProfile> pmd_profile;
    std::filesystem::path resident_sound_checks;
    bool muted = true;
    bool demo_pictures = false;
    bool demo_entry_palette = false;
    std::filesystem::path window_trace;
    bool window_route_advice = false;
    // How the window shows the picture and where it opens (the window only).
    host_window::Presentation presentation;
    StageAssets stage1;
    StageAssets stage2;
    StageAssets stage4;
    StageAssets stage5;
    StageAssets stage6;
    std::array<Bytes, 2> bss7_bss8;  // "BSS7.CD2", "BSS8.CD2"
    Bytes stage6_bk2_cdg;            // "ST06BK2.CDG"
    Bytes stage6_bb2;                // "ST06B.BB"
    // Variant 0 with "ST03BK2.CDG" and "KAO3.CD2", variant 1 with "ST03BK.CDG" and "KAO2.CD2".
    std::array<StageAssets, 2> stage3;
    // The player sheet "PAVO.BFT" of the main archive; empty unless a complete HDI was loaded.
    Bytes pavo_bft;
    Bytes kess_bft;                      // "KESS.BFT"
    Bytes pavo16_bft;                    // "PAVO16.BFT"
    std::array<Bytes, 2> bb_bitmaps;     // "BB0.BB", "BB1.BB"
    std::array<Bytes, 2> bb_sheets;      // "BB0.CDG", "BB1.CDG"
    Bytes pavo32_bft;                    // "PAVO32.BFT"
    Bytes stage0_bft;                    // "ST00.BFT"
    Bytes stage0_bmt;                    // "ST00.BMT"
    Bytes pavod_bft;                     // "PAVOD.BFT"
    Bytes stage0_bk_cdg;                 // "ST00BK.CDG"
    Bytes stage0_bb;                     // "ST00.BB"
    std::array<Bytes, 2> stage0_dialogs; // "_DM00.TXT", "_DM10.TXT"
    std::array<Bytes, 2> kao_sheets;     // "KAO0.CD2", "KAO1.CD2"
    Bytes stage0_bss_cd2;                // "BSS0.CD2"
    Bytes gameft_bft;                    // the main archive's "GAMEFT.BFT"
    Bytes font;                          // the 2048x2048 font bitmap; empty when none was found
    Bytes txt_bb;                        // "TXT.BB"
    Bytes txt2_bb;                       // "TXT2.BB"
    std::map<std::string, Bytes> stage_bitmaps;  // "ST00.BB1" .. "ST06.BB3", by name
    Bytes stage0_mpn;                    // "ST00.MPN"
    Bytes stage0_mpn2;                   // "ST10.MPN"
    Bytes stage0_map;                    // "ST00.MAP"
    Bytes stage0_std;                    // "ST00.STD"
};

}  // namespace vesk::portable
