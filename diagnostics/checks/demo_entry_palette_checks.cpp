/*
 * Captures the fade from the idle title into the first demo. After 640 idle refreshes and the
 * refresh that prepares the demo, it records the frozen fade palette and the index page once. It
 * then takes 18 snapshots; before each one it checks that the program, generation, seed and index
 * page are unchanged, then writes the tone state and the full ARGB picture. The loop advances only
 * between snapshots, so 17 refreshes follow the preparing one, and the four output streams are
 * checked together at the end.
 */
#include "diagnostics/checks/demo_entry_palette_checks.hpp"

#include "diagnostics/check_harness.hpp"
#include "diagnostics/checks/op_visits.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace vesk::portable {

namespace {

constexpr std::uint32_t kPaletteSnapshots = 18;

// Each pixel becomes four bytes, lowest byte first: 0xFF102030 is written as 30 20 10 FF.
void palette_write_argb(std::ofstream& out, const std::vector<std::uint32_t>& pixels) {
    std::vector<char> bytes(pixels.size() * 4);
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        for (std::size_t b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<char>((pixels[i] >> (8 * b)) & 0xFF);
    }
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

void run_demo_entry_palette_checks(const TitleRun& run, const std::filesystem::path& dir) {
    const char* fresh = "demo palette checks require fresh muted outputs";
    require_view(run.assets.muted, fresh);
    harness::prepare_check_directory(dir, fresh);
    const std::filesystem::path root(dir);
    const std::filesystem::path save = root / "save";
    std::filesystem::create_directories(save);
    std::filesystem::copy_file(op_visits::fixture_path(run.assets, "scores.SCR"), save / "ZEPHRA.SCR",
                               std::filesystem::copy_options::overwrite_existing);
    MainAssets assets = run.assets;
    assets.save_dir = save;
    const TitleInputs& in = run.inputs;
    FrontEnd front(in.op1, in.sft1, in.sft2, in.car, in.slb1, in.sl, &assets);
    front.enable_registration();

    for (int n = 0; n < 640; ++n) front.advance(0, false);
    front.advance(0, true);
    require_view((front.fade.has_value() || (front.game != nullptr && front.application.demo_number != 0)) &&
                     front.application.program == application::Program::op,
                 "demo palette preparation");

    // Baselines taken right after the preparing refresh; every snapshot is compared with them.
    const Bytes indices = front.frame.indices;
    const std::uint32_t seed = front.application.random.state;
    const std::uint32_t generation = front.application.generation;
    std::ofstream palette(root / "palette.bin", std::ios::binary | std::ios::trunc);
    std::ofstream argb(root / "argb.bin", std::ios::binary | std::ios::trunc);
    std::ofstream index_page(root / "indices.bin", std::ios::binary | std::ios::trunc);
    std::ofstream states(root / "states.txt", std::ios::binary | std::ios::trunc);
    palette.write(reinterpret_cast<const char*>(front.fade_palette.data()),
                  static_cast<std::streamsize>(front.fade_palette.size()));
    index_page.write(reinterpret_cast<const char*>(indices.data()), static_cast<std::streamsize>(indices.size()));

    for (std::uint32_t i = 0; i < kPaletteSnapshots; ++i) {
        require_view(front.application.program == application::Program::op &&
                         front.application.generation == generation && front.application.random.state == seed &&
                         front.frame.indices == indices,
                     "demo entry fade changed process or indices");
        // A tone of 100 stands for no fade in progress; started is 1 once the fade step is zero or
        // more.
        const int tone = front.fade ? front.fade->level : 100;
        const int started = front.fade && front.fade->step >= 0 ? 1 : 0;
        states << i << ' ' << tone << ' ' << started << ' ' << seed << ' ' << generation << '\n';
        palette_write_argb(argb, front.frame.pixels);
        // Snapshot i is followed by an advance only while another snapshot remains, so 17 advances
        // occur in all.
        if (i + 1 < kPaletteSnapshots) front.advance(0, true);
    }
    // A full device often shows only when the buffers go out.
    bool good = true;
    // Each stream is flushed before its fail bit is read. Because the flush is its own statement,
    // every stream is flushed even after an earlier one failed.
    for (std::ofstream* out : {&palette, &argb, &index_page, &states}) {
        out->flush();
        good = good && !out->fail();
    }
    require_view(good, "demo palette capture write failed");
    std::cout << "DEMO_ENTRY_PALETTE 18 snapshots, OP retained, no MAIN updates\n";
    std::cout.flush();
}

}  // namespace vesk::portable
