#pragma once
// A file this process writes for someone else to read (a report, a log, a
// result handed to a parent), opened so that no program started later
// holds it. A program a test starts may outlive the run; holding the
// report open, it would keep its reader from seeing it complete, and on
// Windows keep it from being renamed or removed. The file is close-on-exec
// (POSIX) or not inheritable (Windows) from the call that opens it: a flag
// set afterwards would miss a program another thread starts in between.

#include <filesystem>
#include <memory>
#include <ostream>

namespace platform {

enum class output_mode {
    truncate,  // what the file held is gone
    append,    // writes go after what the file holds
    // A file of its own in a directory others write to: made anew, never
    // opened when anything has the name (file_exists then), a link (on
    // Windows, any reparse point) included, whether or not what it points
    // at exists. A link there would otherwise lead the write to a file
    // outside, and a file of the same name that someone else wrote is
    // theirs to keep.
    create_new,
};

class output_file {
public:
    // Opens `path` for writing in binary mode, creating it when missing
    // (in create_new, only then).
    // Throws std::system_error naming `what`, with the C library's errno
    // (io_error when it set none): the same reasons, in the same words, as
    // any other file the C library opens.
    output_file(const std::filesystem::path& path, output_mode mode, const char* what);
    output_file(output_file&& other) noexcept;
    output_file& operator=(output_file&& other) noexcept;
    ~output_file();

    // Buffered; a write or flush that fails sets errno and the stream's
    // badbit, as a std::ofstream's would. Not to be used once moved from.
    std::ostream& stream() noexcept;

    // Writes out what is buffered and closes the file: false when any
    // write failed, or the close did. Later writes fail.
    bool close() noexcept;

private:
    struct open_stream;
    std::unique_ptr<open_stream> open_;
};

}  // namespace platform
