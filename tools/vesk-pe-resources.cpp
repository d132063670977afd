// Lists and extracts the resources of a Windows executable (PE32 or PE32+), for the check that
// the cross-built program carries its icon and manifest:
//   vesk-pe-resources EXE                 one line a resource: "type 24 id 1 language 1033 bytes 1234"
//                                         (a named type or resource shows its name in quotes)
//   vesk-pe-resources EXE TYPE ID         the bytes of that resource (its first language) on stdout
//   vesk-pe-resources EXE --ico ID OUT    the icon group ID and its images as an .ico file, laid out
//                                         as tools/vesk-icon lays its own (images in group order)
// Exit status 1 with a message on a file that is not such an executable or lacks the resource.

#include "support/temp_dir.hpp"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// One leaf of the resource tree as walk collects it: the type and id labels from levels 0 and 1,
// the numeric language from level 2, and the data entry's RVA and byte count. find compares type
// and id as strings, so a numbered type is matched as "14" and a named one with its quotes.
struct Resource {
    std::string type;  // the number, or the name in quotes
    std::string id;
    std::uint32_t language = 0;
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
};

// Reads a little-endian unsigned value of `width` bytes at `at`, starting from the highest byte so
// each shift moves earlier bytes lower; the bytes 34 12 at width 2 give 0x1234. The bounds test
// subtracts from the size so a huge offset cannot wrap past it, and every short read throws.
std::uint32_t le(const Bytes& b, std::size_t at, int width) {
    if (at > b.size() || b.size() - at < static_cast<std::size_t>(width)) {
        throw std::runtime_error("truncated executable");
    }
    std::uint32_t v = 0;
    for (int i = width; i-- > 0;) v = (v << 8) | b[at + static_cast<std::size_t>(i)];
    return v;
}

// Keeps the whole file with the header fields later lookups need: where the section table starts,
// how many sections it has, and the resource directory's RVA.
struct Image {
    Bytes file;
    std::size_t sections = 0;
    std::uint32_t section_count = 0;
    std::uint32_t resource_rva = 0;

    explicit Image(Bytes bytes) : file(std::move(bytes)) {
        if (file.size() < 0x40 || file[0] != 'M' || file[1] != 'Z') throw std::runtime_error("not a PE executable");
        // The offset at 0x3C leads to the "PE\0\0" signature; the COFF header follows it, so the
        // section count sits at pe+6, the optional header's size at pe+20 and the optional header
        // at pe+24.
        const std::size_t pe = le(file, 0x3C, 4);
        if (le(file, pe, 4) != 0x00004550) throw std::runtime_error("not a PE executable");
        section_count = le(file, pe + 6, 2);
        const std::size_t optional = pe + 24;
        const std::uint32_t magic = le(file, optional, 2);
        if (magic != 0x10B && magic != 0x20B) throw std::runtime_error("unknown optional header");
        // The data-directory count lies 92 bytes into a PE32 optional header and 108 into a PE32+
        // one; the resource directory is entry 2, so at least three entries are needed and its RVA
        // lies 4 + 2 * 8 bytes past the count.
        const std::size_t count_at = optional + (magic == 0x20B ? 108 : 92);
        if (le(file, count_at, 4) < 3) throw std::runtime_error("no resources");
        resource_rva = le(file, count_at + 4 + 2 * 8, 4);
        if (resource_rva == 0) throw std::runtime_error("no resources");
        // The section table follows the optional header, whose size is read from the COFF header
        // rather than assumed.
        sections = optional + le(file, pe + 20, 2);
    }

    // Maps an RVA to a file offset through the 40-byte section header whose range holds it
    // (virtual address at +12, virtual size +8, raw size +16, raw pointer +20), with the range
    // taken from the larger size. A section at 0x3000 with raw pointer 0x1400 maps RVA 0x3010 to
    // 0x1410.
    std::size_t offset(std::uint32_t rva) const {
        for (std::uint32_t i = 0; i < section_count; ++i) {
            const std::size_t s = sections + 40 * std::size_t{i};
            const std::uint32_t start = le(file, s + 12, 4);
            const std::uint32_t length = std::max(le(file, s + 8, 4), le(file, s + 16, 4));
            if (rva >= start && rva - start < length) return le(file, s + 20, 4) + (rva - start);
        }
        throw std::runtime_error("resource outside the sections");
    }

    Bytes data(const Resource& r) const {
        const std::size_t at = offset(r.rva);
        if (at > file.size() || file.size() - at < r.size) throw std::runtime_error("truncated resource");
        return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + r.size));
    }
};

