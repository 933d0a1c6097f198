#pragma once
// Text in a workflow command, the line a CI runner reads from a step's
// output ("::error file=F,line=L,title=T::MESSAGE").

#include <string>
#include <string_view>

namespace harness {

// The message after "::": the data of a command ends at the line's end, so
// '%', CR and LF are written as percent escapes.
std::string workflow_command_data(std::string_view text);

// A property's value: also ends at ',' and must not hold the ':' that
// could end the properties, so those are escaped too.
std::string workflow_command_property(std::string_view text);

}  // namespace harness
