#include "capture.hpp"

#include <iostream>
#include <streambuf>

#include "case_context.hpp"
#include "harness/print.hpp"

namespace harness {

namespace detail {

case_context& current_case() noexcept {
    thread_local case_context context;
    return context;
}

std::atomic<bool> backtraces_enabled{false};

}  // namespace detail

namespace {

// Unbuffered on purpose: with no put area of its own, the buffer holds no
// state that threads could share, and every write is routed by the thread
// that makes it.
class routing_buffer final : public std::streambuf {
public:
    explicit routing_buffer(std::streambuf* real) : real_(real) {}

protected:
    int_type overflow(int_type ch) override {
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        const char c = traits_type::to_char_type(ch);
        return xsputn(&c, 1) == 1 ? ch : traits_type::eof();
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        if (std::string* buffer = detail::current_case().capture) {
            buffer->append(text, static_cast<std::size_t>(count));
            return count;
        }
        return real_->sputn(text, count);
    }

    int sync() override { return detail::current_case().capture ? 0 : real_->pubsync(); }

private:
    std::streambuf* real_;
};

struct routing {
    routing_buffer out{std::cout.rdbuf()};
    routing_buffer err{std::cerr.rdbuf()};
    routing_buffer log{std::clog.rdbuf()};

    routing() {
        std::cout.rdbuf(&out);
        std::cerr.rdbuf(&err);
        std::clog.rdbuf(&log);
    }
};

}  // namespace

void install_capture_routing() {
    // Never destroyed: the standard streams are flushed after static
    // destructors have run, and must still find their buffers then.
    [[maybe_unused]] static routing* const installed = new routing;
}

case_scope::case_scope(std::string_view name, std::string* buffer) noexcept {
    auto& context = detail::current_case();
    context.name = name;
    context.capture = buffer;
    context.failure_backtrace.clear();
}

case_scope::~case_scope() {
    auto& context = detail::current_case();
    context.name = {};
    context.capture = nullptr;
    context.failure_backtrace.clear();
}

void print(std::string_view text) {
    if (std::string* buffer = detail::current_case().capture) {
        buffer->append(text);
        return;
    }
    std::cout << text << std::flush;
}

void eprint(std::string_view text) {
    if (std::string* buffer = detail::current_case().capture) {
        buffer->append(text);
        return;
    }
    std::cerr << text << std::flush;
}

}  // namespace harness