// The three levels of the resource tree: type, name, language.
void walk(const Image& image, std::size_t root, std::size_t directory, int level, Resource path,
          std::vector<Resource>& out) {
    // Only levels 0 to 2 exist, so a subdirectory below the language level throws instead of
    // recursing further.
    if (level > 2) throw std::runtime_error("resource tree too deep");
    // Named and numbered entry counts sit at +12 and +14; the 8-byte entries follow the 16-byte
    // directory header.
    const std::uint32_t entries = le(image.file, directory + 12, 2) + le(image.file, directory + 14, 2);
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::size_t entry = directory + 16 + 8 * std::size_t{i};
        const std::uint32_t name = le(image.file, entry, 4);
        const std::uint32_t target = le(image.file, entry + 4, 4);
        std::string label;
        // A set high bit makes the name an offset from the tree's root to a length-prefixed UTF-16
        // string; units of 0x80 and above print as '?'.
        if ((name & 0x80000000u) != 0) {
            const std::size_t at = root + (name & 0x7FFFFFFFu);
            const std::uint32_t length = le(image.file, at, 2);
            label = "\"";
            for (std::uint32_t c = 0; c < length; ++c) {
                const std::uint32_t unit = le(image.file, at + 2 + 2 * std::size_t{c}, 2);
                label += unit < 0x80 ? static_cast<char>(unit) : '?';
            }
            label += "\"";
        } else {
            label = std::to_string(name);
        }
        // `path` is a by-value copy, so each branch fills in its own level's field without
        // disturbing its siblings.
        if (level == 0) path.type = label;
        if (level == 1) path.id = label;
        if (level == 2) path.language = name;
        // A set high bit points to a subdirectory, root-relative; otherwise the target is a data
        // entry whose RVA is image-relative and is resolved later by Image::data.
        if ((target & 0x80000000u) != 0) {
            walk(image, root, root + (target & 0x7FFFFFFFu), level + 1, path, out);
        } else {
            if (level != 2) throw std::runtime_error("resource data above the language level");
            path.rva = le(image.file, root + target, 4);
            path.size = le(image.file, root + target + 4, 4);
            out.push_back(path);
        }
    }
}

std::vector<Resource> resources(const Image& image) {
    std::vector<Resource> out;
    const std::size_t root = image.offset(image.resource_rva);
    walk(image, root, root, 0, Resource{}, out);
    return out;
}

// Returns the first match in tree order, which for one type and id is the first language listed.
Bytes find(const Image& image, const std::vector<Resource>& all, const std::string& type, const std::string& id) {
    for (const Resource& r : all) {
        if (r.type == type && r.id == id) return image.data(r);
    }
    throw std::runtime_error("no resource of type " + type + " and id " + id);
}

// GRPICONDIR (6 bytes) with 14-byte entries naming icons by id, to ICONDIR with 16-byte entries
// giving file offsets.
Bytes icon_file(const Image& image, const std::vector<Resource>& all, const std::string& group_id) {
    // Type 14 holds the icon group, type 3 the icons it names.
    const Bytes group = find(image, all, "14", group_id);
    const std::uint32_t count = le(group, 4, 2);
    // The 6-byte header (reserved, type, count) is the same in both layouts and is copied as it
    // stands.
    Bytes out(group.begin(), group.begin() + 6);
    Bytes images;
    // The first image follows the header and the 16-byte entries; with two entries it starts at 6
    // + 32 = 38.
    std::uint32_t offset = 6 + 16 * count;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t entry = 6 + 14 * std::size_t{i};
        const Bytes picture = find(image, all, "3", std::to_string(le(group, entry + 12, 2)));
        if (picture.size() != le(group, entry + 8, 4)) throw std::runtime_error("icon size differs from its group entry");
        // The first 12 bytes of an entry match in both layouts; the group's 2-byte icon id is
        // replaced by a 4-byte file offset.
        out.insert(out.end(), group.begin() + static_cast<std::ptrdiff_t>(entry),
                   group.begin() + static_cast<std::ptrdiff_t>(entry + 12));
        for (int b = 0; b < 4; ++b) out.push_back(static_cast<std::uint8_t>((offset + images.size()) >> (8 * b)));
        images.insert(images.end(), picture.begin(), picture.end());
    }
    out.insert(out.end(), images.begin(), images.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::vector<std::string> args(argv + 1, argv + argc);
        // One argument lists, three extract one resource, four with "--ico" second write an icon
        // file.
        if (args.size() != 1 && args.size() != 3 && !(args.size() == 4 && args[1] == "--ico")) {
            std::cerr << "usage: vesk-pe-resources EXE [TYPE ID | --ico ID OUT.ico]\n";
            return 2;
        }
        const Image image(vesk::test::read_bytes(args[0]));
        const std::vector<Resource> all = resources(image);
        if (args.size() == 1) {
            for (const Resource& r : all) {
                std::cout << "type " << r.type << " id " << r.id << " language " << r.language << " bytes " << r.size
                          << '\n';
            }
        } else if (args.size() == 3) {
            const Bytes bytes = find(image, all, args[1], args[2]);
            std::cout.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        } else {
            vesk::test::write_bytes(args[3], icon_file(image, all, args[2]));
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "vesk-pe-resources: " << e.what() << '\n';
        return 1;
    }
}
