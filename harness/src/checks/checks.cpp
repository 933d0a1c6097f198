#include "harness/checks.hpp"

#include "checks/check_failures.hpp"
#include "checks/diagnostic_sink.hpp"
#include "harness/describe_error.hpp"
#include "harness/diagnostic.hpp"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/backtrace.hpp"
using platform::capture_backtrace;
#include "execution/case_context.hpp"
#include "results/exception_text.hpp"
#include "checks/failure_record.hpp"
#include "results/failure_report.hpp"

namespace harness {

namespace {

constexpr std::string_view must_succeed_sentence = "an operation that had to succeed reported an error";
constexpr std::string_view must_be_present_sentence = "a value that had to be present was absent";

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

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

// The lines that show an equality check's two expressions as written, for
// each that reads otherwise than its value (`3` shows nothing new). None
// when the arguments cannot be told apart, or were not quoted.
std::string expression_lines(std::string_view quoted, std::size_t count, std::string_view left,
                             std::string_view right) {
    using detail::argument_commas;
    if (quoted.empty()) return {};
    // A comma inside a template argument list splits the text where C++
    // does not; a comparison's `<` would join what C++ splits. The reading
    // that finds as many arguments as C++ did is the right one.
    std::optional<argument_commas> reading;
    for (const auto commas : {argument_commas::brackets, argument_commas::brackets_and_templates})
        if (detail::argument_count(quoted, commas) == count) {
            reading = commas;
            break;
        }
    if (!reading) return {};
    const std::string_view left_text = detail::argument_at(quoted, 0, *reading);
    const std::string_view right_text = detail::argument_at(quoted, 1, *reading);
    std::string lines;
    if (left_text != left) lines += "\n  left expression: " + std::string(left_text);
    if (right_text != right) lines += "\n right expression: " + std::string(right_text);
    return lines;
}

}  // namespace

void fail(text message, std::source_location where) {
    // A check failing on a thread that runs no case has nowhere to keep it.
    detail::case_context* context = detail::current_case();
    if (context && detail::backtraces_enabled.load(std::memory_order_relaxed))
        context->failure_backtrace = capture_backtrace();
    throw case_failure{std::string(message), where, static_cast<unsigned>(where.column())};
}

std::string describe_error(const std::error_code& error) {
    std::string kind = "other error";
    for (const auto& [condition, name] : error_kinds) {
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

void fail_at(std::string message, check_site site) {
    // A check failing on a thread that runs no case has nowhere to keep it.
    case_context* context = current_case();
    if (context && backtraces_enabled.load(std::memory_order_relaxed)) context->failure_backtrace = capture_backtrace();
    throw case_failure{std::move(message), site.where, site.column};
}

void check_failed(on_failure mode, std::string message, check_site site) {
    case_context* context = current_case();
    if (mode == on_failure::stop || context == nullptr || context->name.empty()) fail_at(std::move(message), site);
    record_failure(*context, std::move(message), source_position::of(site),
                   backtraces_enabled.load(std::memory_order_relaxed) ? capture_backtrace()
                                                                      : std::vector<std::string>{});
}

void condition_failed(on_failure mode, text condition_text, check_site where) {
    check_failed(mode, "assertion failed: " + std::string(condition_text), where);
}

void comparison_failed(on_failure mode, const comparison_failure& failure, check_site where) {
    std::string report = failure.pattern.data() ? filled(failure.pattern, failure.arguments, failure.argument_count)
                                                : "assertion failed: " + std::string(failure.condition);
    report += "\n  left: " + shown_text(failure.left) + "\n right: " + shown_text(failure.right);
    check_failed(mode, std::move(report), where);
}

void message_failed(on_failure mode, text pattern, const shown_value* arguments, std::size_t count,
                    check_site where) {
    check_failed(mode, filled(pattern, arguments, count), where);
}

void equality_failed(on_failure mode, const equality_failure& failure, check_site where) {
    const std::string left = shown_text(failure.left), right = shown_text(failure.right);
    std::string report = "assertion `left " + std::string(failure.op) + " right` failed";
    if (failure.pattern.data()) report += ": " + filled(failure.pattern, failure.arguments, failure.argument_count);
    report += "\n  left: " + left + "\n right: " + right;
    report += expression_lines(failure.quoted, failure.quoted_count, left, right);
    check_failed(mode, std::move(report), where);
}

void step_failed(text context, check_site where) {
    std::string description;
    try {
        throw;
    } catch (const case_failure&) {
        throw;  // a check failed inside the step: the case's failure as it is
    } catch (const std::system_error& error) {  // std::filesystem::filesystem_error too
        description = describe_error(error.code());
    } catch (const std::exception& error) {
        description = error.what();
    } catch (...) {
        description = describe_current_exception();
    }
    fail_at(std::string(context.data() ? std::string_view(context) : must_succeed_sentence) + ": " + description,
            where);
}

void absent_value(check_site where) {
    fail_at(std::string(must_be_present_sentence), where);
}

}  // namespace detail

}  // namespace harness
