#pragma once
// The stack size a new thread is asked for, adjusted to what the platform
// accepts.

#include <cstddef>

namespace platform {

std::size_t usable_stack_size(std::size_t requested) noexcept;

}  // namespace platform
