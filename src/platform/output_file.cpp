/*
 * Puts a std::ostream over a C FILE. The constructor opens the file and gives it to a file_buffer,
 * which passes on what the stream writes to fputc and fwrite. close() reports whether it all
 * arrived, joining earlier write failures with the result of fclose; the destructor closes too,
 * but drops that result.
 */
#include "platform/output_file.hpp"

#include <cerrno>
#include <cstdio>
#include <streambuf>
#include <system_error>
#include <utility>

#include "output_file_open.hpp"

namespace platform {

namespace {

// Writes through the C library's own buffer: errno then says why a write
// failed, in the same words as for any other file.
class file_buffer final : public std::streambuf {
public:
    file_buffer() = default;
    file_buffer(const file_buffer&) = delete;
    file_buffer& operator=(const file_buffer&) = delete;
    ~file_buffer() override { close(); }

    void adopt(std::FILE* file) noexcept { file_ = file; }

    bool close() noexcept {
        if (file_ == nullptr) return false;
        // The pointer is cleared first, so a second close cannot reach the freed FILE. fclose
        // writes out what is still buffered, so a full disk may show only here.
        return std::fclose(std::exchange(file_, nullptr)) == 0;
    }

protected:
    int_type overflow(int_type ch) override {
        // No put area is set, so single characters arrive here; eof carries none and counts as
        // success.
        if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
        if (file_ == nullptr || std::fputc(ch, file_) == EOF) return traits_type::eof();
        return ch;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override {
        if (file_ == nullptr) return 0;
        return static_cast<std::streamsize>(std::fwrite(text, 1, static_cast<std::size_t>(count), file_));
    }

    int sync() override { return file_ != nullptr && std::fflush(file_) == 0 ? 0 : -1; }

private:
    std::FILE* file_ = nullptr;
};

}  // namespace

struct output_file::open_stream {
    open_stream() : stream(&buffer) {}
    // Declared before the stream, which is built on its address.
    file_buffer buffer;
    std::ostream stream;
};

output_file::output_file(const std::filesystem::path& path, output_mode mode, const char* what) {
    // Made first, so that running out of memory leaves no file open.
    auto opened = std::make_unique<open_stream>();
    // A failure that sets no errno is then reported as io_error, not as a stale code.
    errno = 0;
    std::FILE* const file = detail::open_uninherited(path, mode);
    if (file == nullptr) {
        const int error = errno;
        throw std::system_error(error != 0 ? std::error_code(error, std::generic_category())
                                           : std::make_error_code(std::errc::io_error),
                                what);
    }
    opened->buffer.adopt(file);
    open_ = std::move(opened);
}

output_file::output_file(output_file&& other) noexcept = default;
output_file& output_file::operator=(output_file&& other) noexcept = default;
output_file::~output_file() = default;

std::ostream& output_file::stream() noexcept {
    return open_->stream;
}

bool output_file::close() noexcept {
    if (!open_) return false;
    // A failed write left badbit set, which counts even if fclose succeeds.
    const bool written = !open_->stream.bad();
    return open_->buffer.close() && written;
}

}  // namespace platform
