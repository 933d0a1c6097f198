// flood <kib>: writes <kib> KiB to stdout and to stderr, alternating
// between them in 1 KiB pieces, so a runner that drains one stream after
// the other blocks on the full pipe of the other. Byte i of a stream is
// (i * 7 + salt) % 251, salt 1 for stdout and 2 for stderr.
#include "support/child.hpp"

namespace {

std::string piece(std::int64_t start, int salt) {
    std::string bytes(1024, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(((start + static_cast<std::int64_t>(i)) * 7 + salt) % 251);
    }
    return bytes;
}

}  // namespace

int child_main(const std::vector<std::string>& arguments) {
    if (arguments.size() != 1) return 3;
    const std::int64_t kib = child::number_argument(arguments[0]);
    for (std::int64_t k = 0; k < kib; ++k) {
        if (!child::write_all(child::stream::output, piece(k * 1024, 1))) return 1;
        if (!child::write_all(child::stream::error, piece(k * 1024, 2))) return 1;
    }
    return 0;
}
