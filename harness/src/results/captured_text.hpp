#pragma once
// A case's captured output once it has ended, as raw bytes: kept once, and
// shared by every copy of its outcome (the tally's, a retry's, each
// report's), so that the number of reports does not multiply it.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace harness {

class captured_text {
public:
    captured_text() = default;
    captured_text(std::string bytes)
        : bytes_(bytes.empty() ? nullptr : std::make_shared<const std::string>(std::move(bytes))) {}
    captured_text(const char* bytes) : captured_text(std::string(bytes)) {}
    captured_text(std::string_view bytes) : captured_text(std::string(bytes)) {}

    std::string_view view() const noexcept { return bytes_ ? std::string_view(*bytes_) : std::string_view(); }
    operator std::string_view() const noexcept { return view(); }
    bool empty() const noexcept { return bytes_ == nullptr; }

private:
    std::shared_ptr<const std::string> bytes_;
};

}  // namespace harness
