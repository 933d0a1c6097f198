#include "execution/capped_output.hpp"

#include <algorithm>

namespace harness {

namespace {

// The case's own bytes go into chunks of this size, so that the tail lets
// go of what it keeps no longer a chunk at a time.
constexpr std::size_t own_chunk_size = std::size_t{64} << 10;

// Shared bytes shorter than this that do not continue the last piece are
// copied: a reference to them would cost more than they do.
constexpr std::size_t smallest_shared_piece = 256;

}  // namespace

std::string left_out_line(std::uint64_t bytes) {
    std::string line = "[... ";
    line += std::to_string(bytes);
    line += " bytes of output left out ...]\n";
    return line;
}

void capped_output::append(std::string_view bytes) {
    while (!bytes.empty()) {
        if (!own_ || own_->size() >= own_chunk_size) own_ = std::make_shared<std::string>();
        const std::string_view part = bytes.substr(0, own_chunk_size - own_->size());
        const std::size_t begin = own_->size();
        own_->append(part);
        add(own_, begin, own_->size());
        bytes.remove_prefix(part.size());
    }
}

void capped_output::append_shared(const output_chunk& chunk, std::size_t begin, std::size_t end) {
    const piece* last = last_piece();
    const bool continues = last != nullptr && last->chunk == chunk && last->end == begin;
    if (!continues && end - begin < smallest_shared_piece) {
        append(std::string_view(*chunk).substr(begin, end - begin));
        return;
    }
    add(chunk, begin, end);
}

capped_output::piece* capped_output::last_piece() noexcept {
    if (!tail_.empty()) return &tail_.back();
    return head_.empty() ? nullptr : &head_.back();
}

void capped_output::add(const output_chunk& chunk, std::size_t begin, std::size_t end) {
    if (head_bytes_ < head_limit_ && begin < end) {
        const std::size_t taken = std::min(end - begin, head_limit_ - head_bytes_);
        if (!head_.empty() && head_.back().chunk == chunk && head_.back().end == begin)
            head_.back().end += taken;
        else
            head_.push_back({chunk, begin, begin + taken});
        head_bytes_ += taken;
        begin += taken;
    }
    if (begin == end) return;
    if (!tail_.empty() && tail_.back().chunk == chunk && tail_.back().end == begin)
        tail_.back().end = end;
    else
        tail_.push_back({chunk, begin, end});
    tail_bytes_ += end - begin;
    // The oldest bytes of the tail make room, a piece (and so a chunk) at
    // a time once nothing of it is kept.
    while (tail_bytes_ > tail_limit_) {
        piece& oldest = tail_.front();
        const std::size_t dropped = std::min(oldest.size(), tail_bytes_ - tail_limit_);
        oldest.begin += dropped;
        tail_bytes_ -= dropped;
        left_out_ += dropped;
        if (oldest.size() == 0) tail_.pop_front();
    }
}

std::string capped_output::text() const {
    const std::string marker = left_out_ > 0 ? left_out_line(left_out_) : std::string();
    std::string text;
    text.reserve(head_bytes_ + tail_bytes_ + marker.size() + 1);
    for (const piece& each : head_) text.append(*each.chunk, each.begin, each.size());
    if (!marker.empty()) {
        if (!text.empty() && text.back() != '\n') text += '\n';
        text += marker;
    }
    for (const piece& each : tail_) text.append(*each.chunk, each.begin, each.size());
    return text;
}

}  // namespace harness
