/*
 * Percent-escapes text for workflow commands in one pass over its bytes, shared by message data
 * and property values; the flag adds ':' and ',' for properties.
 */
#include "report/workflow_command_text.hpp"

namespace harness {

namespace {

std::string escaped(std::string_view text, bool property) {
    std::string result;
    for (const char c : text) {
        switch (c) {
            // A literal "%0A" in the text becomes "%250A", so it is not read back as a line feed.
            case '%':
                result += "%25";
                break;
            case '\r':
                result += "%0D";
                break;
            case '\n':
                result += "%0A";
                break;
            case ':':
                result += property ? "%3A" : ":";
                break;
            case ',':
                result += property ? "%2C" : ",";
                break;
            default:
                result += c;
        }
    }
    return result;
}

}  // namespace

std::string workflow_command_data(std::string_view text) {
    return escaped(text, false);
}

std::string workflow_command_property(std::string_view text) {
    return escaped(text, true);
}

}  // namespace harness
