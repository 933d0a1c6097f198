// kiv: parses the command line and dispatches; every command and concern
// lives in a file of its own.

#include <exception>
#include <iostream>

#include "command_line.hpp"
#include "commands.hpp"
#include "exit_codes.hpp"
#include "handoff/path_equality.hpp"
#include "handoff_target.hpp"
#include "platform/program_arguments.hpp"
#include "platform/standard_streams.hpp"
#include "trampoline.hpp"

// Exceptions derived from std::exception end here as one line on stderr and exit_failure, so
// commands may throw for errors they do not report themselves. The steps depend on each other: the
// environment is read before the target is looked up, and the target is settled before a command
// sees the context.
int main(int argc, char** argv) {
    platform::prepare_standard_streams();
    try {
        kiv::run_context context;
        context.arguments = platform::program_arguments(argc, argv);
        // Erasing from an empty vector is undefined, hence the check. Afterwards element 0 is the
        // first real argument, the form that both the forward and the parser receive.
        if (!context.arguments.empty()) context.arguments.erase(context.arguments.begin());  // the program name
        context.environment = kiv::read_tool_environment();
        context.target = kiv::find_handoff_target(context.environment);

        // The forward comes before parsing: the installed copy may know
        // commands and options that this one does not.
        if (context.target && !context.environment.trampoline_guard) {
            // A value is the exit status of the forwarded run and ends this one; without a value
            // this copy does the work itself.
            if (const auto code = kiv::trampoline(*context.target, context.arguments)) return *code;
            // Cleared so that later steps do not try the same target again: run_poll relays or
            // steps aside whenever a target is set. When the guard skips this block, the target
            // stays set and run_poll can still relay to it.
            context.target.reset();
        }

        const kiv::parse_outcome parsed = kiv::parse_command_line(context.arguments, handoff::native_path_rules);
        if (!parsed.command) {
            std::cerr << "kiv: " << parsed.error << "\nTry 'kiv --help'." << std::endl;
            return kiv::exit_failure;
        }
        const kiv::command_line& command = *parsed.command;
        switch (command.command) {
            case kiv::command_name::help:
                return kiv::run_help();
            case kiv::command_name::version:
                return kiv::run_version();
            case kiv::command_name::list:
                return kiv::run_list(context, command);
            case kiv::command_name::whoami:
                return kiv::run_whoami(context);
            case kiv::command_name::send:
                return kiv::run_send(context, command);
            case kiv::command_name::read:
                return kiv::run_read(context, command);
            case kiv::command_name::poll:
                return kiv::run_poll(context, command);
        }
        // Reached only when the command holds a value that no case lists.
        return kiv::exit_failure;
    } catch (const std::exception& error) {
        std::cerr << "kiv: " << error.what() << std::endl;
        return kiv::exit_failure;
    }
}
