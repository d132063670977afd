/*
 * Carries out the steps the Music Room and ranking checks share: finding fixture inputs, vetting
 * case names, reading the case index and key scripts, turning key words into host words, writing
 * bytes as hex, and opening each case's own front end. CaseIndex yields one case per next call and
 * counts them, so finish can refuse an index that gave no case or stopped before its end.
 * open_case gives a case its own save folder, heap-held assets and a front end already set to the
 * case's rank.
 */
#include "diagnostics/checks/op_visits.hpp"

#include "frontend/view_menu_input.hpp"

#include <iterator>

namespace vesk::portable::op_visits {

std::filesystem::path fixture_path(const MainAssets& assets, const std::string& name) {
    // Without a save directory the bare name resolves against the working directory.
    if (assets.save_dir.empty()) return std::filesystem::path(name);
    return assets.save_dir / name;
}

bool plain_case_name(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find('/') != std::string_view::npos || name.find('\\') != std::string_view::npos) return false;
    // Any "..", even inside "a..b", is refused, not only a whole ".." component.
    if (name.find("..") != std::string_view::npos) return false;
    // A drive ("C:", "C:name") is a root part on Windows whatever the host is.
    const auto letter = static_cast<unsigned char>(name[0]);
    // `| 0x20` folds ASCII upper case to lower, so "C:" and "c:name" are both refused even on
    // hosts whose path type sees no root name there.
    if (name.size() >= 2 && name[1] == ':' && ((letter | 0x20) >= 'a' && (letter | 0x20) <= 'z')) return false;
    const std::filesystem::path path{std::string(name)};
    // The last test catches any other root form the host's own path rules recognise.
    return !path.has_root_name() && !path.has_root_directory();
}

CaseIndex::CaseIndex(const std::filesystem::path& path, const Messages& messages)
    : messages_(messages) {
    require_view(harness::open_plan(in_, path), messages_.index_missing);
}

std::optional<Case> CaseIndex::next() {
    Case c;
    // Either extraction failing ends the index, including a rank that is not a number; finish then
    // decides whether that was the end of the file.
    if (!(in_ >> c.name >> c.rank)) return std::nullopt;
    require_view(c.rank <= 3 && plain_case_name(c.name), messages_.name_rank);
    ++read_;
    return c;
}

void CaseIndex::finish() const { require_view(read_ > 0 && in_.eof(), messages_.malformed); }

Bytes read_key_script(const std::filesystem::path& path, const Messages& messages) {
    Bytes script = harness::read_check_input(path, kKeyScriptMost, messages.input_missing);
    require_view(script.size() % 2 == 0, messages.keys_shape);
    return script;
}

std::uint16_t key_word(const Bytes& script, std::uint32_t tick) {
    const std::uint64_t offset = std::uint64_t{tick} * 2;
    // The offset is 64-bit so tick * 2 cannot wrap. With a 4-byte script, tick 1 reads bytes 2 and
    // 3, and tick 2 gives offset 4, 4 + 2 > 4, so 0.
    if (offset + 2 > script.size()) return 0;
    return static_cast<std::uint16_t>(script[offset] | (script[offset + 1] << 8));
}

std::uint16_t host_word(std::uint16_t key, bool with_bomb) {
    // 0x002F keeps bits 0 to 3 and bit 5 but not the bomb bit 0x0010. Key 0x1011 without bomb
    // becomes 0x0001 | kHostEsc.
    std::uint16_t host = key & 0x002F;
    if (with_bomb && (key & 0x0010) != 0) host |= harness::kHostBomb;
    if ((key & 0x1000) != 0) host |= harness::kHostEsc;
    if ((key & 0x2000) != 0) host |= harness::kHostDialog;
    return host;
}

std::string hex_text(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return "-";
    static constexpr char digits[] = "0123456789abcdef";
    // For {0x0A, 0xF3} this fills "0af3".
    std::string text(2 * size, '0');
    for (std::size_t i = 0; i < size; ++i) {
        text[2 * i] = digits[data[i] >> 4];
        text[2 * i + 1] = digits[data[i] & 0x0F];
    }
    return text;
}

void move_cursor(FrontEnd& front, std::uint8_t entry, menu::Input key) {
    // Stops as soon as the cursor is on `entry`; after sixteen keys it stops wherever the cursor
    // is.
    for (int n = 0; n < 16 && front.menu.cursor != entry; ++n) front.input(key);
}

CaseFront open_case(const TitleRun& run, const std::filesystem::path& check_dir, const Case& c) {
    CaseFront result;
    result.dir = check_dir / c.name;
    result.save = result.dir / "save";
    std::filesystem::create_directories(result.save);
    // Overwriting replaces a score file left in an existing case folder, so every case starts from
    // the same scores.
    std::filesystem::copy_file(fixture_path(run.assets, "scores.SCR"), result.save / "ZEPHRA.SCR",
                               std::filesystem::copy_options::overwrite_existing);
    // The assets are on the heap so their address, which the front end keeps, stays valid when the
    // CaseFront is moved out on return.
    result.assets = std::make_unique<MainAssets>(run.assets);
    result.assets->save_dir = result.save;
    const TitleInputs& in = run.inputs;
    result.front = std::make_unique<FrontEnd>(in.op1, in.sft1, in.sft2, in.car, in.slb1, in.sl, result.assets.get());
    FrontEnd& front = *result.front;
    front.enable_registration();
    move_cursor(front, menu::item_options, menu::Input::down);
    front.input(menu::Input::confirm);
    // At most eight Right presses, stopping once the option rank equals the case rank.
    for (int n = 0; n < 8 && front.menu.options.rank != c.rank; ++n) front.input(menu::Input::right);
    front.input(menu::Input::cancel);
    return result;
}

}  // namespace vesk::portable::op_visits
