#pragma once
// The MAIN sprite banks: every sheet, picture and font the MAIN picture draws from, parsed once
// from `MainAssets` when the front end is built, plus the bank of the installed stage, which is
// replaced at every stage start. Beside the sheets `MainSprites` keeps the emulated PC-98 resource
// state that the dialogue scripts change: the 256-entry pattern bank into which stage and dialogue
// sprite files are appended, the 32 CDG slots a dialogue can release, the MAIN palette and the two
// retained graphics pages of the bomb.
//
// Sprite numbers, shared with the boss and actor renderers:
//   0..2     nothing
//   3        `sheetd` cel 0 (48x48)
//   4..27    `sheet32` cel n - 4
//   28..127  `sheet16` cel n - 28
//   128..255 pattern bank entry n (a sheet and a cel; an entry without a sheet is empty)
// Bank entries 128..151 hold the stage-1 sheets after construction; `install_stage` and
// `clean_stage` empty 128..255 and start appending at 128 again. Entries 0..127 stay empty.
//
// Who calls what: the front end builds one `MainSprites` for the run and drops it when MAIN ends;
// the stage installation and the refresh step build a `StageSprites` for each later stage and hand
// it to `install_stage`; the dialogue scene appends sheets (`load_dialog_sprites`), cleans the bank
// and releases CDG slots; the MAIN picture only reads, except for the bomb's retained pages and the
// diagnostics' capture, which it updates through a const reference (those members are mutable).
//
// Addresses: sheets are referred to by pointer from the bank entries and CDG sheets read the bytes
// they were built over, so neither record is copied or moved; both live behind a unique_ptr. Every
// sheet the bank points into keeps its address until the next `clean_stage` or `install_stage`.
//
// Failures are std::runtime_error through `require_view` with the messages below, except the sheet
// and file parsers' own (std::invalid_argument). A failed construction leaves nothing behind; a
// failed `load_dialog_sprites` or `install_stage` leaves the banks as they were.
// Window thread (or a check's thread) only.

#include "app/assets.hpp"
#include "bosses/stage4.hpp"
#include "bosses/stage5.hpp"
#include "data/pi_image.hpp"
#include "data/sprite_sheet.hpp"
#include "main/dialog.hpp"
#include "main/hud_titles.hpp"
#include "main/player_bomb.hpp"
#include "main/point_numbers.hpp"
#include "main/stage_background.hpp"
#include "pc98/application_state.hpp"
#include "pc98/registration_render.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace vesk::portable {

// The MAIN palette a stage's MPN tile file carries: its bytes 6..53. "invalid MPN palette header"
// unless the file is at least 54 bytes long and begins with "MPTN".
std::array<std::uint8_t, 48> mpn_palette(const Bytes& mpn);

// A CD2/CDG sheet that keeps its own copy of the file: the sheets a dialogue or a stage change
// loads in place of the installed ones.
class LoadedCdg {
public:
    // The CD2 parser's std::invalid_argument messages for a bad file.
    explicit LoadedCdg(Bytes file) : bytes_(std::move(file)), sheet_(bytes_) {}
    LoadedCdg(const LoadedCdg&) = delete;
    LoadedCdg& operator=(const LoadedCdg&) = delete;

    const CdgSheet& sheet() const { return sheet_; }
    const Bytes& bytes() const { return bytes_; }

private:
    Bytes bytes_;
    CdgSheet sheet_;
};

// One stage's bank, stage resource number n = 1..6 (the digit of its file names: ST01 is the
// game's stage 2, ST06 the Extra stage). Built from a copy of the bundle; its geometry is checked
// against what the stage's boss and background code draw:
//
//   n   BFT cels  BMT (64x64)   backdrop   portraits (128x128, layout 1)  tiles
//   1   18        16            384x112    4                              75
//   2   16         4            384x112    4                              84
//   3   28         8            256x256    3 or 4                         89
//   4   12         -            288x256    4                              84   + star plane ST04.CDG
//   5   16         -            288x256    2                              14
//   6   24         -            384x192    1                              64
//
// BFT cels are 32x32; n = 4..6 carry their palette in the BFT, n = 1..3 in the BMT. Stage n = 5
// has no backdrop of its own: the caller copies that of n = 4 into the bundle first.
//
// Messages, in the order checked: the parsers' (BFT, backdrop, portraits, tiles, background);
// "unsupported stage resource identity"; "Stage5/6 must not append a BMT bank"; the star plane's;
// "Stage6 has null stage render/invalidate callbacks" (a star file for n = 5, 6); the BMT parser's;
// "stage BFT append contract changed"; "stage palette/BMT append contract changed";
// "stage MAP references absent MPN tile"; "stage backdrop/portrait contract changed";
// "Stage2 dialog script missing".
struct StageSprites {
    StageSprites(const StageAssets& bundle, std::uint32_t number);
    StageSprites(const StageSprites&) = delete;
    StageSprites& operator=(const StageSprites&) = delete;

