/*
 * Assembles EFC source into file bytes in two stages. parse splits the source into sections, adds
 * up each statement's byte size, and records every label as a section and an offset. run then
 * places the sections after the 256-byte directory, fills the directory words and encodes each
 * statement, resolving labels only then so forward references work. size_of and encode must
 * produce the same length for every statement, or later section bases and label positions drift.
 * All errors throw std::invalid_argument through efc_bad.
 */
#include "support/efc_assembler.hpp"

#include <stdexcept>
#include <vector>

#include "support/source_text.hpp"

namespace vesk::test {

namespace {

// Each entry holds the mnemonic, its command byte and one letter per operand. The operand string's
// length is the count that size_of checks; 'w' and 'l' take two bytes, the others one.
constexpr EfcCommand kEfcCommands[] = {
    {"legato", 0xC1, ""},
    {"portamento", 0xDA, "nnb"},  // start note, end note, ticks
    {"lfo_switch", 0xF1, "b"},
    {"lfo", 0xF2, "bbsb"},  // delay, speed, step, depth
    {"volume_dec", 0xF3, ""},
    {"volume_inc", 0xF4, ""},
    {"transpose", 0xF5, "s"},
    {"loop_point", 0xF6, ""},
    {"loop_exit", 0xF7, "l"},
    {"loop_end", 0xF8, "bbl"},  // count, counter, loop start
    {"loop_start", 0xF9, "l"},
    {"detune", 0xFA, "w"},
    {"tie", 0xFB, ""},
    {"volume", 0xFD, "b"},
    {"gate", 0xFE, "b"},
    {"voice", 0xFF, "b"},
};

// The directory has 128 little-endian words: effects 0 to 126, then the voice table's word at
// index 127.
constexpr std::size_t kDirectory = 256;
constexpr std::size_t kEffects = 127;

[[noreturn]] void efc_bad(const std::string& message) { throw std::invalid_argument("efc assembler: " + message); }

const EfcCommand* find_efc_command(std::string_view name) {
    for (const EfcCommand& command : kEfcCommands) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

// effect holds the effect number, or -1 for the voice table. size is the byte total of the
// section's statements, and base is its file position, filled in by run.
struct EfcSection {
    long effect = -1;  // -1: the voice table
    std::vector<std::vector<std::string_view>> statements;
    std::size_t size = 0;
    std::size_t base = 0;
};

class EfcAssembler {
public:
    AssembledEfc run(std::string_view source) {
        parse(source);
        // Sections follow the directory in source order; for example, effect 0 of 5 bytes followed
        // by voices of 27 bytes gives bases 256 and 261.
        std::size_t position = kDirectory;
        for (EfcSection& s : sections_) {
            s.base = position;
            position += s.size;
        }
        // One shared 0x80 byte is needed when there is no voice table or any effect lacks a
        // non-empty section; an effect whose section has size 0 counts as absent.
        bool need_end = voices_ < 0;
        std::vector<bool> present(kEffects, false);
        for (const EfcSection& s : sections_) {
            if (s.effect >= 0 && s.size != 0) present[static_cast<std::size_t>(s.effect)] = true;
        }
        for (const bool p : present) need_end = need_end || !p;
        const std::size_t shared_end = position;
        if (need_end) ++position;
        // Directory words and 'w' operands are 16 bits wide, so every position must fit in 16
        // bits.
        if (position > 0xFFFF) efc_bad("file longer than 65535 bytes");

        AssembledEfc out;
        out.bytes.assign(kDirectory, 0);
        const auto set_word = [&](std::size_t n, std::size_t value) {
            out.bytes[2 * n] = static_cast<std::uint8_t>(value & 0xFF);
            out.bytes[2 * n + 1] = static_cast<std::uint8_t>(value >> 8);
        };
        // Every effect word first points at the shared end, then the loop below overwrites the
        // words of non-empty sections.
        for (std::size_t n = 0; n < kEffects; ++n) set_word(n, shared_end);
        set_word(kEffects, voices_ >= 0 ? sections_[static_cast<std::size_t>(voices_)].base : shared_end);
        for (const EfcSection& s : sections_) {
            if (s.effect >= 0 && s.size != 0) set_word(static_cast<std::size_t>(s.effect), s.base);
            // Statements are appended in section order, so each section's bytes land exactly at
            // the base computed above.
            for (const auto& words : s.statements) encode(out.bytes, s, words);
        }
        if (need_end) out.bytes.push_back(0x80);
        // Labels become absolute positions only now that every base is known.
        for (const auto& [name, label] : labels_) out.labels.emplace(name, position_of(name));
        return out;
    }

private:
    // A label records the section index and a byte offset within it, because bases are unknown
    // while parsing.
    struct Label {
        std::size_t section, offset;
    };

    void parse(std::string_view source) {
        for (const std::string_view line : source_statements(source)) {
            auto words = split_words(line);
            const std::vector<std::string> names = take_labels(words);
            // A label may not stand on a section header, since it would belong to no section yet.
            if (!words.empty() && (words[0] == "effect" || words[0] == "voices")) {
                if (!names.empty()) efc_bad("label before a section: " + names.front());
                open_section(words);
                continue;
            }
            // Before the first section, only lines with no labels and no words are accepted.
            if (sections_.empty()) {
                if (!names.empty() || !words.empty()) efc_bad("statement outside a section");
                continue;
            }
            EfcSection& s = sections_.back();
            for (const std::string& name : names) {
                // The offset is the section's size so far, i.e. the start of the next statement;
                // several labels may share it. A label after a section's last statement therefore
                // names the next section's base.
                if (name.empty() || !labels_.emplace(name, Label{sections_.size() - 1, s.size}).second)
                    efc_bad("duplicate or empty label " + name);
            }
            if (words.empty()) continue;
            s.size += size_of(s, words);
            s.statements.push_back(std::move(words));
        }
    }

    void open_section(const std::vector<std::string_view>& words) {
        EfcSection s;
        if (words[0] == "voices") {
            if (words.size() != 1 || voices_ >= 0) efc_bad("one voices section, without operands");
            voices_ = static_cast<long>(sections_.size());
        } else {
            const auto n = words.size() == 2 ? parse_number(words[1]) : std::nullopt;
            if (!n || *n < 0 || *n >= static_cast<long>(kEffects)) efc_bad("effect needs a number 0..126");
            for (const EfcSection& other : sections_) {
                if (other.effect == *n) efc_bad("duplicate effect " + std::to_string(*n));
            }
            s.effect = *n;
        }
        sections_.push_back(std::move(s));
    }

    // Examples: byte 1 2 3 gives 3, word 5 gives 2, end gives 1, a voices record gives 26, rest
    // and notes give 2, and lfo ("bbsb") gives 1 + 4 = 5. Only byte, word, end and record pass in
    // voices.
    static std::size_t size_of(const EfcSection& s, const std::vector<std::string_view>& w) {
        const std::string_view m = w[0];
        const std::size_t operands = w.size() - 1;
        const auto expect = [&](std::size_t n) {
            if (operands != n) efc_bad("wrong operand count for " + std::string(m));
        };
        if (m == "byte") return operands;
        if (m == "word") return 2 * operands;
        if (m == "end") {
            expect(0);
            return 1;
        }
        if (s.effect < 0) {
            if (m != "record") efc_bad(std::string(m) + " is not allowed in voices");
            expect(26);
            return 26;
        }
        if (m == "rest") {
            expect(1);
            return 2;
        }
        if (m == "note" || parse_note(m)) {
            expect(m == "note" ? 2 : 1);
            return 2;
        }
        const EfcCommand* command = find_efc_command(m);
        if (command == nullptr) efc_bad("unknown mnemonic " + std::string(m));
        expect(command->operands.size());
        std::size_t size = 1;
        for (const char kind : command->operands) size += kind == 'w' || kind == 'l' ? 2 : 1;
        return size;
    }

    std::size_t position_of(std::string_view name) const {
        const auto it = labels_.find(name);
        if (it == labels_.end()) efc_bad("unknown label " + std::string(name));
        return sections_[it->second.section].base + it->second.offset;
    }

    // Numbers are tried first. Note names are accepted only for 'n', and other names are looked up
    // as labels only for 'l' (position + 1) and 'w' (position).
    long value_of(std::string_view word, char kind) const {
        if (const auto n = parse_number(word)) return *n;
        if (kind == 'n') {
            if (const auto note = parse_note(word)) return *note;
        }
        if (kind == 'l') return static_cast<long>(position_of(word)) + 1;
        if (kind == 'w') return static_cast<long>(position_of(word));
        efc_bad("bad operand " + std::string(word));
    }

    // The ranges are: 'w' and 'l' from -32768 to 65535, 's' from -128 to 255, 'b' from 0 to 255.
    // Negative values are stored in two's complement, so -1 as 's' becomes 0xFF.
    void put(Bytes& out, std::string_view word, char kind, std::string_view name) const {
        const long v = value_of(word, kind);
        const bool wide = kind == 'w' || kind == 'l';
        const long low = wide ? -32768 : kind == 's' ? -128 : 0;
        if (v < low || v > (wide ? 65535 : 255)) efc_bad("operand out of range for " + std::string(name));
        out.push_back(static_cast<std::uint8_t>(v & 0xFF));
        if (wide) out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    }

    void encode(Bytes& out, const EfcSection& s, const std::vector<std::string_view>& w) const {
        const std::string_view m = w[0];
        if (m == "byte" || m == "record" || m == "word") {
            for (std::size_t i = 1; i < w.size(); ++i) put(out, w[i], m == "word" ? 'w' : 'b', m);
        } else if (m == "end") {
            // end writes 0xFF in the voice table and 0x80 in an effect.
            out.push_back(s.effect < 0 ? 0xFF : 0x80);
        } else if (m == "rest") {
            out.push_back(0x0F);
            put(out, w[1], 'b', m);
        } else if (m == "note" || parse_note(m)) {
            // The note byte is kept below 0x80, the value of end. The length is always the last
            // word, whether the form is "c4 8" or "note 60 8".
            const long note = m == "note" ? value_of(w[1], 'b') : *parse_note(m);
            if (note < 0 || note >= 0x80) efc_bad("note byte out of range");
            out.push_back(static_cast<std::uint8_t>(note));
            put(out, w.back(), 'b', m);
        } else {
            // The lookup cannot fail here, because size_of already rejected unknown mnemonics
            // during parsing.
            const EfcCommand& command = *find_efc_command(m);
            out.push_back(command.code);
            for (std::size_t i = 1; i < w.size(); ++i) put(out, w[i], command.operands[i - 1], m);
        }
    }

    std::vector<EfcSection> sections_;
    std::map<std::string, Label, std::less<>> labels_;
    long voices_ = -1;
};

}  // namespace

std::span<const EfcCommand> efc_commands() { return kEfcCommands; }

AssembledEfc assemble_efc_with_labels(std::string_view source) { return EfcAssembler().run(source); }

Bytes assemble_efc(std::string_view source) { return assemble_efc_with_labels(source).bytes; }

// Throws std::out_of_range rather than the assembler's invalid_argument.
std::size_t AssembledEfc::at(std::string_view label) const {
    const auto it = labels.find(label);
    if (it == labels.end()) throw std::out_of_range("efc label " + std::string(label));
    return it->second;
}

// Empty source: a 256-byte directory plus the shared 0x80, with all 128 words pointing at offset
// 256.
Bytes minimum_efc() { return assemble_efc(""); }

// The record has 26 operands, as size_of requires in voices.
std::string_view one_note_efc_source() {
    return R"(
effect 0
    voice 0
    c4 8
    end
voices
    record 0  1 1 1 1  0 127 127 127  31 31 31 31  0 0 0 0  0 0 0 0  15 15 15 15  7
    end
)";
}

Bytes one_note_efc() { return assemble_efc(one_note_efc_source()); }

}  // namespace vesk::test
