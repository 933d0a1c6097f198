#pragma once
// The stack size a new thread is asked for, adjusted to what the platform
// accepts.

#include <cstddef>

namespace platform {

// 0 for a size the platform cannot even ask for: the thread is refused as
// for an invalid argument, rather than made with a size cut to fit.
std::size_t usable_stack_size(std::size_t requested) noexcept;

}  // namespace platform
