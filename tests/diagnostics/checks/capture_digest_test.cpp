/*
 * Tests digest_records and digest_stream. Each whole record of the given size is hashed and
 * written as one line of 16 hex characters, and the count of records is returned. Equal records
 * give equal lines. An empty stream writes nothing and returns zero. A trailing partial record
 * throws after the whole records before it are written, and a record size of zero is refused. With
 * a record size equal to the stream's length, the one digest line matches the whole-stream digest.
 */
#include "support/capture_digest.hpp"

#include "support/expect_throw.hpp"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vt = vesk::test;

namespace {

// Splits on newlines, and a final newline adds no empty entry, so the count equals the number of
// digests written.
std::vector<std::string> digest_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

TEST(CaptureDigest, OneDigestPerRecordAndAPartialRecordFails) {
    // Thirty bytes in records of ten give three records: a, b, a. The first and third must then
    // digest the same.
    std::string stream(10, 'a');
    stream += std::string(10, 'b');
    stream += std::string(10, 'a');
    std::istringstream in(stream);
    std::ostringstream out;
    EXPECT_EQ(vt::digest_records(in, out, 10), 3u);
    const std::vector<std::string> digests = digest_lines(out.str());
    ASSERT_EQ(digests.size(), 3u);
    EXPECT_EQ(digests[0], digests[2]);
    EXPECT_NE(digests[0], digests[1]);
    // Sixteen hex characters hold the 64-bit hash.
    EXPECT_EQ(digests[0].size(), 16u);

    std::istringstream empty("");
    std::ostringstream none;
    EXPECT_EQ(vt::digest_records(empty, none, 4), 0u);
    EXPECT_EQ(none.str(), "");

    // Twenty-five bytes in records of ten leave two whole records and five bytes over, which the
    // message reports.
    std::istringstream partial(std::string(25, 'x'));
    std::ostringstream some;
    vt::expect_throw_message<std::runtime_error>([&] { vt::digest_records(partial, some, 10); },
                                                 "partial capture record: 5 of 10 bytes");
    EXPECT_EQ(digest_lines(some.str()).size(), 2u);  // the whole records before it are digested
    // The size is refused even on a drained stream, so it is checked before any reading.
    vt::expect_throw_message<std::invalid_argument>([&] { vt::digest_records(empty, none, 0); },
                                                    "capture record size must be positive");
}

TEST(CaptureDigest, WholeStreamDigestIsFnv1a64AndMatchesOneRecord) {
    // The published FNV-1a 64 values of "" and "a".
    std::istringstream empty("");
    EXPECT_EQ(vt::digest_stream(empty), "cbf29ce484222325");
    std::istringstream a("a");
    EXPECT_EQ(vt::digest_stream(a), "af63dc4c8601ec8c");

    // Longer than the read buffer, so the hash carries across reads.
    std::string big(200000, '\0');
    // The fill makes the bytes vary across the buffer, so a hash that restarted at each read would
    // show.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 + i / 3);
    std::istringstream whole(big);
    std::istringstream records(big);
    std::ostringstream out;
    // A record size equal to the stream's length yields exactly one record.
    EXPECT_EQ(vt::digest_records(records, out, big.size()), 1u);
    EXPECT_EQ(vt::digest_stream(whole) + "\n", out.str());
}
