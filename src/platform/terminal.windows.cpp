#include "platform/terminal.hpp"

#include <windows.h>

#include <cstdio>
#include <ostream>

#include "platform/unique_handle.hpp"

namespace platform {

namespace {

// Console attributes apply to text as it reaches the console, so everything
// written before a change is pushed out first: the C++ stream and the C
// stdio buffer beneath std::cout.
void push_out(std::ostream& out) {
    out.flush();
    std::fflush(stdout);
}

class console_painter final : public color_painter {
public:
    console_painter(unique_handle console, WORD original) : console_(std::move(console)), original_(original) {}

    void color_on(std::ostream& out, int palette_index) override {
        push_out(out);
        const auto foreground = static_cast<WORD>(console_attribute_for(palette_index));
        SetConsoleTextAttribute(console_.get(), static_cast<WORD>((original_ & ~WORD{0x0F}) | foreground));
    }
    void color_off(std::ostream& out) override {
        push_out(out);
        SetConsoleTextAttribute(console_.get(), original_);
    }

private:
    unique_handle console_;
    WORD original_;
};

}  // namespace

bool stdout_is_terminal() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) != 0;
}

std::unique_ptr<color_painter> stdout_color_painter() {
    const HANDLE console = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (console == nullptr || console == INVALID_HANDLE_VALUE || !GetConsoleScreenBufferInfo(console, &info))
        return nullptr;
    // A handle of its own: while a run captures descriptors 1 and 2, the
    // standard handle leads into a pipe, and the one it had may be closed.
    HANDLE own = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), console, GetCurrentProcess(), &own, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return nullptr;
    return std::make_unique<console_painter>(unique_handle(own), info.wAttributes);
}

}  // namespace platform
