#include "child.hpp"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace child {

void sleep_ms(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::int64_t number_argument(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        write_all(stream::error, "not a number: " + text + "\n");
        std::exit(3);
    }
    return value;
}

}  // namespace child
