#pragma once
// The process's own command line.

#include <string>
#include <vector>

namespace platform {

// The arguments main received, the program name first, as UTF-8 texts. On
// Windows the C runtime's narrow argv is in the ANSI code page and loses
// what it cannot hold, so the wide command line is split instead (by
// CommandLineToArgvW, the C runtime's own rules). Throws std::system_error
// when it cannot be read: running on with arguments that lost characters
// would act on names nobody gave.
std::vector<std::string> program_arguments(int argc, char** argv);

}  // namespace platform