    StageAssets assets;   // the stage's files; `backdrop` and `portrait` read bk_cdg and bss_cd2
    std::uint32_t number = 0;
    sprite::Sheet sheet;  // ST0n.BFT
    std::unique_ptr<sprite::Sheet> bmt;          // n = 1..3
    std::unique_ptr<stage5::StarPlane> stars;    // n = 4
    stage5::Stars star_field{{5120, 640, 3040}};  // y of the three falling stars, subpixels
    std::vector<stage5::StarDraw> star_draws;    // the stars of the current frame (n = 4)
    CdgSheet backdrop;
    CdgSheet portrait;
    stage::TileImages tiles;
    stage::Background background;  // moved into MainSprites by install_stage
    stage4::CarpetState carpet{0, 0, 1};  // n = 3
    // The tiles shown outside the live band while `retained_mode` is 1 (the stage-4 carpet keeps
    // part of the playfield still): [VRAM row / 16][column].
    stage::Ring retained_tiles{};
    std::uint8_t retained_mode = 0;
    std::uint32_t live_band_row = 0;   // first emulated VRAM row that keeps scrolling
    std::uint32_t live_band_rows = 0;  // number of such rows
};

// One pattern bank entry: a cel of a sheet the banks own, or nothing.
struct PatternEntry {
    const sprite::Sheet* sheet = nullptr;
    std::uint32_t cel = 0;

    friend bool operator==(const PatternEntry&, const PatternEntry&) = default;
};

// What the bomb checks of the diagnostics take from one MAIN picture.
struct BombCapture {
    Bytes before;    // the page before the bomb step
    Bytes after;     // the page after it
    Bytes retained;  // the final retained page
    Bytes rgb;       // 768,000 bytes: R, G, B of every pixel of the finished picture
};

struct MainSprites {
    static constexpr std::uint32_t kBankEntries = 256;
    static constexpr std::uint32_t kStageEntries = 128;  // the first entry stages and dialogues fill
    static constexpr std::uint32_t kCdgSlots = 32;
    static constexpr std::uint32_t kBackdropSlot = 16;  // the CDG slot of the boss backdrop

    // Builds every member from the MAIN files, in this order: parses the sheets, number font, CD2
    // sheets, dialogue font and title graphics; parses the stage-1 tiles of both characters and
    // the background ("MAP references absent MPN tile" when either tile file is short of what the
    // map uses); checks ST00.BFT (12 cels) and ST00.BMT (12 cels of 64x32 with a palette), else
    // "Stage 1 BFNT append contract changed"; builds both bomb graphics; takes the MAIN palette
    // from bytes 6..53 of ST00.MPN ("invalid MPN palette header" unless it is longer than 53 bytes
    // and begins "MPTN"); fills bank entries 128..151; checks PAVOD.BFT (one 48x48 cel), the
    // stage-1 backdrop (384x128, one image) and ST00.BB (2,048 bytes), else
    // "Caddel resource geometry changed"; checks the player sheets (32x48, at least 3 cels),
    // PAVO16.BFT (100 of 16x16) and PAVO32.BFT (24 of 32x32), else
    // "MAIN sprite resource geometry changed".
    explicit MainSprites(const MainAssets& assets);
    MainSprites(const MainSprites&) = delete;
    MainSprites& operator=(const MainSprites&) = delete;

    // Takes the stage over: checks its tile file's header ("invalid MPN palette header") and that
    // its sheets fit the bank, then empties entries 128..255 and the dialogue sheets, drops the
    // loaded faces and backdrop, clears every released flag, takes the MAIN palette from the tile
    // file, moves the stage's background into `background`, replaces the previous stage and
    // appends the stage's BFT cels and then its BMT cels from entry 128 on. A null stage fails
    // with "missing stage bank", sheets beyond entry 255 with "stage sprite bank overflow".
    void install_stage(std::unique_ptr<StageSprites> installed);

    // Empties entries 128..255 and the dialogue sheets; the next append goes to entry 128.
    void clean_stage();

    // Appends the named sprite file (ASCII letters upper-cased before the look-up) cel by cel from
    // entry `pattern_count` on and keeps the sheet; a sheet with a palette makes it the MAIN
    // palette. Returns whether it had one. "dialog references absent sprite file" for an unknown
    // name, the BFNT parser's messages, "dialog sprite bank overflow" when fewer entries than cels
    // are left. A refusal changes nothing.
    bool load_dialog_sprites(std::string name);

    // The boss backdrop: the loaded one, else the installed stage's, else the stage-1 backdrop.
    // "released CDG handle used" while CDG slot 16 is released.
    const CdgSheet& boss_backdrop() const;

    // The boss's portrait sheet of a dialogue: the loaded faces, else the installed stage's
    // portraits, else the stage-1 boss portrait.
    const CdgSheet& boss_faces() const;

    // The sheet `loaded_faces` / `loaded_backdrop` becomes (a copy of the file; the previous one is
    // dropped only once the new one has parsed).
    void load_faces(const Bytes& file);
    void load_backdrop(const Bytes& file);

    // The MAIN palette: 16 entries of R, G, B, the 4-bit level in the high nibble.
    const std::array<std::uint8_t, 48>& palette() const { return palette_image.palette; }

