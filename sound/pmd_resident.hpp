#pragma once
// The emulated resident music driver: what stayed in the PC-98's memory while the game's three
// programs ran one after another. One instance is built for a sound profile and shared by every
// sound runtime, so music plays on from OP into MAIN and from MAIN into MAINE.
//
// It owns the chip and the driver's players (`pcm`), answers the driver services of interrupt
// 0x60 (`command`), takes the DOS-style file requests with which a program read a song or the FM
// effect file into the driver's buffers (`consume`), and hands out the chip's 48 kHz stereo output
// on demand (`advance`).
//
// Services (AH, AL): 0 start music, 1 stop, 2 fade with speed AL (signed), 5 measure, 6 select the
// music buffer, 8 fade level, 9 board, 10 song status and loop count, 11 select the effect buffer,
// 12 start FM effect AL. AX above 0x0CFF and AH 3, 4 and 7 are refused.
//
// File requests succeed only in the order the sound control emits them: open, select a buffer,
// read 0x5000, close (a close may follow the open at once). An open of an unknown name succeeds;
// its read fails. A failed read leaves the driver closed with the old song or effects untouched.
//
// Installation: at construction the music is stopped, the SSG register mirror cleared, and the
// board's installation writes (36 on board 0, 70 on board 1, 56 on board 2) go to the chip at
// time zero and into `install_log`. Through the timer model they start timer A with count 0
// (every 18.46 ms) and timer B, first after 73.85 ms and then every 16.15 ms (value 0xC8).
//
// Failures: "unrecovered resident PMD service" (invalid argument); "resident PMD file open",
// "resident PMD buffer read order", "resident PMD file close", "resident PCM block not drained"
// (logic error); "missing PMD resource: " and the name (runtime error); the loaders' own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/main.hpp"
#include "host/stereo_sample.hpp"
#include "sound/pmd_pcm.hpp"
#include "sound/pmd_profile.hpp"
#include "sound/sound_control.hpp"

namespace vesk::portable::sound {

class ResidentPmd {
public:
    explicit ResidentPmd(const PmdProfile& profile);
    ResidentPmd(const ResidentPmd&) = delete;
    ResidentPmd& operator=(const ResidentPmd&) = delete;

    // (board << 16) + 0x48000001.
    Drivers drivers() const { return fm_driver(static_cast<std::uint32_t>(board)); }
    // One driver service; the 16-bit AX answer.
    std::uint16_t command(std::uint16_t ax);
    // Interrupt 0x60 and the file requests; empty for any other request.
    Answer consume(const Request& request, const FileReader& reader);
    // Runs the chip and the driver for `ns` (at most one second); the samples produced.
    std::vector<pmd::StereoSample> advance(std::uint64_t ns);
    // One installation write (time zero only).
    void write(std::uint8_t bank, std::uint8_t reg, std::uint8_t value);
    void install();

    pmd::TimerPlayer& timer_player() { return pcm.player->player; }
    pmd::FmPlayer& fm_player() { return pcm.player->player.fm; }
    pmd::Sequence& sequence() { return pcm.player->player.fm.music.sequence; }
    const pmd::ClockedPlayer& clock() const { return *pcm.player; }

    pmd::Board board;
    std::vector<pmd::StereoSample> block;
    pmd::PcmPlayer pcm;
    std::vector<pmd::FmWrite> install_log;
    std::uint32_t buffer = 0;  // 0 none, 1 music, 2 FM effects
    bool open = false;
    std::string file_name;
    std::optional<Bytes> file;

private:
    void close_file();
};

}  // namespace vesk::portable::sound
