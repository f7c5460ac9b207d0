#pragma once

#include "tests/support/TextMap.h"

#include <string_view>

/// The stand-ins' own text formats. The daemon has its like; shared code would hide a fault on both sides.
namespace Havena::test::encoding {

/// An element holding the text, escaped.
std::string textElement(const std::string& name, std::string_view text);
/// An element holding one text element for each field.
std::string recordElement(const std::string& name, const TextMap& fields);
/// A document whose root element holds the given XML.
std::string xmlDocument(const std::string& root, std::string_view content);

/// Keeps letters, digits and "-_.~".
std::string percentEncoded(const std::string& text);
/// The decoded parameters of a query or form. Throws BadRequest for a malformed escape or a repeated name.
TextMap formFields(std::string_view form);

/// The value of an "Authorization" header.
std::string basicCredentials(const std::string& user, const std::string& password);

std::string gzipped(std::string_view data);

} // namespace Havena::test::encoding
