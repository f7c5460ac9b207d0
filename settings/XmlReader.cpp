#include "settings/XmlReader.h"

#include <Poco/FileStream.h>
#include <Poco/MemoryStream.h>
#include <Poco/SAX/InputSource.h>
#include <Poco/SAX/SAXParser.h>

namespace Havena {

void XmlReader::parse(std::istream& input)
{
    using Poco::XML::SAXParser;
    SAXParser parser;
    parser.setFeature(SAXParser::FEATURE_NAMESPACES, true);
    parser.setFeature(SAXParser::FEATURE_NAMESPACE_PREFIXES, true);
    parser.setFeature(SAXParser::FEATURE_EXTERNAL_GENERAL_ENTITIES, false);
    parser.setFeature(SAXParser::FEATURE_EXTERNAL_PARAMETER_ENTITIES, false);
    parser.setContentHandler(this);
    Poco::XML::InputSource source(input);
    text.clear();
    parser.parse(&source);
}

void XmlReader::parseText(std::string_view document)
{
    Poco::MemoryInputStream input(document.data(), static_cast<std::streamsize>(document.size()));
    parse(input);
}

void XmlReader::parseFile(const std::string& path)
{
    // Given the path itself, the parser would take it for a URI.
    Poco::FileInputStream input(path);
    parse(input);
}

void XmlReader::startElement(const std::string& /*uri*/, const std::string& localName,
                             const std::string& /*qualifiedName*/, const Poco::XML::Attributes& /*attributes*/)
{
    enter(localName);
}

void XmlReader::endElement(const std::string& /*uri*/, const std::string& localName,
                           const std::string& /*qualifiedName*/)
{
    leave(localName);
}

void XmlReader::characters(const char buffer[], int start, int length)
{
    text.append(buffer + start, static_cast<std::size_t>(length));
}

} // namespace Havena
