#include "app/main.hpp"

#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>

namespace vesk::portable {

void require(bool condition, const char* message) {
    if (!condition) throw std::runtime_error(message);
}

void require(bool condition, const std::string& message) {
    if (!condition) throw std::runtime_error(message);
}

Bytes read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    require(static_cast<bool>(in), "cannot open input file");
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    require(!in.bad(), "cannot open input file");
    require(!bytes.empty(), "empty input file");
    return bytes;
}

std::uint16_t le16(const Bytes& bytes, std::size_t offset) {
    require(offset <= bytes.size() && bytes.size() - offset >= 2, "short LE16 field");
    return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

int run_main(int argc, char** argv) {
    (void)argc;
    (void)argv;
    std::cerr << "vesk-rodu64: not yet built\n";
    return 1;
}

}  // namespace vesk::portable
