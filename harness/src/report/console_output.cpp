// The console output of a run: colored words when the setting asks for
// color and standard output can draw it, plain text otherwise.

#include <cerrno>
#include <iostream>
#include <system_error>

#include "report/console_output.hpp"
#include "platform/terminal.hpp"
#include "report/stream_status.hpp"

namespace harness {

namespace {

class painted_output final : public console_output {
public:
    painted_output(std::ostream& out, std::unique_ptr<platform::color_painter> painter)
        : out_(out), plain_(make_plain_output(out)), painter_(std::move(painter)) {}

    void write(std::string_view text) override { plain_->write(text); }

    void write_colored(std::string_view word, palette_color color) override {
        errno = 0;
        painter_->color_on(out_, static_cast<int>(color));
        out_.write(word.data(), static_cast<std::streamsize>(word.size()));
        painter_->color_off(out_);
        throw_if_failed(out_);
    }

    void flush() override { plain_->flush(); }

private:
    std::ostream& out_;
    std::unique_ptr<console_output> plain_;
    std::unique_ptr<platform::color_painter> painter_;
};

// Auto colors only a terminal that shows nothing but the report: with
// capture off, cases write to it too.
bool color_wanted(const run_config& config) {
    if (config.list_only) return false;  // listings are always plain
    switch (config.color) {
        case color_setting::always:
            return true;
        case color_setting::never:
            return false;
        case color_setting::automatic:
            break;
    }
    return !config.no_capture && platform::stdout_is_terminal();
}

}  // namespace

std::unique_ptr<console_output> make_console_output(std::ostream& out, const run_config& config) {
    // Only the process's standard output has a terminal or console to ask.
    if (&out == &std::cout && color_wanted(config)) {
        if (auto painter = platform::stdout_color_painter())
            return std::make_unique<painted_output>(out, std::move(painter));
    }
    return make_plain_output(out);
}

}  // namespace harness
