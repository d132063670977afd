/*
 * Turns a text song description into a binary song image in three ordered passes. parse splits the
 * source into statements grouped in part, pattern and voices sections. It records labels as
 * offsets within a section and adds up each statement's byte size without resolving any operands.
 * layout then fixes the file order and base position of each section, the shared end byte and the
 * pattern table. encode writes the header, the table and every statement, resolving labels to file
 * positions. Mnemonics come from a fixed table giving each command's code, its operand letters and
 * an optional threshold that adds an extended operand.
 */
#include "support/song_assembler.hpp"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/source_text.hpp"

namespace vesk::test {

namespace {

// Operand letters: 'b' is a byte 0..255, 's' a byte taking -128..255, 'w' a word holding a label's
// position minus one, 'l' a word holding a label's raw position, and 'n' a byte or a note name.
// The fourth field is the threshold for the extended form. For example, in "mask 0xFE 8", 0xFE >=
// 0xF7 adds a second operand. In "tempo 0xFF 120", 0xFF >= 0xFB adds one too.
constexpr SongCommand kCommands[] = {
    {"random_gate", 0xB1, "b", 0},
    {"transpose2", 0xB2, "s", 0},
    {"min_length", 0xB3, "b", 0},
    {"cmd_b4", 0xB4, "bbbbbbbbbb", 0},  // 16 operands in SSG parts
    {"key_delay", 0xB5, "bb", 0},
    {"feedback", 0xB6, "b", 0},
    {"lfo_change_times", 0xB7, "b", 0},
    {"level_change", 0xB8, "bs", 0},
    {"lfo_b_delay", 0xB9, "b", 0},
    {"lfo_b_slots", 0xBA, "b", 0},
    {"lfo_b_timer_a", 0xBB, "b", 0},
    {"lfo_b_shape", 0xBC, "b", 0},
    {"lfo_b_depth_change", 0xBD, "bs", 0},
    {"lfo_b_switch", 0xBE, "b", 0},
    {"lfo_b", 0xBF, "bbsb", 0},  // delay, speed, depth, time
    {"mask", 0xC0, "b", 0xF7},
    {"legato", 0xC1, "", 0},
    {"lfo_a_delay", 0xC2, "b", 0},
    {"pan_ex", 0xC3, "sb", 0},
    {"gate_ratio", 0xC4, "b", 0},
    {"lfo_a_slots", 0xC5, "b", 0},
    {"fm3_parts", 0xC6, "www", 0},
    {"slot_detune_add", 0xC7, "bw", 0},
    {"slot_detune", 0xC8, "bw", 0},
    {"envelope_timer_a", 0xC9, "b", 0},
    {"lfo_a_timer_a", 0xCA, "b", 0},
    {"lfo_a_shape", 0xCB, "b", 0},
    {"proportional_detune", 0xCC, "b", 0},
    {"ssg_envelope", 0xCD, "bbbbb", 0},  // AR, DR, SR, SL/RR, AL
    {"cmd_ce", 0xCE, "bbbbbb", 0},
    {"slots", 0xCF, "b", 0},
    {"noise_add", 0xD0, "s", 0},
    {"cmd_d1", 0xD1, "b", 0},
    {"fade", 0xD2, "s", 0},
    {"fm_effect", 0xD3, "b", 0},
    {"ssg_effect", 0xD4, "b", 0},
    {"detune_add", 0xD5, "w", 0},
    {"lfo_a_depth_change", 0xD6, "bs", 0},
    {"cmd_d7", 0xD7, "b", 0},
    {"cmd_d8", 0xD8, "b", 0},
    {"cmd_d9", 0xD9, "b", 0},
    {"portamento", 0xDA, "nnb", 0},  // start note, end note, length
    {"status_add", 0xDB, "b", 0},
    {"status", 0xDC, "b", 0},
    {"volume_once_sub", 0xDD, "b", 0},
    {"volume_once_add", 0xDE, "b", 0},
    {"measure_length", 0xDF, "b", 0},
    {"hardware_lfo", 0xE0, "b", 0},
    {"pan_lfo", 0xE1, "b", 0},
    {"volume_sub", 0xE2, "b", 0},
    {"volume_add", 0xE3, "b", 0},
    {"hardware_lfo_delay", 0xE4, "b", 0},
    {"rhythm_level_add", 0xE5, "bs", 0},
    {"rhythm_total_add", 0xE6, "s", 0},
    {"transpose_add", 0xE7, "s", 0},
    {"rhythm_total", 0xE8, "b", 0},
    {"rhythm_pan", 0xE9, "b", 0},
    {"rhythm_level", 0xEA, "b", 0},
    {"rhythm_key", 0xEB, "b", 0},
    {"pan", 0xEC, "b", 0},
    {"mix", 0xED, "b", 0},
    {"noise", 0xEE, "b", 0},
    {"write_register", 0xEF, "bb", 0},
    {"envelope", 0xF0, "bsbb", 0},  // AL, DD, SR, RR
    {"lfo_a_switch", 0xF1, "b", 0},
    {"lfo_a", 0xF2, "bbsb", 0},
    {"volume_dec", 0xF3, "", 0},
    {"volume_inc", 0xF4, "", 0},
    {"transpose", 0xF5, "s", 0},
    {"loop_point", 0xF6, "", 0},
    {"loop_exit", 0xF7, "l", 0},
    {"loop_end", 0xF8, "bbl", 0},  // count, counter, loop start
    {"loop_start", 0xF9, "l", 0},
    {"detune", 0xFA, "w", 0},
    {"tie", 0xFB, "", 0},
    {"tempo", 0xFC, "b", 0xFB},  // timer B; 0xFF tempo, 0xFE timer-B step, 0xFB..0xFD tempo step
    {"volume", 0xFD, "b", 0},
    {"gate", 0xFE, "b", 0},
    {"voice", 0xFF, "b", 0},
};

// A part's index in this list is its header entry number. A part whose name is not listed, such as
// an FM3 extra part, gets entry -1: it has no header slot but is still placed and encoded.
constexpr std::string_view kHeaderParts[] = {"fm1",  "fm2",  "fm3",  "fm4",   "fm5",   "fm6",
                                             "ssg1", "ssg2", "ssg3", "adpcm", "rhythm"};
// Ends parts, and also serves as the single shared end byte that every absent header entry points
// at.
constexpr std::uint8_t kEnd = 0x80;
// Ends patterns instead of kEnd. Because 0xFF is also the voice command's code, voice is refused
// inside patterns.
constexpr std::uint8_t kPatternEnd = 0xFF;
constexpr std::uint8_t kRest = 0x0F;
// A voices record takes exactly this many operands and produces this many bytes.
constexpr std::size_t kVoiceRecord = 26;

// Every assembly error surfaces as std::invalid_argument carrying this prefix.
[[noreturn]] void bad(const std::string& message) { throw std::invalid_argument("song assembler: " + message); }

enum class SectionType { part, pattern, voices };

struct Statement {
    std::vector<std::string_view> words;
    std::size_t offset = 0;  // in its section
};

struct Section {
    SectionType type = SectionType::part;
    std::string name;
    int entry = -1;   // header part 0..10, or -1
    long number = 0;  // pattern number
    std::vector<Statement> statements;
    std::size_t size = 0;
    std::size_t base = 0;  // file position, after layout
};

struct Label {
    std::size_t section;
    std::size_t offset;
};

// 0xB4 lists 10 operand letters but takes 16 operands in the SSG parts, header entries 6..8.
std::size_t operand_count(const SongCommand& command, const Section& section) {
    if (command.code == 0xB4 && section.entry >= 6 && section.entry <= 8) return 16;
    return command.operands.size();
}

// Operand letter i of a command in a section: 0xB4's extra SSG operands and the second operand of
// the extended forms are bytes.
char operand_kind(const SongCommand& command, std::size_t i) {
    // Indexes past the letter string come from 0xB4's SSG extras, which are 'b', or from an
    // extended form's extra operand, which is 's' and so takes -128..255.
    if (i < command.operands.size()) return command.operands[i];
    return command.extended_from != 0 ? 's' : 'b';
}

class Assembler {
public:
    // The order is required. layout needs every section's size from parse, and label positions
    // exist only once layout has set the bases. The returned labels hold raw file positions, not
    // positions minus one.
    AssembledSong run(std::string_view source) {
        parse(source);
        layout();
        AssembledSong song{encode(), {}};
        for (const auto& [name, label] : labels_) song.labels.emplace(name, label_position(name));
        return song;
    }

private:
    // Labels on a line are taken before its words. A label gets the section's current size as its
    // offset, so it addresses the first byte of the next statement. Sizing each statement here
    // rejects unknown mnemonics and wrong operand counts before anything is laid out.
    void parse(std::string_view source) {
        for (const std::string_view line : source_statements(source)) {
            auto words = split_words(line);
            const std::vector<std::string> names = take_labels(words);
            if (!words.empty() && open_section(words)) {
                if (!names.empty()) bad("label before a section: " + names.front());
                continue;
            }
            if (sections_.empty()) {
                if (!names.empty() || !words.empty()) bad("statement outside a section");
                continue;
            }
            Section& section = sections_.back();
            for (const std::string& name : names) {
                // The label table also holds the part names, so a label that repeats a part name
                // fails here as a duplicate.
                if (name.empty() || !labels_.emplace(name, Label{sections_.size() - 1, section.size}).second)
                    bad("duplicate or empty label " + name);
            }
            if (words.empty()) continue;
            section.statements.push_back({words, section.size});
            section.size += statement_size(section, words);
        }
    }

