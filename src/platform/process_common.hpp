#pragma once
// Pieces of the process runner that do not depend on the operating system.
// Kept pure and header-only so their cases run on every platform.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.hpp"

namespace platform::detail {

// Drains the child's two output pipes, each on a reader thread of its own
// (Windows, and POSIX systems that give no pidfd to poll), while `wait`
// waits for the child and yields its exit code; the result is
// complete once both pipes reached their end. If waiting throws, `stop`
// ends the child first: the readers are joined while unwinding, and they
// only finish once the child (and whoever shares its pipes) is gone.
template <class Pipe, class Drain, class Wait, class Stop>
process_result collect_output(Pipe output, Pipe error, Drain drain, Wait wait, Stop stop) {
    process_result result;
    std::jthread output_reader;
    std::jthread error_reader;
    try {
        output_reader = std::jthread(drain, std::move(output), std::ref(result.standard_output));
        error_reader = std::jthread(drain, std::move(error), std::ref(result.standard_error));
        result.exit_code = wait();
    } catch (...) {
        stop();
        throw;
    }
    output_reader.join();
    error_reader.join();
    return result;
}

// What a pipe reader has read so far, in blocks that the pipe is read into
// directly. A block is never moved or copied while reading goes on: growing
// one string by appending copies everything read so far at each doubling,
// and for a moment holds the old and the new copy at once. The first block
// is small, as most streams are; the blocks double from there, soon holding
// a whole (enlarged) pipe per read, up to a cap that bounds what the last
// block may hold unused. `advise` is told of every stretch of memory of a
// huge page or more that is about to be filled: the platform may ask for
// huge pages there, as a page fault per 4 KiB is most of the cost of taking
// in a long stream.
class output_blocks {
public:
    using advise_function = void (*)(char* start, std::size_t size) noexcept;
    static constexpr std::size_t first_block = std::size_t{64} << 10;
    static constexpr std::size_t largest_block = std::size_t{4} << 20;
    // The huge page size of x86-64; blocks this large are aligned to it, so
    // that they are made of huge pages only.
    static constexpr std::size_t huge_page = std::size_t{2} << 20;

    explicit output_blocks(advise_function advise = nullptr) : advise_(advise) {}

    // Room to read into: the free end of the last block, or a new block.
    std::span<char> space() {
        if (blocks_.empty() || blocks_.back().used == blocks_.back().size) {
            const std::size_t size = next_size_;
            const std::align_val_t alignment{size >= huge_page ? huge_page : __STDCPP_DEFAULT_NEW_ALIGNMENT__};
            blocks_.push_back(
                {block_bytes(static_cast<char*>(::operator new[](size, alignment)), {alignment}), size, 0});
            if (advise_ && size >= huge_page) advise_(blocks_.back().bytes.get(), size);
            next_size_ = std::min(next_size_ * 2, largest_block);
        }
        block& last = blocks_.back();
        return {last.bytes.get() + last.used, last.size - last.used};
    }

    // `count` bytes were read into the last space().
    void commit(std::size_t count) noexcept {
        blocks_.back().used += count;
        total_ += count;
    }

    // Everything read, as one string. Each block is freed as soon as it is
    // copied, so the peak is the stream's size plus one block.
    std::string take() {
        std::string whole;
        whole.reserve(total_);
        if (advise_ && total_ >= huge_page) advise_(whole.data(), whole.capacity());
        for (block& each : blocks_) {
            whole.append(each.bytes.get(), each.used);
            each.bytes.reset();
        }
        blocks_.clear();
        total_ = 0;
        return whole;
    }

private:
    struct aligned_delete {
        std::align_val_t alignment;
        void operator()(char* bytes) const noexcept { ::operator delete[](bytes, alignment); }
    };
    using block_bytes = std::unique_ptr<char[], aligned_delete>;
    struct block {
        block_bytes bytes;
        std::size_t size = 0;
        std::size_t used = 0;
    };
    std::vector<block> blocks_;
    std::size_t next_size_ = first_block;
    advise_function advise_;
    std::size_t total_ = 0;
};

// The wait limit as a 32-bit millisecond count, or none to wait forever.
// Limits that do not fit below the Windows "forever" value 0xFFFFFFFF are
// treated as no limit; negative ones as "do not wait".
inline std::optional<std::uint32_t> wait_limit_ms(std::optional<std::chrono::milliseconds> limit) {
    if (!limit) return std::nullopt;
    const auto count = limit->count();
    if (count < 0) return 0;
    if (count >= 0xFFFFFFFFLL) return std::nullopt;
    return static_cast<std::uint32_t>(count);
}

// The name of a "NAME=value" entry. The search starts after the first
// character because Windows keeps hidden entries such as "=C:=C:\dir".
template <class Char>
std::basic_string_view<Char> entry_name(std::basic_string_view<Char> entry) {
    const auto end = entry.find(Char('='), 1);
    return entry.substr(0, end == entry.npos ? entry.size() : end);
}

// Throws when the name could not be told apart from its value, or the text
// would be cut short at a NUL, in the child's environment.
template <class Char>
void check_override(std::basic_string_view<Char> name, std::basic_string_view<Char> value) {
    const bool bad_name = name.empty() || name.find(Char('=')) != name.npos || name.find(Char('\0')) != name.npos;
    if (bad_name || value.find(Char('\0')) != value.npos) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument), "invalid environment override");
    }
}

// Applies overrides in order to a copy of an environment: an entry with the
// same name (by same_name) is replaced, and further entries of that name
// dropped, so the child cannot see a stale duplicate; a new name is added at
// the end.
template <class Char, class SameName>
std::vector<std::basic_string<Char>>
apply_environment_overrides(std::vector<std::basic_string<Char>> entries,
                            const std::vector<std::pair<std::basic_string<Char>, std::basic_string<Char>>>& overrides,
                            SameName same_name) {
    using view = std::basic_string_view<Char>;
    for (const auto& [name, value] : overrides) {
        check_override<Char>(name, value);
        std::basic_string<Char> entry = name;
        entry.push_back(Char('='));
        entry.append(value);
        bool replaced = false;
        auto kept = entries.begin();
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (same_name(entry_name<Char>(view(*it)), view(name))) {
                if (replaced) continue;
                *it = entry;
                replaced = true;
            }
            if (kept != it) *kept = std::move(*it);
            ++kept;
        }
        entries.erase(kept, entries.end());
        if (!replaced) entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace platform::detail
