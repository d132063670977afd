// The resident driver: installation, services, file requests and rendering.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "sound/pmd_resident.hpp"
#include "support/efc_assembler.hpp"
#include "support/expect_throw.hpp"
#include "support/pmd_rig.hpp"
#include "support/song_assembler.hpp"

namespace vesk::test {
namespace {

namespace pmd = vesk::portable::pmd;
namespace snd = vesk::portable::sound;
using pmd::Board;
using pmd::FmWrite;
using snd::Kind;
using snd::Request;

// OPN runs at 3,993,600 with no ROM. The OPNA boards run at twice that with an 8192-byte ROM.
snd::PmdProfile profile(Board board) {
    if (board == Board::opn) return {board, 3'993'600, {}};
    return {board, 7'987'200, std::vector<std::uint8_t>(8192, 0x80)};
}

// The reader looks names up in the map and returns nullopt for unknown ones. It captures this
// Files object, so the object must outlive the reader.
struct Files {
    std::map<std::string, Bytes> files;
    snd::FileReader reader() {
        return [this](const std::string& name) -> std::optional<Bytes> {
            const auto it = files.find(name);
            if (it == files.end()) return std::nullopt;
            return it->second;
        };
    }
};

Request int60(std::uint16_t ax) { return {Kind::interrupt, 0x60, ax, {}}; }
Request open(const std::string& name) { return {Kind::open, 0, 0, name}; }
// 0x5000 is the only buffer address a read accepts (0x4000 is refused in the file-order test).
Request read() { return {Kind::read, 0x5000, 0, {}}; }
Request close() { return {Kind::close, 0, 0, {}}; }

std::string short_measure_song() {
    return "part fm1\nmeasure_length 8\nvoice 0\nloop_point\nc4 8\nd4 8\nend\nvoices\n" +
           record_statement(carrier_voice(0)) + "\nbyte 0xFF\n";
}

// Loads a song through the request path as the control emits it.
void load_song(snd::ResidentPmd& r, Files& files, const std::string& name) {
    // Playback is stopped with 0x0100 first. The 0x0600 select follows the open, and a read is
    // refused until a select has come after the open.
    const auto reader = files.reader();
    r.consume(int60(0x0100), reader);
    r.consume(open(name), reader);
    r.consume(int60(0x0600), reader);
    r.consume(read(), reader);
    r.consume(close(), reader);
}

TEST(ResidentPmd, InstallationLogs) {
    const struct {
        Board board;
        std::size_t writes;
        FmWrite first;
    } cases[] = {{Board::opn, 36, {0, 0x07, 0x3F}}, {Board::opna_b2, 70, {0, 0x29, 0x83}}, {Board::opna_86, 56, {0, 0x07, 0x3F}}};
    for (const auto& c : cases) {
        snd::ResidentPmd r(profile(c.board));
        ASSERT_EQ(r.install_log.size(), c.writes);
        EXPECT_EQ(r.install_log.front(), c.first);
        EXPECT_EQ(r.install_log.back(), (FmWrite{0, 0x29, 0x83}));
        // The board's enum value sits in the upper 16 bits on top of a fixed base.
        EXPECT_EQ(r.drivers(), (static_cast<std::uint32_t>(c.board) << 16) + 0x48000001u);
        // Timer A with count 0 and B at 0xC8 after its first 256-count period, both flags enabled.
        const pmd::OpnTimers& t = r.clock().timers;
        EXPECT_EQ(t.reg26, 0xC8);
        EXPECT_EQ(t.reg27, 0x3F);
        EXPECT_EQ(t.irq_mask, 3);
        EXPECT_EQ(t.a_deadline, 1024u * t.prescale);
        EXPECT_EQ(t.b_deadline, 16u * 256 * t.prescale);
        EXPECT_EQ(r.sequence().state.loop_count, 255);
    }
    snd::ResidentPmd r(profile(Board::opn));
    // After the driver has advanced, a write to 0x26 counts as initialization outside epoch zero.
    expect_throw_message<std::logic_error>([&] { (void)r.advance(1000); r.write(0, 0x26, 0); },
                                           "PCM initialization after epoch zero");
}

TEST(ResidentPmd, Services) {
    snd::ResidentPmd opn(profile(Board::opn));
    snd::ResidentPmd opna(profile(Board::opna_86));
    EXPECT_EQ(opn.command(0x0900), 0x4800);
    EXPECT_EQ(opna.command(0x0900), 0x4802);
    EXPECT_EQ(opn.command(0x0A00) & 0xFF, 0xFF);
    EXPECT_EQ(opn.command(0x0800), 0x08FF);
    // The call returns AX unchanged. The low byte is taken as a signed fade speed, so 0xFC below
    // gives -4.
    EXPECT_EQ(opn.command(0x0204), 0x0204);
    EXPECT_EQ(opn.sequence().state.fade_speed, 4);
    opn.command(0x02FC);
    EXPECT_EQ(opn.sequence().state.fade_speed, -4);
    // 0x0601 selects buffer 1, and 0x0B00 selects buffer 2.
    EXPECT_EQ(opn.command(0x0601), 0x0601);
    EXPECT_EQ(opn.buffer, 1u);
    opn.command(0x0B00);
    EXPECT_EQ(opn.buffer, 2u);
    // Each of these service numbers is refused, including 0xFFFF.
    for (const std::uint16_t ax : {0x0300, 0x0400, 0x0700, 0x0D00, 0xFFFF})
        expect_throw_message<std::invalid_argument>([&] { opn.command(ax); }, "unrecovered resident PMD service");

    // A song of 8-tick measures: three measures after 24 timer-B steps; then stop.
    Files files{{{"s.m26", assemble_song(short_measure_song())}, {"fx.efc", one_note_efc()}}};
    load_song(opn, files, "s.m26");
    EXPECT_EQ(opn.command(0x0000), 0x0000);
    EXPECT_EQ(opn.command(0x0A00), 0x0000);  // status 0, loop count 0
    for (int i = 0; i < 30; ++i) (void)opn.advance(16'153'847);
    EXPECT_EQ(opn.command(0x0500), 3);
    // The song has a loop point, so after three measures its loop count has reached at least 1.
    EXPECT_GE(opn.command(0x0A00) & 0xFF, 1);
    opn.command(0x0100);
    EXPECT_EQ(opn.sequence().state.playing, 0);

    const auto reader = files.reader();
    opn.consume(open("fx.efc"), reader);
    opn.consume(int60(0x0B00), reader);
    // The read returns the number of bytes in the effect file.
    EXPECT_EQ(opn.consume(read(), reader), std::optional<std::int32_t>(static_cast<std::int32_t>(one_note_efc().size())));
    opn.consume(close(), reader);
    // 0x0C00 returns AX and starts the effect loaded into buffer 2.
    EXPECT_EQ(opn.consume(int60(0x0C00), reader), std::optional<std::int32_t>(0x0C00));
    EXPECT_EQ(opn.fm_player().effects.playing, 1);
}

TEST(ResidentPmd, FileRequestOrder) {
    snd::ResidentPmd r(profile(Board::opna_b2));
    Files files{{{"a.m86", assemble_song(short_measure_song())}, {"bad.m86", Bytes{1, 2, 3}}}};
    const auto reader = files.reader();

    // Other vectors are not the driver's; beeper requests neither.
    EXPECT_EQ(r.consume({Kind::interrupt, 0x61, 0x0900, {}}, reader), std::nullopt);
    EXPECT_EQ(r.consume({Kind::beep, 3, 0, {}}, reader), std::nullopt);
    EXPECT_EQ(r.consume({Kind::beep_file, 0, 0, "pavo.efs"}, reader), std::nullopt);
    EXPECT_EQ(r.buffer, 0u);

    // Before any open, a read or a close is refused. An open is refused when the reader is empty.
    expect_throw_message<std::logic_error>([&] { r.consume(read(), reader); }, "resident PMD buffer read order");
    expect_throw_message<std::logic_error>([&] { r.consume(close(), reader); }, "resident PMD file close");
    expect_throw_message<std::logic_error>([&] { r.consume(open("a.m86"), {}); }, "resident PMD file open");

    // The select must follow the open, and the read must be 0x5000.
    r.consume(int60(0x0600), reader);
    EXPECT_EQ(r.consume(open("a.m86"), reader), std::optional<std::int32_t>(0));
    expect_throw_message<std::logic_error>([&] { r.consume(open("a.m86"), reader); }, "resident PMD file open");
    expect_throw_message<std::logic_error>([&] { r.consume(read(), reader); }, "resident PMD buffer read order");
    r.consume(int60(0x0600), reader);
    expect_throw_message<std::logic_error>([&] { r.consume({Kind::read, 0x4000, 0, {}}, reader); },
                                           "resident PMD buffer read order");
    // A successful read returns the file's size and leaves the file open until the close.
    EXPECT_EQ(r.consume(read(), reader), std::optional<std::int32_t>(static_cast<std::int32_t>(files.files["a.m86"].size())));
    EXPECT_TRUE(r.open);
    r.consume(close(), reader);
    EXPECT_FALSE(r.open);
    const std::vector<std::uint8_t> song = r.sequence().song();

    // An unknown name opens; its read fails and leaves the driver closed, and a new open works.
    r.consume(open("gone.m86"), reader);
    // An unknown name still opens, holding no file; the failure comes only at the read.
    EXPECT_EQ(r.file, std::nullopt);
    r.consume(int60(0x0600), reader);
    expect_throw_message<std::runtime_error>([&] { r.consume(read(), reader); }, "missing PMD resource: gone.m86");
    EXPECT_FALSE(r.open);
    EXPECT_EQ(r.buffer, 0u);
    EXPECT_TRUE(r.file_name.empty());
    // A song the loader refuses: closed again, the old song kept.
    r.consume(open("bad.m86"), reader);
    r.consume(int60(0x0600), reader);
    expect_throw_message<std::invalid_argument>([&] { r.consume(read(), reader); },
                                                "PMD requires bounded PC-98 M26/M86 data");
    EXPECT_FALSE(r.open);
    EXPECT_EQ(r.file, std::nullopt);
    // The refused song does not replace the song loaded earlier.
    EXPECT_EQ(r.sequence().song(), song);
    // A close right after an open is accepted.
    r.consume(open("a.m86"), reader);
    r.consume(close(), reader);
}

TEST(ResidentPmd, AdvanceHandsOutTheBlockWhole) {
    snd::ResidentPmd r(profile(Board::opn));
    // Two equal advances yield 850 and then 851 outputs, so the remainder of the first call
    // carries into the second. Each call returns the block and leaves it empty.
    EXPECT_EQ(r.advance(17'723'227).size(), 850u);
    EXPECT_EQ(r.advance(17'723'227).size(), 851u);
    EXPECT_TRUE(r.block.empty());
    r.block.push_back({});
    // A block left non-empty is a logic error at the next advance.
    expect_throw_message<std::logic_error>([&] { (void)r.advance(1000); }, "resident PCM block not drained");
}

}  // namespace
}  // namespace vesk::test
