#pragma once
// How a signal is named in a report, the same whether the process runner
// saw a child die of it or a crash handler caught it in this process.

#include "fixed_text.hpp"

namespace platform::detail {

// Adds "SIGSEGV (segmentation fault)": the signal's abbreviation and the C
// library's description of it, first letter lowered; "signal N" for one
// the C library does not know. Neither allocates nor locks (both names are
// entries of the C library's constant tables): a crash handler may call it.
void add_signal_name(fixed_text& text, int signal) noexcept;

}  // namespace platform::detail
