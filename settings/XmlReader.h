#pragma once

#include <Poco/SAX/DefaultHandler.h>

#include <iosfwd>
#include <string>
#include <string_view>

namespace Havena {

/// The one way the daemon parses XML; a derived class is told of the elements. The input may be hostile: nothing that
/// it refers to is fetched. Each parse throws Poco::Exception for input that is malformed, cut short or unreadable.
class XmlReader : private Poco::XML::DefaultHandler {
public:
    void parse(std::istream& input);
    void parseText(std::string_view document);
    void parseFile(const std::string& path);

protected:
    // Names come without their namespace prefix.
    virtual void enter(const std::string& element) = 0;
    virtual void leave(const std::string& element) = 0;

    /// The character data met since the derived class last emptied it.
    std::string text;

private:
    void startElement(const std::string& uri, const std::string& localName, const std::string& qualifiedName,
                      const Poco::XML::Attributes& attributes) final;
    void endElement(const std::string& uri, const std::string& localName, const std::string& qualifiedName) final;
    void characters(const char buffer[], int start, int length) final;
};

} // namespace Havena
