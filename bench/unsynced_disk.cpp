// Linked into bench_kiv_unsynced in place of the platform's own syncing:
// the same kiv, whose sends write, rename and return without waiting for
// the disk, as the floor that the cost of that wait is measured against.
// Never part of the tool: a switch that a user could set to lose messages
// in a crash has no place there.
//
// A static library's member is taken only for symbols still undefined, so
// with these defined first the platform library's disk_sync member is
// never taken. Were anything else that kiv needs ever added to that member,
// the link would fail on two definitions rather than quietly sync.

#include "platform/disk_sync.hpp"

namespace platform {

std::error_code sync_file(const owned_file&) {
    return {};
}

std::error_code sync_directory(const std::filesystem::path&) {
    return {};
}

}  // namespace platform
