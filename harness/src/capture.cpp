#include "capture.hpp"

#include <iostream>
#include <streambuf>

#include "case_context.hpp"
#include "harness/print.hpp"

namespace harness {

namespace detail {

namespace {

// A plain pointer on purpose: every thread-local here must be trivially
// destructible. With mingw-w64 GCC's emulated thread-local storage, the
// storage of a thread-local is freed at thread exit before the destructor
// of a non-trivial one runs, which then works on freed memory. The context
// itself lives in the case_scope on the case thread's stack.
thread_local case_context* active_case = nullptr;

}  // namespace

case_context* current_case() noexcept {
    return active_case;
}

std::atomic<bool> backtraces_enabled{false};

}  // namespace detail

namespace {

// The calling thread's capture buffer, or null when its writes go out.
std::string* captured_output() noexcept {
    const detail::case_context* context = detail::current_case();
    return context ? context->capture : nullptr;
}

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
        if (std::string* buffer = captured_output()) {
            buffer->append(text, static_cast<std::size_t>(count));
            return count;
        }
        return real_->sputn(text, count);
    }

    int sync() override { return captured_output() ? 0 : real_->pubsync(); }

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

case_scope::case_scope(std::string_view name, std::string* buffer) noexcept
    : context_{name, buffer, {}, {}, {}, nullptr}, previous_(detail::active_case) {
    detail::active_case = &context_;
}

case_scope::~case_scope() {
    detail::active_case = previous_;
}

void print(std::string_view text) {
    if (std::string* buffer = captured_output()) {
        buffer->append(text);
        return;
    }
    std::cout << text << std::flush;
}

void eprint(std::string_view text) {
    if (std::string* buffer = captured_output()) {
        buffer->append(text);
        return;
    }
    std::cerr << text << std::flush;
}

}  // namespace harness
