// A file of its own, holding nothing else: the send benchmark's
// bench/unsynced_disk.cpp takes its place by link order, and anything kiv
// needed from here would pull it back in and fail that link on two
// definitions.
#include "platform/disk_sync.hpp"

#include <windows.h>

namespace platform {

std::error_code sync_file(const owned_file& file) {
    if (!::FlushFileBuffers(reinterpret_cast<HANDLE>(file.native()))) {
        return {static_cast<int>(::GetLastError()), std::system_category()};
    }
    return {};
}

std::error_code sync_directory(const std::filesystem::path&) {
    return {};
}

}  // namespace platform
