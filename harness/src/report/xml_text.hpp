#pragma once
// Text in an XML 1.0 document: attribute values and CDATA sections, for the
// JUnit documents (the console's and the file's).

#include <string>
#include <string_view>

namespace harness {

// How a document writes the line ends and tabs of its text. The console
// document's bytes are fixed: they stand raw in attributes, and only the
// line feed leaves a CDATA section. A parser reads a raw carriage return
// anywhere as a line feed, and any raw line end or tab in an attribute as a
// blank; the file, whose readers want each message and each output as it
// was, writes all of them as character references.
enum class xml_line_ends { fixed, as_references };

// The bytes as text XML 1.0 can hold: invalid UTF-8 (an encoded surrogate
// among it) as U+FFFD, and so the characters XML has no way to write, not
// even as references: the controls other than tab, line feed and carriage
// return, U+FFFE and U+FFFF. A case that prints, say, a terminal escape
// would otherwise make the whole document unreadable.
std::string xml_characters(std::string_view bytes);

// An attribute value, to stand between double quotes.
std::string xml_attribute(std::string_view bytes, xml_line_ends form);

// One or more CDATA sections that read back as the text. A section cannot
// hold "]]>", and the document must stay on one line: each is split out of
// the section, a line feed (and in the file a carriage return, which a
// section cannot keep) as a character reference between two sections.
// "<?" is split too, so that no consumer mistakes it for a processing
// instruction.
std::string xml_cdata(std::string_view bytes, xml_line_ends form);

}  // namespace harness
