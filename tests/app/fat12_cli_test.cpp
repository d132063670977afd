// A damaged HDI image through the real executable: one failure line, exit status 1, no output.
// Only two cases, one from opening the volume and one from reading the archive: each run reads
// the whole 21 MB image.

#include "support/fat12_builder.hpp"
#include "support/par_writer.hpp"
#include "support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vt = vesk::test;
using vt::Fat12Builder;

#ifdef VESK_EXE
TEST(Fat12Cli, ReportsVolumeFaultsOfTheImage) {
    struct Case {
        const char* what;
        std::function<void(Fat12Builder&, std::uint16_t)> damage;  // given the OP archive's first cluster
        const char* message;
    };
    const Case cases[] = {
        {"FAT copies differ", [](Fat12Builder& b, std::uint16_t first) { b.set_fat_copy(1, first, 0xFF8); },
         "FAT mirrors disagree"},
        {"archive chain loops", [](Fat12Builder& b, std::uint16_t first) { b.set_fat(first, first); },
         "invalid FAT chain"},
    };
    const vt::Bytes op = vt::small_op_archive();
    vt::TempDir dir;
    const std::string hdi = (dir / "game.hdi").string();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fat12Builder builder;
        const std::uint16_t directory = builder.allocate(1)[0];
        builder.write_entry(builder.root_entry_offset(0), {"ZEPHR", 0x10, directory, 0});
        const std::uint16_t first = builder.store(op);
        builder.write_entry(builder.directory_entry_offset(directory, 0),
                            {"ZEPHRAEDDAT", 0x20, first, static_cast<std::uint32_t>(op.size())});
        c.damage(builder, first);
        vt::write_bytes(hdi, builder.image());
        const auto result = vt::run_command("'" + std::string(VESK_EXE) + "' --hdi '" + hdi + "' --member TINY.PI");
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, std::string("vesk-rodu64: ") + c.message + "\n");
    }
}
#endif
