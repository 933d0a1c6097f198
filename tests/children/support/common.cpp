/*
 * Runs a child program: main prepares the streams and arguments, then returns child_main's result
 * as the exit status.
 */
#include "child.hpp"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "platform/program_arguments.hpp"
#include "platform/standard_streams.hpp"

int main(int argc, char** argv) {
    platform::use_binary_standard_streams();
    std::vector<std::string> arguments;
    try {
        arguments = platform::program_arguments(argc, argv);
    } catch (const std::system_error& error) {
        child::write_all(child::stream::error, std::string(error.what()) + "\n");
        return 3;
    }
    // Erasing begin() of an empty vector is undefined, hence the check.
    if (!arguments.empty()) arguments.erase(arguments.begin());  // the program name
    return child_main(arguments);
}

namespace child {

void sleep_ms(std::uint32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::int64_t number_argument(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Both tests are needed: "12x" parses as 12 without an error but leaves end at the x, while
    // empty text or a value beyond 64 bits sets error.
    if (error != std::errc() || end != text.data() + text.size()) {
        write_all(stream::error, "not a number: " + text + "\n");
        std::exit(3);
    }
    return value;
}

}  // namespace child