    // Returns false for a word that is not a section keyword, so the line is then treated as a
    // statement. The entries count defaults to 13 and may only be set before the first section.
    bool open_section(const std::vector<std::string_view>& words) {
        const std::string_view keyword = words[0];
        if (keyword == "entries") {
            if (!sections_.empty()) bad("entries after the first section");
            const auto n = words.size() == 2 ? parse_number(words[1]) : std::nullopt;
            if (!n || (*n != 12 && *n != 13)) bad("entries must be 12 or 13");
            entries_ = static_cast<std::size_t>(*n);
            return true;
        }
        Section section;
        if (keyword == "part") {
            if (words.size() != 2) bad("part needs one name");
            section.name = words[1];
            for (std::size_t i = 0; i < std::size(kHeaderParts); ++i) {
                // The names in kHeaderParts are distinct, so at most one of them matches.
                if (kHeaderParts[i] == words[1]) section.entry = static_cast<int>(i);
            }
        } else if (keyword == "pattern") {
            const auto n = words.size() == 2 ? parse_number(words[1]) : std::nullopt;
            if (!n || *n < 0 || *n > 127) bad("pattern needs a number 0..127");
            section.type = SectionType::pattern;
            section.number = *n;
            // Naming patterns "pattern N" lets the duplicate check below catch a pattern number
            // used twice.
            section.name = "pattern " + std::to_string(*n);
        } else if (keyword == "voices") {
            if (words.size() != 1) bad("voices takes no operand");
            section.type = SectionType::voices;
            section.name = "voices";
        } else {
            return false;
        }
        for (const Section& other : sections_) {
            if (other.name == section.name) bad("duplicate section " + section.name);
        }
        // Only part names become labels, at offset 0. This is how "fm3_parts extra 0 0" resolves
        // the part named extra.
        if (section.type == SectionType::part && !labels_.emplace(section.name, Label{sections_.size(), 0}).second)
            bad("duplicate or empty label " + section.name);
        sections_.push_back(std::move(section));
        return true;
    }

