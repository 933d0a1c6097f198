#pragma once
// Pieces of the process runner that do not depend on the operating system.
// Kept pure and header-only so their cases run on every platform.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "platform/process.hpp"

namespace platform::detail {

// Drains the child's two output pipes, each on a reader thread of its own,
// while `wait` waits for the child and yields its exit code; the result is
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
