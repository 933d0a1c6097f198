/*
 * Prints the fixed help and version texts on standard output and reports success. Both texts are
 * constants built into the program, so neither command looks at the environment, the state
 * directory or the arguments. The help restates behaviour that is implemented elsewhere, and
 * nothing ties the two together when one changes.
 */
#include <iostream>

#include "commands.hpp"
#include "exit_codes.hpp"

namespace kiv {
namespace {

constexpr const char* version_text = "kiv 1.0.0";

// A raw string: line breaks, quotes and column spacing are printed exactly as they stand here, and
// the text starts right after the opening parenthesis so that no blank line comes first. A closing
// parenthesis directly followed by a double quote would end the literal early. The MESSAGE and
// PULSE_TRIGGER lines and the JSON keys are spelled out separately in listen.cpp, so a change to
// either place has to be made in both.
constexpr const char* help_text = R"(Didirer kiv messaging

Usage:
  kiv list [--all]        Online listeners; --all adds offline ones.
  kiv whoami              The current agent's id.
  kiv send ID TEXT        Leave TEXT in listener ID's inbox.
  kiv read ID [--max N]   Print ID's pending messages (at most N) and
                          remove them.
  kiv poll ID listen [--once] [--pulse-interval SECONDS] [--psyche]
                          Listen as ID (see Listening).
  kiv --help | --version

Listening:
  A listen cycle ends when new messages are pending or when SECONDS
  (default 30; decimals allowed) pass without any. Messages are printed
  on stdout as "MESSAGE: TEXT" and stay in the inbox until 'kiv read'; an
  idle cycle prints PULSE_TRIGGER. --once stops after one cycle. The
  listener wakes when its inbox changes, and re-scans it every second in
  case a notification was lost.
  --psyche prints each message as one JSON line for programs instead:
  {"message":"FILE NAME","bytes":SIZE,"text":"TEXT"}.
  A listener records itself in kivery/ID/info.json and marks the record
  offline when it ends (Ctrl-C included). A second listener for an ID whose
  listener still runs is refused with "DUPLICATE:".
  'kiv read' deletes a message only once it was written out; if writing
  fails the message stays pending and read exits 1. Messages claimed by a
  reader that was killed become pending again. A consumer that stops
  reading early ('kiv read ID | head -n1') loses what kiv already wrote
  into the pipe: use --max N to take only what it will read.

Handoff:
  When the host's plugin manifest (.claude/plugins/installed_plugins.json
  under the home) names an install directory for zet@hadrel holding another
  kiv executable, every run first forwards itself there with the same
  arguments ("HANDOFF: trampoline -> PATH" on stderr), unless
  ZET_TRAMPOLINE_GUARD=1. If forwarding fails, the run goes on here.
  'poll ID listen' with such a target and the guard set:
    under a wrapper (KIV_UNDER_WRAPPER=1)   prints HANDOFF_DEFER:ID, exits 2;
    as a handoff child (KIV_HANDOFF_CHILD=1) prints HANDOFF_BUBBLE:ID, exits 42;
    otherwise                               prints "HANDOFF:ID target=PATH" and
      runs the target as a handoff child on the same stdio, starting it again
      (after a pause of one pulse interval) each time it exits 42, and exits
      with its status otherwise.
  A handoff child skips the duplicate check and never takes over a record
  whose listener still runs; no listener deletes unread messages.

Environment:
  HOME, USERPROFILE      The home directory (HOME first).
  ZET_HOME               State directory (default: HOME/.zet).
  ZET_TRAMPOLINE_GUARD   "1": do not forward at start.
  KIV_HANDOFF_CHILD      "1": this run was started by another kiv.
  KIV_UNDER_WRAPPER      "1": a wrapper runs kiv and handles deferrals.

Files:
  ZET_HOME/kivery/ID/inbox/      one file per pending message
  ZET_HOME/kivery/ID/info.json   the listener record
  HOME/.claude/LIVE_AGENT_IDS.json   "last_used" is the current agent (whoami)

Exit status:
  0 success; 1 error, duplicate listener or no current agent; 2 deferred to
  the wrapper; 42 handed back to the chain root; 130 listener interrupted.
)";

}  // namespace

int run_help() {
    // The text already ends in a line break, so this only flushes; std::endl would add an empty
    // line.
    std::cout << help_text << std::flush;
    return exit_success;
}

int run_version() {
    // The version text carries no line break of its own, unlike the help, so std::endl supplies it
    // along with the flush.
    std::cout << version_text << std::endl;
    return exit_success;
}

}  // namespace kiv
