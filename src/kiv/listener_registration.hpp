#pragma once
// Ownership of a listener's record for as long as this process listens.

#include <filesystem>
#include <string>

#include "listener_record.hpp"

namespace kiv {

class listener_registration {
public:
    // Creates the listener directory with its inbox and ready marker and
    // writes a live record naming this process. The caller holds the record
    // lock. Throws std::system_error.
    listener_registration(std::filesystem::path listener_dir, const std::string& id);
    listener_registration(const listener_registration&) = delete;
    listener_registration& operator=(const listener_registration&) = delete;
    // Marks the record offline, unless another listener has taken it over
    // (checked and written under the record lock).
    ~listener_registration();

private:
    std::filesystem::path listener_dir_;
    listener_record record_;
};

}  // namespace kiv