    // Computes a statement's byte count before any operand is resolved; a label operand has the
    // same size wherever it ends up. Sizes: end takes 1 byte; rest takes 2 (0x0F and the length);
    // hit takes 3; play takes 1 and only in the rhythm part (entry 10); a note takes 2 in either
    // the "note N len" or "c4 len" form. A command takes one opcode byte plus 2 per 'w' or 'l'
    // operand and 1 per other operand. For example, "loop_end 2 0 top" is 1 + 1 + 1 + 2 = 5 bytes.
    static std::size_t statement_size(const Section& section, const std::vector<std::string_view>& words) {
        const std::string_view m = words[0];
        const std::size_t operands = words.size() - 1;
        const auto expect = [&](std::size_t n) {
            if (operands != n) bad("wrong operand count for " + std::string(m));
        };
        if (m == "byte") return operands;
        if (m == "word") return 2 * operands;
        const bool part = section.type == SectionType::part;
        const bool pattern = section.type == SectionType::pattern;
        if (section.type == SectionType::voices) {
            if (m != "record") bad(std::string(m) + " is not allowed in voices");
            expect(kVoiceRecord);
            return kVoiceRecord;
        }
        if (m == "record") bad("record is only for voices");
        if (m == "end") {
            expect(0);
            return 1;
        }
        if (m == "rest") {
            expect(1);
            return 2;
        }
        if (m == "hit") {
            if (!pattern) bad("hit is only for patterns");
            expect(2);
            return 3;
        }
        if (m == "play") {
            if (section.entry != 10) bad("play is only for the rhythm part");
            expect(1);
            return 1;
        }
        if (m == "note" || parse_note(m)) {
            if (!part) bad(std::string(m) + " is not allowed in a pattern");
            expect(m == "note" ? 2 : 1);
            return 2;
        }
        const SongCommand* command = find_song_command(m);
        if (command == nullptr) bad("unknown mnemonic " + std::string(m));
        // Patterns accept only the codes 0xC0..0xFE.
        if (pattern && (command->code < 0xC0 || command->code == kPatternEnd))
            bad(std::string(m) + " is not a pattern command");
        std::size_t count = operand_count(*command, section);
        if (command->extended_from != 0 && operands >= 1) {
            const auto first = parse_number(words[1]);
            // The extended form is chosen only when the first operand is a literal number. A note
            // name or a label there never adds the extra operand.
            if (first && *first >= command->extended_from) ++count;
        }
        expect(count);
        std::size_t size = 1;
        for (std::size_t i = 0; i < count; ++i) {
            const char kind = operand_kind(*command, i);
            size += kind == 'w' || kind == 'l' ? 2 : 1;
        }
        return size;
    }

