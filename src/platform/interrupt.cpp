// What both platforms' interrupts share: the report's part in the cleanup.

#include "platform/interrupt.hpp"

#include "cleanup_registry.hpp"

namespace platform {

void on_interrupt_report(void (*stop_reporting)(), void (*finish_report)()) noexcept {
    detail::set_cleanup_hooks(stop_reporting, finish_report);
}

void wait_if_interrupted() noexcept {
    detail::wait_for_an_interrupt_to_end_the_process();
}

}  // namespace platform
