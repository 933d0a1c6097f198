#pragma once
// Command lines for a user to paste into a shell: each word quoted so that
// the shell, and then the program's runtime, split the line back into the
// same words. Plain functions for both shells on every platform, so that
// either form can be checked anywhere.

#include <string>
#include <vector>

namespace platform {

enum class shell {
    posix,  // sh, bash, zsh: single quotes
    cmd,    // cmd.exe, running a program that splits its line by the C runtime's rules
};

#ifdef _WIN32
inline constexpr shell native_shell = shell::cmd;
#else
inline constexpr shell native_shell = shell::posix;
#endif

// An environment variable set for the command.
struct shell_variable {
    std::string name;
    std::string value;
};

// One line that `kind` runs as pasted: the variables set, then `words` (the
// program first). A word is written as it is when it holds nothing but
// [A-Za-z0-9_./:=@+,-] (and '%' for POSIX), else quoted:
// - posix: NAME=VALUE before the command; words in single quotes ('it'\''s').
// - cmd: `set NAME=VALUE&& ` before the command (the variable stays set in
//   that cmd.exe afterwards); the program in double quotes, the arguments
//   by the C runtime's rules, with every character cmd.exe would act on
//   outside double quotes escaped by its caret, quotes included, so that
//   cmd.exe never takes a quote the runtime reads as quoting for its own;
//   each run of '%' between quotes of its own, so that it names no
//   variable. A '%' in the program's path or a value, and any line end,
//   cannot be written.
std::string shell_command_line(shell kind, const std::vector<shell_variable>& variables,
                               const std::vector<std::string>& words);

}  // namespace platform
