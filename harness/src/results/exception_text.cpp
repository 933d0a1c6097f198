/*
 * Turns the exception being handled into text by rethrowing it locally.
 */
#include "results/exception_text.hpp"

#include <exception>

#include "platform/exception_type.hpp"

namespace harness {

std::string describe_current_exception() {
    std::string text = "exception of type " + platform::current_exception_type();
    try {
        // With no exception being handled, this would call std::terminate.
        throw;
    } catch (const std::exception& error) {
        text += ": ";
        text += error.what();
    } catch (...) {}
    return text;
}

}  // namespace harness
