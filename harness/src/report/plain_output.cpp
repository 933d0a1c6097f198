/*
 * Passes report text to a std::ostream as it comes, ignoring the color asked for, and turns a
 * failed write or flush into an exception.
 */
#include <cerrno>
#include <ostream>

#include "report/console_output.hpp"
#include "report/stream_status.hpp"

namespace harness {

namespace {

class plain_output final : public console_output {
public:
    explicit plain_output(std::ostream& out) : out_(out) {}

    void write(std::string_view text) override {
        // An errno left over from earlier code would otherwise be given as the cause of a failed
        // write.
        errno = 0;
        out_.write(text.data(), static_cast<std::streamsize>(text.size()));
        check();
    }

    void write_colored(std::string_view word, palette_color) override { write(word); }

    void flush() override {
        errno = 0;
        out_.flush();
        check();
    }

private:
    void check() { throw_if_failed(out_); }

    std::ostream& out_;
};

}  // namespace

std::unique_ptr<console_output> make_plain_output(std::ostream& out) {
    return std::make_unique<plain_output>(out);
}

}  // namespace harness
