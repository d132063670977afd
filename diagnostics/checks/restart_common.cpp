/*
 * Helpers for the restart checks: reading the phase from the --save-dir folder, whole-file reads
 * and writes through the check harness with caller messages, per-case folder setup, and front end
 * construction with the configuration and registration stores enabled.
 */
#include "diagnostics/checks/restart_common.hpp"

#include "diagnostics/check_harness.hpp"
#include "frontend/view_bmp.hpp"
#include "host/input_file.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

namespace vesk::portable::restart_checks {

unsigned read_phase(const MainAssets& assets, const char* message) {
    // An empty save_dir is refused before any path is formed, so a run without --save-dir reads
    // nothing.
    require_view(!assets.save_dir.empty(), message);
    std::istringstream in;
    unsigned long long value = 0;
    // Any failure to open the file, parse a number or pass the range test raises the same message:
    // a file holding "2" is refused just like a missing one.
    require_view(harness::open_plan(in, assets.save_dir / "phase.txt") &&
                     static_cast<bool>(in >> value) && value <= 1,
                 message);
    return static_cast<unsigned>(value);
}

Bytes read_whole(const std::filesystem::path& path, const char* message) {
    return harness::read_check_input(path, input_file::kWhole, message);
}

void write_whole(const std::filesystem::path& path, const Bytes& bytes, const char* message) {
    harness::write_check_file(path, bytes, message, message);
}

void write_text(const std::filesystem::path& path, const std::string& text, const char* message) {
    // The string's bytes are written as they are, with no terminator added.
    write_whole(path, Bytes(text.begin(), text.end()), message);
}

void copy_whole(const std::filesystem::path& from, const std::filesystem::path& to, const char* read_message,
                const char* write_message) {
    harness::copy_check_input(from, to, input_file::kWhole, read_message, write_message);
}

bool pending_commit_left(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // rfind with position 0 acts as a starts-with test; the first matching entry ends the
        // scan.
        if (entry.path().filename().string().rfind(".config-pending-", 0) == 0) return true;
    }
    return false;
}

CaseFolders make_case_folders(const std::filesystem::path& dir, const std::filesystem::path& save,
                              const std::string& name, unsigned phase) {
    CaseFolders folders{dir / name, save / name};
    std::filesystem::create_directories(folders.check);
    std::filesystem::create_directories(folders.save);
    if (phase == 0) {
        // copy_file with default options throws if the target exists, so phase 0 needs a case save
        // folder without ZEPHRA.SCR or PAVO.CFG and a scores.SCR in SAVE.
        std::filesystem::copy_file(save / "scores.SCR", folders.save / "ZEPHRA.SCR");
        const std::filesystem::path config = save / (name + ".cfg");
        if (std::filesystem::exists(config)) std::filesystem::copy_file(config, folders.save / "PAVO.CFG");
    }
    return folders;
}

std::unique_ptr<FrontEnd> build_front_end(const TitleRun& run, const MainAssets& assets) {
    const TitleInputs& in = run.inputs;
    return std::make_unique<FrontEnd>(in.op1, in.sft1, in.sft2, in.car, in.slb1, in.sl, &assets);
}

std::unique_ptr<FrontEnd> open_front_end(const TitleRun& run, const MainAssets& assets) {
    auto front = build_front_end(run, assets);
    // Configuration is enabled before registration, the same order used by the resident sound
    // checks.
    front->enable_configuration();
    front->enable_registration();
    return front;
}

bool in_main(const FrontEnd& front) { return front.screen == 2 && front.game != nullptr; }

void write_view(FrontEnd& front, const std::filesystem::path& path) {
    front.repaint();
    write_bmp(path, front.frame);
}

std::string hex_payload(const Bytes& payload) {
    if (payload.empty()) return "-";
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(payload.size() * 2);
    for (const std::uint8_t byte : payload) {
        // High nibble first: the bytes 0x0A, 0xFF become "0aff".
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 15]);
    }
    return text;
}

}  // namespace vesk::portable::restart_checks