    // Fixes the order of the pieces and their positions. The first header entry tells the
    // driver how many entries there are, so FM part 1 (or, without it, the shared 0x80) must
    // follow the header directly.
    void layout() {
        const Section* voices = nullptr;
        std::map<long, std::size_t> patterns;
        bool need_end = false;
        std::vector<bool> header(std::size(kHeaderParts), false);
        for (std::size_t i = 0; i < sections_.size(); ++i) {
            const Section& s = sections_[i];
            if (s.type == SectionType::pattern) patterns[s.number] = i;
            if (s.type == SectionType::voices) voices = &s;
            // A header part with no bytes counts as absent, and its entry then points at the
            // shared end byte.
            if (s.entry >= 0 && s.size != 0) header[static_cast<std::size_t>(s.entry)] = true;
        }
        // A 12-entry header has no slot for the voices pointer.
        if (voices != nullptr && entries_ == 12) bad("voices need 13 entries");
        const long highest = patterns.empty() ? -1 : patterns.rbegin()->first;
        // The table is indexed by pattern number, so the numbers must run 0..highest with no gap.
        for (long n = 0; n <= highest; ++n) {
            if (patterns.count(n) == 0) bad("pattern " + std::to_string(n) + " missing");
        }
        for (const bool present : header) need_end = need_end || !present;
        // The shared end byte is needed when any header part is absent, when there are no patterns
        // (the table entry then points at it), or when 13 entries have no non-empty voices to
        // point at.
        if (patterns.empty() || (entries_ == 13 && (voices == nullptr || voices->size == 0))) need_end = true;

        // The header is a zero byte followed by one word per entry. With 13 entries, the first
        // section starts at 1 + 26 = 27.
        std::size_t position = 1 + 2 * entries_;
        const auto place = [&](std::size_t i) {
            sections_[i].base = position;
            position += sections_[i].size;
            order_.push_back(static_cast<long>(i));
        };
        const auto place_end = [&] {
            shared_end_ = position++;
            order_.push_back(kSharedEnd);
        };
        long first = -1;
        for (std::size_t i = 0; i < sections_.size(); ++i) {
            if (sections_[i].entry == 0 && sections_[i].size != 0) first = static_cast<long>(i);
        }
        if (first >= 0) {
            place(static_cast<std::size_t>(first));
        } else {
            place_end();
        }
        for (std::size_t i = 0; i < sections_.size(); ++i) {
            if (sections_[i].type == SectionType::part && static_cast<long>(i) != first) place(i);
        }
        // Without FM part 1 the shared end was already placed first, so it is never placed twice.
        if (need_end && first >= 0) place_end();
        // With no patterns, the table takes no bytes and its entry reuses the shared end byte.
        table_ = patterns.empty() ? shared_end_ : position;
        order_.push_back(kTable);
        position += 2 * patterns.size();
        // The map iterates in pattern-number order, which is the same order encode writes the
        // table words in, so word n points at pattern n.
        for (const auto& [n, i] : patterns) place(i);
        for (std::size_t i = 0; i < sections_.size(); ++i) {
            if (sections_[i].type == SectionType::voices) place(i);
        }
        voices_ = voices != nullptr && voices->size != 0 ? voices->base : shared_end_;
        size_ = position;
        // Header entries and 'w' and 'l' operands are 16-bit words, so the whole image must fit in
        // 65536 bytes.
        if (size_ > 0x10000) bad("song longer than 65536 bytes");
    }

