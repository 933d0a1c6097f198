/*
 * Builds the name piece by piece in the caller's fixed_text, from the C library's sigabbrev_np and
 * sigdescr_np.
 */
#include "signal_names.hpp"

#include <string.h>

namespace platform::detail {

void add_signal_name(fixed_text& text, int signal) noexcept {
    const char* const abbreviation = ::sigabbrev_np(signal);
    if (abbreviation == nullptr) {
        text.add("signal ");
        text.add_decimal(signal);
        return;
    }
    // The abbreviation comes without its prefix: "SEGV" for SIGSEGV.
    text.add("SIG");
    text.add(abbreviation);
    const char* const description = ::sigdescr_np(signal);
    if (description == nullptr || *description == '\0') return;
    text.add(" (");
    // Where the description's first letter will land; if add stores nothing, used stays here and
    // the lowering is skipped.
    const std::size_t first = text.used;
    text.add(description);
    // By hand: tolower consults the locale.
    if (first < text.used && text.out[first] >= 'A' && text.out[first] <= 'Z') text.out[first] += 'a' - 'A';
    text.add(")");
}

}  // namespace platform::detail
