// Every short name, with harness/short_names.hpp the only header included:
// what they expand to needs nothing a suite did not include (no
// <string_view> for must_succeed_with's context, say).

#include "harness/short_names.hpp"

namespace {

struct maybe {
    int held = 1;
    explicit operator bool() const { return true; }
    int operator*() const { return held; }
};

[[maybe_unused]] void every_short_name() {
    require(1 < 2);
    require_equal(1, 1);
    require_not_equal(1, 2);
    [[maybe_unused]] const int succeeded = must_succeed(1 + 1);
    [[maybe_unused]] const int with_context = must_succeed_with("context", 1 + 1);
    [[maybe_unused]] const int present = must_be_present(maybe{});
}

}  // namespace