    // Meaningful only after layout, because before it every base is still 0.
    std::size_t label_position(std::string_view name) const {
        const auto it = labels_.find(name);
        if (it == labels_.end()) bad("unknown label " + std::string(name));
        return sections_[it->second.section].base + it->second.offset;
    }

    // A number, a note name ('n') or a label.
    long value_of(std::string_view word, char kind) const {
        if (const auto n = parse_number(word)) return *n;
        if (kind == 'n') {
            if (const auto note = parse_note(word)) return *note;
        }
        if (kind == 'w') return static_cast<long>(label_position(word)) - 1;
        if (kind == 'l') return static_cast<long>(label_position(word));
        if (labels_.find(word) != labels_.end()) bad("label " + std::string(word) + " where a byte belongs");
        // bad never returns, so no value follows it.
        bad("bad operand " + std::string(word));
    }

    // A word takes -32768..65535 and is written low byte first in two's complement, so -300
    // becomes 0xD4 0xFE. An 's' byte takes -128..255, so -1 becomes 0xFF; other bytes take 0..255.
    void put_operand(Bytes& out, long v, char kind, std::string_view name) const {
        const auto range = [&](long low, long high) {
            if (v < low || v > high) bad("operand out of range for " + std::string(name));
        };
        if (kind == 'w' || kind == 'l') {
            range(-32768, 65535);
            out.push_back(static_cast<std::uint8_t>(v & 0xFF));
            out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
            return;
        }
        range(kind == 's' ? -128 : 0, 255);
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }

    static void put_word(Bytes& out, std::size_t value) {
        out.push_back(static_cast<std::uint8_t>(value & 0xFF));
        out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
    }

    // Must emit exactly the byte count that statement_size gave, or every later base and label
    // position would be wrong. Operand counts were already checked during parsing, so indexing
    // w[1] and w[2] cannot run past the words.
    void encode_statement(Bytes& out, const Section& section, const Statement& st) const {
        const std::vector<std::string_view>& w = st.words;
        const std::string_view m = w[0];
        if (m == "byte" || m == "record") {
            // byte and record operands use kind 'b', so a label among them is rejected instead of
            // being encoded.
            for (std::size_t i = 1; i < w.size(); ++i) put_operand(out, value_of(w[i], 'b'), 'b', m);
            return;
        }
        if (m == "word") {
            for (std::size_t i = 1; i < w.size(); ++i) put_operand(out, value_of(w[i], 'w'), 'w', m);
            return;
        }
        if (m == "end") {
            out.push_back(section.type == SectionType::pattern ? kPatternEnd : kEnd);
            return;
        }
        if (m == "rest") {
            out.push_back(kRest);
            put_operand(out, value_of(w[1], 'b'), 'b', m);
            return;
        }
        if (m == "play") {
            const long n = value_of(w[1], 'b');
            if (n < 0 || n >= 0x80) bad("pattern number out of range for play");
            out.push_back(static_cast<std::uint8_t>(n));
            return;
        }
        if (m == "hit") {
            const long set = value_of(w[1], 'b');
            if (set < 0 || set > 0x3FFF) bad("sound set out of range for hit");
            // The sound set's top six bits are ORed with 0x80 ahead of the low byte, so 0x0101
            // becomes 0x81 0x01.
            out.push_back(static_cast<std::uint8_t>(0x80 | set >> 8));
            out.push_back(static_cast<std::uint8_t>(set & 0xFF));
            put_operand(out, value_of(w[2], 'b'), 'b', m);
            return;
        }
        if (m == "note" || parse_note(m)) {
            const long note = m == "note" ? value_of(w[1], 'b') : *parse_note(m);
            if (note < 0 || note >= 0x80) bad("note byte out of range");
            out.push_back(static_cast<std::uint8_t>(note));
            // w.back() is the length operand in both note forms.
            put_operand(out, value_of(w.back(), 'b'), 'b', m);
            return;
        }
        // The lookup cannot fail here, because statement_size already rejected unknown mnemonics.
        const SongCommand& command = *find_song_command(m);
        out.push_back(command.code);
        for (std::size_t i = 1; i < w.size(); ++i) {
            const char kind = operand_kind(command, i - 1);
            put_operand(out, value_of(w[i], kind), kind, m);
        }
    }

