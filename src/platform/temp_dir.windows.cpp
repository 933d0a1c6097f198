#include "platform/temp_dir.hpp"

#include "cleanup_registry.hpp"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <system_error>

namespace platform {

namespace {

std::wstring candidate_name() {
    // Process id and a counter keep names apart within this machine's
    // current processes; the random part avoids leftovers of earlier runs.
    static std::atomic<std::uint32_t> counter{0};
    std::random_device random;
    const std::uint64_t mixed =
        (std::uint64_t{random()} << 32) ^ (std::uint64_t{GetCurrentProcessId()} << 16) ^ counter.fetch_add(1);
    constexpr wchar_t digits[] = L"0123456789abcdefghijklmnopqrstuv";
    std::wstring name = L"handoff-";
    for (std::uint64_t rest = mixed; rest != 0; rest >>= 5) name.push_back(digits[rest & 31]);
    return name;
}

}  // namespace

// The user's temporary directory (GetTempPathW) is private to the user by
// its access list, which a new directory inherits; a test runner's
// directory is the test's own.
temp_dir temp_dir::create_in(const std::filesystem::path& root) {
    const std::filesystem::path& base = root;
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::filesystem::path candidate = base / candidate_name();
        const bool created = detail::run_while_open([&] {
            if (!CreateDirectoryW(candidate.c_str(), nullptr)) return false;
            detail::track_directory(candidate);
            return true;
        });
        if (created) return temp_dir(std::move(candidate));
        error = GetLastError();
        if (error != ERROR_ALREADY_EXISTS) break;
    }
    throw std::system_error(static_cast<int>(error), std::system_category(), "cannot create a temporary directory");
}

}  // namespace platform
