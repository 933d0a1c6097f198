#include "execution/case_process_request.hpp"

#include <string_view>
#include <type_traits>
#include <variant>

#include "settings/number_parse.hpp"

namespace harness {

namespace {

// The first argument; no option of an ordinary run looks like it.
constexpr std::string_view marker = "--harness-case-process";

// The result file travels as hex digits of its native code units (POSIX
// bytes, Windows UTF-16 units). An argument is UTF-8 text on its way to the
// child, and on Windows passes through a wide command line as well; a path
// under a temporary root that is not valid text (a byte like 0xff, an
// unpaired surrogate) would reach the child as the name of another file.
// Digits come through every conversion unchanged.
using code_unit = std::filesystem::path::value_type;
using unsigned_unit = std::make_unsigned_t<code_unit>;
constexpr std::size_t digits_per_unit = 2 * sizeof(code_unit);
constexpr std::string_view hex_digits = "0123456789abcdef";

std::string hex_of_native(const std::filesystem::path& path) {
    std::string text;
    text.reserve(path.native().size() * digits_per_unit);
    for (const code_unit unit : path.native()) {
        const auto value = static_cast<unsigned_unit>(unit);
        for (std::size_t digit = digits_per_unit; digit-- > 0;)
            text.push_back(hex_digits[(value >> (4 * digit)) & 0xf]);
    }
    return text;
}

std::optional<std::filesystem::path> native_from_hex(std::string_view text) {
    if (text.size() % digits_per_unit != 0) return std::nullopt;
    std::filesystem::path::string_type native;
    native.reserve(text.size() / digits_per_unit);
    for (std::size_t at = 0; at < text.size(); at += digits_per_unit) {
        unsigned_unit value = 0;
        for (const char digit : text.substr(at, digits_per_unit)) {
            const auto found = hex_digits.find(digit);
            if (found == std::string_view::npos) return std::nullopt;
            value = static_cast<unsigned_unit>((value << 4) | found);
        }
        native.push_back(static_cast<code_unit>(value));
    }
    return std::filesystem::path(std::move(native));
}

}  // namespace

std::vector<std::string> case_process_arguments(const case_process_request& request) {
    std::string flags;
    flags += request.measure_time ? 't' : '-';
    flags += request.measure_bench ? 'b' : '-';
    flags += request.backtraces ? 'r' : '-';
    flags += request.fail_on_left_processes ? 'l' : '-';
    return {std::string(marker), request.case_name, hex_of_native(request.result_file), flags,
            std::to_string(request.stack_bytes)};
}

std::optional<case_process_request> read_case_process_request(std::span<const std::string> arguments) {
    if (arguments.size() != 6 || arguments[1] != marker) return std::nullopt;
    const std::string& flags = arguments[4];
    if (flags.size() != 4 || (flags[0] != 't' && flags[0] != '-') || (flags[1] != 'b' && flags[1] != '-') ||
        (flags[2] != 'r' && flags[2] != '-') || (flags[3] != 'l' && flags[3] != '-'))
        return std::nullopt;
    auto result_file = native_from_hex(arguments[3]);
    if (!result_file || result_file->empty()) return std::nullopt;
    const auto stack = parse_unsigned(arguments[5]);
    const auto* stack_bytes = std::get_if<std::uint64_t>(&stack);
    if (stack_bytes == nullptr || *stack_bytes == 0) return std::nullopt;
    return case_process_request{arguments[2],     std::move(*result_file),
                                flags[0] == 't',  flags[1] == 'b',
                                flags[2] == 'r',  static_cast<std::size_t>(*stack_bytes),
                                flags[3] == 'l'};
}

}  // namespace harness