    std::array<sprite::Sheet, 2> player_sheets;  // PAVO.BFT, KESS.BFT by application::Playchar
    sprite::Sheet sheet16;                       // PAVO16.BFT, sprite numbers 28..127
    sprite::Sheet stage1_sheet;                  // ST00.BFT
    sprite::Sheet stage1_bmt;                    // ST00.BMT, 64x32 with a palette
    sprite::Sheet sheet32;                       // PAVO32.BFT, sprite numbers 4..27
    sprite::Sheet sheetd;                        // PAVOD.BFT, sprite number 3
    pointnum::Font number_font;                  // from the main program
    Bytes stage1_backdrop_bytes;                 // ST00BK.CDG
    Bytes stage1_bb;                             // ST00.BB, 2,048 bytes of block masks
    CdgSheet stage1_backdrop;                    // 384x128, one image
    std::array<Bytes, 2> stage1_dialogs;         // _DM00.TXT, _DM10.TXT
    std::array<Bytes, 2> stage1_face_files;      // KAO0.CD2, KAO1.CD2
    Bytes stage1_portrait_bytes;                 // BSS0.CD2
    Bytes gaiji_font;                            // GAMEFT.BFT
    std::array<CdgSheet, 2> stage1_faces;        // the player characters' portraits
    CdgSheet stage1_portrait;                    // the boss portrait while no stage is installed
    dialog::Font font;                           // empty when the run supplied no font bitmap
    titles::Graphics titles;                     // TXT.BB, TXT2.BB
    std::map<std::string, Bytes> named_sheets;   // the sprite files a dialogue loads by name
    std::array<PatternEntry, kBankEntries> patterns{};
    // Sheets appended by dialogues, each at a fixed address while the bank points into it.
    std::vector<std::unique_ptr<sprite::Sheet>> dialog_sheets;
    std::uint32_t pattern_count = 0;             // the next free bank entry
    // Per emulated CDG slot: a dialogue released it (the refresh step also marks slot 31 when it
    // begins a gated dialogue of stage 6 or the Extra stage).
    std::array<bool, kCdgSlots> released{};
    Bytes stage_program;                         // ST00.STD, or the first stage's STD
    std::unique_ptr<StageSprites> stage;         // the installed stage (none for stage 1)
    std::unique_ptr<LoadedCdg> loaded_faces;     // a portrait sheet a dialogue loaded
    std::unique_ptr<LoadedCdg> loaded_backdrop;  // a backdrop loaded in place of the stage's
    PiImage palette_image;                       // 0x0, no pixels: its palette is the MAIN palette
    std::array<std::unique_ptr<bomb::Graphics>, 2> bomb_graphics;  // by application::Playchar
    // The bomb's retained pages, kept by the MAIN picture through a const reference.
    mutable std::uint32_t retained_frame = 0;  // game frame of `retained_page`; meaningful when valid
    mutable bool retained_valid = false;
    mutable std::array<Bytes, 2> retained_pages;  // 640x400 index pages by frame parity, VRAM rows
    mutable Bytes retained_page;                  // the copy for the current frame
    // The text plane's decoded cells from the last MAIN repaint (the pause's repaints included).
    mutable registration::OverlayCache text_overlay;
    bool capture_enabled = false;                 // set by the bomb checks only
    mutable BombCapture capture;
    mutable std::array<std::uint8_t, 48> capture_palette{};
    mutable std::uint64_t capture_tag = 0;  // low 32 bits the scroll row, bit 32 the frame parity
    std::array<stage::TileImages, 2> stage1_tiles;  // ST00.MPN, ST10.MPN by application::Playchar
    stage::Background background;                   // the scrolling tile map of the current stage

private:
    // Points entries pattern_count.. at every cel of the sheet; the caller has checked the room.
    void append(const sprite::Sheet& sheet);
    void empty_stage_entries();
};

// --- The resource checks: the dialogue has left the bank as the named fight needs it ---

// What the checks read besides the banks.
struct BankFacts {
    application::Playchar playchar = application::Playchar::tarin;
    std::int32_t main_stage = 0;        // the stage whose resources are installed, 6 the Extra stage
    std::uint8_t resident_stage = 0;    // the resident application state's stage
    std::uint8_t extra_dialogs_finished = 0;  // extra_dialog::Resources::count
    std::array<bool, 2> extra_dialog_done{};  // dialog_done of the two Extra dialogues
    std::span<const std::uint8_t> second_extra_bb;  // ST06B.BB
};

bool stage4_battle_resources_valid(const MainSprites& sprites, const BankFacts& facts);
bool stage5_battle_resources_valid(const MainSprites& sprites, const BankFacts& facts);
bool stage6_battle_resources_valid(const MainSprites& sprites, const BankFacts& facts);
bool vorlane_resources_valid(const MainSprites& sprites, const BankFacts& facts);
bool sorlane_resources_valid(const MainSprites& sprites, const BankFacts& facts);
bool extra_resources_valid(const MainSprites& sprites, const BankFacts& facts);

// The installed stage's falling stars; "Stage5 stars are absent" unless a stage with a star plane
// is installed.
const stage5::Stars& stage5_stars(const MainSprites& sprites);

}  // namespace vesk::portable
