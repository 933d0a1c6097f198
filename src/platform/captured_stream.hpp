#pragma once
// What a pipe reader has read so far, for a runner that can reserve address
// space without using memory (POSIX: pages are only backed once written).
// Kept pure and header-only so its cases run on every platform.

#include <algorithm>
#include <cstddef>
#include <new>
#include <span>
#include <string>

#include "process_common.hpp"

namespace platform::detail {

// A short stream (most are) is read into output_blocks and joined at the
// end. Once a stream passes `long_stream`, it is read straight into the
// string that becomes the result, reserved at once for `room` bytes: the
// join at the end would otherwise have the kernel clear a second copy of the
// whole stream and copy every byte once more, after the child has ended.
// The reserved room costs address space only; memory is taken as the stream
// fills it, so the peak stays the stream's size plus one read. A stream that
// outgrows the room is copied into a string twice as large, and a room the
// system refuses (a strict overcommit policy, an address-space limit) leaves
// the stream in blocks.
class captured_stream {
public:
    static constexpr std::size_t long_stream = output_blocks::largest_block;
    // How much one read may take; the string is filled with zeros only this
    // far ahead of what has been read.
    static constexpr std::size_t read_size = std::size_t{1} << 20;

    captured_stream(output_blocks::advise_function advise, std::size_t room)
        : blocks_(advise), advise_(advise), room_(std::max(room, 2 * long_stream)) {}

    // Room to read into.
    std::span<char> space() {
        if (!straight_ && !refused_ && total_ >= long_stream) read_straight();
        if (!straight_) return blocks_.space();
        const std::size_t wanted = total_ + read_size;
        if (wanted > whole_.capacity()) whole_.reserve(std::max(wanted, 2 * whole_.capacity()));
        // Only the bytes beyond the last read's end are new here.
        whole_.resize(wanted);
        return {whole_.data() + total_, read_size};
    }

    // `count` bytes were read into the last space().
    void commit(std::size_t count) noexcept {
        if (!straight_) blocks_.commit(count);
        total_ += count;
    }

    // Everything read, as one string.
    std::string take() {
        if (!straight_) {
            total_ = 0;
            return blocks_.take();
        }
        whole_.resize(total_);
        total_ = 0;
        straight_ = false;
        return std::move(whole_);
    }

    // Whether the stream is read straight into its result.
    bool reads_straight() const noexcept { return straight_; }

private:
    void read_straight() {
        std::string whole;
        try {
            whole.reserve(room_);
        } catch (const std::bad_alloc&) {
            refused_ = true;
            return;
        }
        if (advise_) advise_(whole.data(), whole.capacity());
        whole.append(blocks_.take());
        whole_ = std::move(whole);
        straight_ = true;
    }

    output_blocks blocks_;
    output_blocks::advise_function advise_;
    std::size_t room_;
    std::string whole_;
    std::size_t total_ = 0;
    bool straight_ = false;
    bool refused_ = false;
};

}  // namespace platform::detail
