// What a case keeps of its output: everything up to the cap, and past it
// the head, one line that counts what was left out, and the tail; the same
// whichever way the bytes came (the case's own writes, chunks shared with
// other cases) and however they were split. Each case is checked against
// the whole stream cut by hand.

#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include "execution/capped_output.hpp"

namespace harness {
namespace {

// The head, the line, the tail, cut out of everything written.
std::string kept_of(const std::string& whole, std::size_t head, std::size_t tail) {
    if (whole.size() <= head + tail) return whole;
    std::string kept = whole.substr(0, head);
    if (!kept.empty() && kept.back() != '\n') kept += '\n';
    kept += left_out_line(whole.size() - head - tail);
    return kept + whole.substr(whole.size() - tail);
}

TEST(CappedOutput, TheLeftOutLineCountsTheBytes) {
    EXPECT_EQ(left_out_line(1), "[... 1 bytes of output left out ...]\n");
    EXPECT_EQ(left_out_line(1234567890123), "[... 1234567890123 bytes of output left out ...]\n");
}

// Writes of the case's own, cut at fixed sizes.
TEST(CappedOutput, KeepsHeadAndTailOfItsOwnWrites) {
    struct example {
        const char* what;
        std::string whole;
        std::size_t head;
        std::size_t tail;
        std::size_t write_size;
    };
    const std::vector<example> examples = {
        {"nothing", "", 4, 4, 1},
        {"below the cap", "abcdef", 4, 4, 1},
        {"at the cap", "abcdefgh", 4, 4, 3},
        {"one byte past it", "abcdefghi", 4, 4, 2},
        {"far past it, in one write", std::string(1000, 'x') + "end", 4, 4, 2000},
        {"a head that ends a line", "abc\ndefghijklmnop", 4, 4, 5},
        {"no head", "abcdefghij", 0, 4, 3},
        {"no tail", "abcdefghij", 4, 0, 3},
        {"past the size of a chunk", std::string(200 << 10, 'y') + "tail", 100 << 10, 50 << 10, 7777},
    };
    for (const example& each : examples) {
        capped_output output(each.head, each.tail);
        for (std::size_t at = 0; at < each.whole.size(); at += each.write_size)
            output.append(std::string_view(each.whole).substr(at, each.write_size));
        EXPECT_EQ(output.text(), kept_of(each.whole, each.head, each.tail)) << each.what;
        EXPECT_EQ(output.empty(), each.whole.empty()) << each.what;
        const std::size_t left_out = each.whole.size() > each.head + each.tail ? each.whole.size() - each.head - each.tail : 0;
        EXPECT_EQ(output.left_out(), left_out) << each.what;
    }
}

// Two captures share one growing chunk, as the cases running while bytes
// reach descriptors 1 and 2 do, with writes of their own between; each
// keeps what it would have kept of a copy, splits and sizes drawn at
// random (a fixed seed: the same splits every run).
TEST(CappedOutput, SharedChunksKeepWhatACopyWould) {
    std::mt19937 random(2027);
    for (const auto& [head, tail] : {std::pair<std::size_t, std::size_t>{64, 64}, {1000, 3000}, {70 << 10, 90 << 10}}) {
        capped_output first(head, tail);
        capped_output second(head, tail);
        std::string first_whole;
        std::string second_whole;
        output_chunk chunk;
        int next = 0;
        auto bytes = [&](std::size_t size) {
            std::string text;
            for (std::size_t i = 0; i < size; ++i) text += static_cast<char>('a' + (next++ % 26));
            return text;
        };
        for (int write = 0; write < 3000; ++write) {
            const std::size_t size = std::uniform_int_distribution<std::size_t>(1, 600)(random);
            switch (std::uniform_int_distribution<int>(0, 3)(random)) {
                case 0: {
                    const std::string own = bytes(size);
                    first.append(own);
                    first_whole += own;
                    break;
                }
                case 1: {
                    const std::string own = bytes(size);
                    second.append(own);
                    second_whole += own;
                    break;
                }
                case 2:
                    chunk = nullptr;  // a case ended: later bytes go to a new chunk
                    [[fallthrough]];
                default: {
                    if (!chunk) chunk = std::make_shared<std::string>();
                    const std::size_t begin = chunk->size();
                    const std::string shared = bytes(size);
                    chunk->append(shared);
                    first.append_shared(chunk, begin, chunk->size());
                    second.append_shared(chunk, begin, chunk->size());
                    first_whole += shared;
                    second_whole += shared;
                }
            }
        }
        EXPECT_EQ(first.text(), kept_of(first_whole, head, tail)) << head << " + " << tail;
        EXPECT_EQ(second.text(), kept_of(second_whole, head, tail)) << head << " + " << tail;
    }
}

TEST(CappedOutput, TheDefaultCapIsFourMebibytesEachWay) {
    capped_output output;
    const std::string line(1023, 'z');
    for (int i = 0; i < 9 * 1024; ++i) output.append(line + "\n");
    EXPECT_EQ(output.left_out(), std::uint64_t{1} << 20);
    EXPECT_EQ(output.text().size(), kept_output_head + kept_output_tail + left_out_line(1 << 20).size());
}

}  // namespace
}  // namespace harness