    // Writes the zero byte and then each entry as position minus one. Entries without a part
    // default to the shared end; entry 11 is the pattern table and entry 12 the voices. The rest
    // follows order_: the shared 0x80, the table words (pattern base minus one) or a section's
    // statements. For example, FM part 1 at position 27 gives the entry word 26.
    Bytes encode() const {
        Bytes out;
        out.reserve(size_);
        out.push_back(0);
        std::vector<std::size_t> entries(entries_, shared_end_);
        for (const Section& s : sections_) {
            if (s.entry >= 0 && s.size != 0) entries[static_cast<std::size_t>(s.entry)] = s.base;
        }
        entries[11] = table_;
        if (entries_ == 13) entries[12] = voices_;
        for (const std::size_t position : entries) put_word(out, position - 1);
        for (const long item : order_) {
            if (item == kSharedEnd) {
                out.push_back(kEnd);
            } else if (item == kTable) {
                std::map<long, const Section*> patterns;
                for (const Section& s : sections_) {
                    if (s.type == SectionType::pattern) patterns[s.number] = &s;
                }
                for (const auto& [n, s] : patterns) put_word(out, s->base - 1);
            } else {
                const Section& s = sections_[static_cast<std::size_t>(item)];
                for (const Statement& st : s.statements) encode_statement(out, s, st);
            }
        }
        return out;
    }

    // Negative markers cannot collide with section indexes inside order_.
    static constexpr long kSharedEnd = -1;
    static constexpr long kTable = -2;

