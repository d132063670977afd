#pragma once
// Digests of a binary capture stream cut into fixed-size records, for CI to pipe the captures of
// --gameover-checks and --bomb-checks into without storing them: one 64-bit FNV-1a digest per
// record, 16 lower-case hexadecimal digits and a line feed. Reads in constant memory.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

namespace vesk::test {

// Digests every record of `in` onto `out` and returns the count. A stream that ends inside a
// record throws std::runtime_error "partial capture record: N of M bytes"; a record size of 0
// throws std::invalid_argument "capture record size must be positive".
std::uint64_t digest_records(std::istream& in, std::ostream& out, std::size_t record_bytes);

// The same digest of a whole stream as one record (an empty stream has the FNV-1a basis), as 16
// lower-case hexadecimal digits: the check ctests pin the files a run writes with it.
std::string digest_stream(std::istream& in);

}  // namespace vesk::test
