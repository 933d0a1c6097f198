#pragma once
// A case's captured output while it is written: kept up to a cap, as its
// head and its tail, with the count of the bytes left out between them.
// Bytes that reached descriptors 1 and 2 are kept once, in chunks that
// every case running when they arrived shares.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace harness {

// What a case keeps of its output: the first 4 MiB, which show how it
// started, and the last 4 MiB, which hold its failure report and what led
// to it. A report of a case that wrote more stays readable in a browser
// and an editor, and every copy a report makes of it (the JSON escape, the
// XML document) stays a few times this, whatever the case wrote.
inline constexpr std::size_t kept_output_head = std::size_t{4} << 20;
inline constexpr std::size_t kept_output_tail = std::size_t{4} << 20;

// The line that stands for what was left out, on a line of its own.
std::string left_out_line(std::uint64_t bytes);

// Bytes shared by several captures: appended to while it is open, never
// changed once later bytes went to a new one.
using output_chunk = std::shared_ptr<std::string>;

class capped_output {
public:
    explicit capped_output(std::size_t head_limit = kept_output_head, std::size_t tail_limit = kept_output_tail)
        : head_limit_(head_limit), tail_limit_(tail_limit) {}

    // What the case wrote itself: copied.
    void append(std::string_view bytes);
    // Bytes [begin, end) of a chunk other captures may share: referred to,
    // not copied (a few bytes between two writes of the case's own are).
    void append_shared(const output_chunk& chunk, std::size_t begin, std::size_t end);

    bool empty() const noexcept { return head_bytes_ == 0 && tail_bytes_ == 0 && left_out_ == 0; }
    std::uint64_t left_out() const noexcept { return left_out_; }
    // The head, the left-out line when bytes were left out, the tail.
    std::string text() const;

private:
    struct piece {
        output_chunk chunk;
        std::size_t begin = 0;
        std::size_t end = 0;
        std::size_t size() const noexcept { return end - begin; }
    };

    void add(const output_chunk& chunk, std::size_t begin, std::size_t end);
    piece* last_piece() noexcept;

    std::size_t head_limit_;
    std::size_t tail_limit_;
    std::vector<piece> head_;
    std::size_t head_bytes_ = 0;
    std::deque<piece> tail_;
    std::size_t tail_bytes_ = 0;
    std::uint64_t left_out_ = 0;
    // Where the case's own bytes go, until it is full.
    output_chunk own_;
};

}  // namespace harness