    std::size_t entries_ = 13;
    std::vector<Section> sections_;
    std::map<std::string, Label, std::less<>> labels_;
    std::vector<long> order_;  // section indexes, kSharedEnd and kTable, in file order
    // File position of the shared 0x80 byte, meaningful only when layout placed that byte.
    std::size_t shared_end_ = 0;
    std::size_t table_ = 0;
    std::size_t voices_ = 0;
    // Total image size, used to reserve the output and to check the 16-bit limit.
    std::size_t size_ = 0;
};

}  // namespace

std::span<const SongCommand> song_commands() { return kCommands; }

// Linear search by name. Returns nullptr for an unknown mnemonic.
const SongCommand* find_song_command(std::string_view name) {
    for (const SongCommand& command : kCommands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

// Discards the label positions that run computed.
Bytes assemble_song(std::string_view source) { return Assembler().run(source).bytes; }

AssembledSong assemble_song_with_labels(std::string_view source) { return Assembler().run(source); }

std::size_t AssembledSong::at(std::string_view label) const {
    const auto it = labels.find(label);
    // Unlike assembly errors, an unknown label here raises std::out_of_range.
    if (it == labels.end()) throw std::out_of_range("song label " + std::string(label));
    return it->second;
}

// Builds a voices record line from the voice number, the six rows in the order shown and fb_alg.
// The voices section accepts the line only if it totals 26 operands.
std::string record_statement(const VoiceRecord& voice) {
    std::string text = "record " + std::to_string(voice.number);
    for (const auto* row : {&voice.dt_mul, &voice.tl, &voice.ks_ar, &voice.am_dr, &voice.sr, &voice.sl_rr}) {
        for (const std::uint8_t b : *row) text += " " + std::to_string(b);
    }
    return text + " " + std::to_string(voice.fb_alg);
}

// Sets only the number and the first tl value; every other field keeps the VoiceRecord defaults.
VoiceRecord carrier_voice(std::uint8_t number, std::uint8_t level) {
    VoiceRecord voice;
    voice.number = number;
    voice.tl[0] = level;
    return voice;
}

// The empty source has no sections, so the header keeps 13 entries. The shared end sits at 27 and
// every entry holds 26, giving a 28-byte image.
Bytes silent_song() { return assemble_song(""); }

// fm1 takes 5 bytes at 27..31. The shared end sits at 32 and also serves the empty table. The
// 26-byte voices start at 33, so the image is 59 bytes.
Bytes one_note_song() {
    return assemble_song(R"(
part fm1
    voice 0
    c4 48
    end
voices
    # algorithm 7, slot 4 alone at full level
    record 0  1 1 1 1  127 127 127 0  31 31 31 31  0 0 0 0  0 0 0 0  15 15 15 15  7
)");
}

// A source that uses the command table across FM, SSG, ADPCM, rhythm, pattern and voices sections.
// cmd_b4 takes 16 operands in ssg1 but 10 in adpcm, following operand_count. The labels top and
// bottom and the part name extra resolve through assemble_song_with_labels.
std::string_view every_command_source() {
    return R"(
# FM part 1: every command the FM player acts on or ignores, in code order, the loop commands in
# loop order.
part fm1
    random_gate 0x83
    transpose2 1
    min_length 2
    key_delay 1 2
    feedback 5
    lfo_change_times 0x81
    level_change 0x81 -20
    lfo_b_delay 3
    lfo_b_slots 1
    lfo_b_timer_a 1
    lfo_b_shape 2
    lfo_b_depth_change 4 -1
    lfo_b_switch 1
    lfo_b 1 2 -3 4
    mask 0xFE 8
    legato
    lfo_a_delay 5
    pan_ex -1 0
    gate_ratio 128
    lfo_a_slots 3
    fm3_parts extra 0 0
    slot_detune_add 1 -2
    slot_detune 3 0x1234
    lfo_a_timer_a 1
    lfo_a_shape 4
    slots 0xF0
    fade -2
    fm_effect 1
    ssg_effect 3
    detune_add -300
    lfo_a_depth_change 2 3
    portamento c4 e4 2
    status_add 7
    status 0x21
    volume_once_sub 3
    volume_once_add 4
    measure_length 48
    hardware_lfo 9
    pan_lfo 0x11
    volume_sub 10
    volume_add 3
    hardware_lfo_delay 6
    rhythm_level_add 2 -1
    rhythm_total_add 5
    transpose_add 2
    rhythm_total 40
    rhythm_pan 0x43
    rhythm_level 0x3C
    rhythm_key 0x05
    pan 2
    write_register 0x22 0x08
    lfo_a_switch 3
    lfo_a 1 2 3 4
    volume_dec
    volume_inc
    transpose -1
    loop_point
top:
    loop_start bottom
    c4 6
    loop_exit bottom
    d4 6
bottom:
    loop_end 2 0 top
    detune 500
    tie
    tempo 0xFF 120
    volume 100
    gate 2
    voice 0
    c4 24
    end

# The FM3 extra part that 0xC6 names (a part's name labels its first byte).
part extra
    slots 0x30
    rest 96
    end

# SSG part 1: the commands the FM player refuses.
part ssg1
    cmd_b4 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15
    envelope_timer_a 1
    proportional_detune 1
    ssg_envelope 31 10 5 0x2F 8
    cmd_ce 1 2 3 4 5 6
    noise_add -1
    cmd_d1 1
    cmd_d7 2
    cmd_d8 3
    cmd_d9 4
    mix 0x09
    noise 7
    envelope 2 -3 1 1
    e4 24
    end

part adpcm
    cmd_b4 9 8 7 6 5 4 3 2 1 0
    rest 48
    end

part rhythm
    play 0
    end

pattern 0
    rhythm_key 0x02
    hit 0x0101 24
    end

voices
    record 0  1 1 1 1  127 127 127 0  31 31 31 31  0 0 0 0  0 0 0 0  15 15 15 15  7
)";
}

}  // namespace vesk::test
