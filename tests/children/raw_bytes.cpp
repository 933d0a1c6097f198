// Writes bytes that are not valid UTF-8 between plain text to both streams.
#include "support/child.hpp"

int child_main(const std::vector<std::string>&) {
    using namespace std::string_view_literals;
    const bool ok = child::write_all(child::stream::output, "out:\xFF\xFE\x80:\xC3\xA9:\xE2\x82"sv) &&
                    child::write_all(child::stream::error, "err:\xC0\xAF\x00:end"sv);
    return ok ? 0 : 1;
}
