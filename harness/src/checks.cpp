/*
 * Builds the message for a failed check and throws it as a case_failure. Each failing path here
 * words one string and ends in fail, the single place that throws. Before throwing, fail leaves a
 * backtrace in the running case's context, so the exception itself carries only the message and
 * the location. step_failed works from the exception being handled and uses describe_error for
 * system errors. The diagnostic overloads and describe_error only return text.
 */
#include "harness/checks.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>

#include "backtrace.hpp"
#include "case_context.hpp"
#include "exception_text.hpp"
#include "platform/text.hpp"

namespace harness {

namespace {

constexpr std::string_view must_succeed_sentence = "an operation that had to succeed reported an error";
constexpr std::string_view must_be_present_sentence = "a value that had to be present was absent";

// One row of the table below. The first row that matches wins, and two conditions may share a
// name.
struct error_kind_name {
    std::errc condition;
    std::string_view name;
};

// The kinds worth naming; anything else is described by its message alone.
constexpr error_kind_name error_kinds[] = {
    {std::errc::no_such_file_or_directory, "not found"},
    {std::errc::permission_denied, "permission denied"},
    {std::errc::operation_not_permitted, "permission denied"},
    {std::errc::file_exists, "already exists"},
    {std::errc::not_a_directory, "not a directory"},
    {std::errc::is_a_directory, "is a directory"},
    {std::errc::directory_not_empty, "directory not empty"},
    {std::errc::invalid_argument, "invalid input"},
    {std::errc::no_space_on_device, "storage full"},
    {std::errc::read_only_file_system, "read-only file system"},
    {std::errc::broken_pipe, "broken pipe"},
    {std::errc::timed_out, "timed out"},
    {std::errc::interrupted, "interrupted"},
    {std::errc::resource_unavailable_try_again, "resource temporarily unavailable"},
    {std::errc::not_enough_memory, "out of memory"},
    {std::errc::filename_too_long, "file name too long"},
    {std::errc::too_many_files_open, "too many open files"},
    {std::errc::io_error, "input/output error"},
    {std::errc::not_supported, "unsupported"},
};

// Strips line ends, spaces and full stops from the end, so that a system message can be followed
// by the code in parentheses: "Access is denied.\r\n" becomes "Access is denied". Text made only
// of these characters comes back empty.
std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

}  // namespace

// Does not return; the other functions here rely on that and do nothing after calling it.
void fail(std::string message, std::source_location where) {
    // A check failing on a thread that runs no case has nowhere to keep it.
    detail::case_context* context = detail::current_case();
    // The trace is taken before the throw, while the frames that led to the check are still on the
    // stack. The relaxed load is enough for a flag that orders no other data.
    if (context && detail::backtraces_enabled.load(std::memory_order_relaxed))
        context->failure_backtrace = capture_backtrace();
    throw case_failure{std::move(message), where};
}

// With no arguments there is nothing to put in, so a "{}" in the pattern stays as written.
std::string fill(std::string_view pattern) {
    return std::string(pattern);
}

// Quotes text so that its exact bytes can be read in a message: a tab shows as \t, and valid UTF-8
// stays readable.
std::string diagnostic(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        switch (c) {
            case '"':
                out += "\\\"";
                // Continues the for loop, not the switch, so an escaped byte skips the code below.
                continue;
            case '\\':
                out += "\\\\";
                continue;
            case '\n':
                out += "\\n";
                continue;
            case '\r':
                out += "\\r";
                continue;
            case '\t':
                out += "\\t";
                continue;
            case '\0':
                out += "\\0";
                continue;
            default:
                break;
        }
        char escaped[16];
        if (c < 0x20 || c == 0x7f) {
            std::snprintf(escaped, sizeof escaped, "\\u{%x}", c);
            out += escaped;
        } else if (c >= 0x80) {
            if (const std::size_t length = platform::utf8_sequence_length(text, i)) {
                out.append(text.substr(i, length));
                // The loop's own ++i takes the last step: a three-byte character at index 4 moves
                // i to 6, then to 7.
                i += length - 1;
            } else {
                // Not text at all: show the byte itself rather than guess.
                std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
                out += escaped;
            }
        } else {
            out += static_cast<char>(c);
        }
    }
    out += "\"";
    return out;
}

std::string diagnostic(bool value) {
    return value ? "true" : "false";
}

// Joins kind, message and code. A missing file under the generic category reads on Linux as "not
// found: No such file or directory (errno 2)".
std::string describe_error(const std::error_code& error) {
    std::string kind = "other error";
    for (const auto& [condition, name] : error_kinds) {
        // Compares a code with a portable condition, which the categories translate, so a native
        // operating system code can match as well as an errno.
        if (error == condition) {
            kind = name;
            break;
        }
    }
    // The code's category says how to read the number: the operating
    // system's own code, a C library errno, or a library's private code.
    std::string code;
    if (error.category() == std::system_category())
        code = "os error " + std::to_string(error.value());
    else if (error.category() == std::generic_category())
        code = "errno " + std::to_string(error.value());
    else
        code = std::string(error.category().name()) + " error " + std::to_string(error.value());
    return kind + ": " + trimmed(error.message()) + " (" + code + ")";
}

namespace detail {

std::string text_argument(std::string_view text) {
    return std::string(text);
}

void require_impl(bool condition, std::string_view condition_text, std::source_location where) {
    if (!condition) fail("assertion failed: " + std::string(condition_text), where);
}

// The operator goes into the sentence as given, so "==" yields "assertion `left == right` failed".
// A message that is present but empty still adds its colon. The extra space before "right" lines
// the two values up.
void equality_failed(std::string_view op, std::string left, std::string right, std::optional<std::string> message,
                     std::source_location where) {
    std::string text = "assertion `left " + std::string(op) + " right` failed";
    if (message) text += ": " + *message;
    text += "\n  left: " + left + "\n right: " + right;
    fail(std::move(text), where);
}

// Must be called while an exception is being handled.
void step_failed(std::optional<std::string_view> context, std::source_location where) {
    std::string description;
    try {
        // Throws the current exception again so that the handlers can sort it by type; with none
        // in flight this would end the program. system_error comes before exception, its base,
        // which would otherwise take it and lose the code.
        throw;
    } catch (const std::system_error& error) {  // std::filesystem::filesystem_error too
        description = describe_error(error.code());
    } catch (const std::exception& error) {
        description = error.what();
    } catch (...) {
        description = describe_current_exception();
    }
    fail(std::string(context.value_or(must_succeed_sentence)) + ": " + description, where);
}

void absent_value(std::source_location where) {
    fail(std::string(must_be_present_sentence), where);
}

}  // namespace detail

}  // namespace harness
