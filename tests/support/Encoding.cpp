#include "tests/support/Encoding.h"

#include "tests/support/HttpMessage.h"

#include <Poco/Base64Encoder.h>
#include <Poco/DeflatingStream.h>
#include <Poco/Exception.h>
#include <Poco/URI.h>

#include <algorithm>
#include <sstream>

namespace Havena::test::encoding {
namespace {

// Quotes stay as they are, so the result fits between tags but not inside an attribute.
void appendEscaped(std::string& xml, std::string_view text)
{
    for (const char character : text) {
        if (character == '&')
            xml += "&amp;";
        else if (character == '<')
            xml += "&lt;";
        else if (character == '>')
            xml += "&gt;";
        else if (character == '\r') // A parser would turn a bare one into a line feed.
            xml += "&#13;";
        else
            xml += character;
    }
}

std::string formDecoded(std::string_view text)
{
    std::string decoded;
    try {
        // The last argument turns "+" into a space, as forms write it.
        Poco::URI::decode(std::string(text), decoded, true);
    } catch (const Poco::Exception& error) {
        throw BadRequest(error.displayText());
    }
    return decoded;
}

/// Removes the text up to the separator, and the separator, and returns that text.
std::string_view takeUntil(std::string_view& text, char separator)
{
    const auto piece = text.substr(0, text.find(separator));
    // Without a separator the piece is the whole text, and the minimum keeps the removal within
    // it.
    text.remove_prefix(std::min(piece.size() + 1, text.size()));
    return piece;
}

} // namespace

std::string textElement(const std::string& name, std::string_view text)
{
    std::string xml = "<" + name + ">";
    appendEscaped(xml, text);
    return xml.append("</").append(name).append(">");
}

std::string recordElement(const std::string& name, const TextMap& fields)
{
    std::string xml = "<" + name + ">";
    for (const auto& [field, text] : fields)
        xml += textElement(field, text);
    return xml + "</" + name + ">\n";
}

std::string xmlDocument(const std::string& root, std::string_view content)
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<" + root + ">\n";
    xml.append(content).append("</" + root + ">\n");
    return xml;
}

std::string percentEncoded(const std::string& text)
{
    std::string encoded;
    // Poco escapes spaces, "%" and non-ASCII bytes by itself; the list makes sure of the reserved
    // characters, so "a/b" becomes "a%2Fb".
    Poco::URI::encode(text, "!#$&'()*+,/:;=?@[]", encoded);
    return encoded;
}

TextMap formFields(std::string_view form)
{
    TextMap fields;
    while (!form.empty()) {
        // Splitting comes before decoding, so an escaped "&" stays in its value: "a=1%262&b" gives
        // a the value "1&2" and b an empty one.
        auto value = takeUntil(form, '&');
        const auto name = formDecoded(takeUntil(value, '='));
        if (!fields.emplace(name, formDecoded(value)).second)
            throw BadRequest("repeated parameter " + name);
    }
    return fields;
}

std::string basicCredentials(const std::string& user, const std::string& password)
{
    std::ostringstream text;
    Poco::Base64Encoder encoder(text);
    // Line breaks, which the encoder puts in by default, would split the header.
    encoder.rdbuf()->setLineLength(0);
    encoder << user << ':' << password;
    encoder.close();
    return "Basic " + text.str();
}

std::string gzipped(std::string_view data)
{
    constexpr int kFastest = 1;
    std::ostringstream packed;
    Poco::DeflatingOutputStream deflater(packed, Poco::DeflatingStreamBuf::STREAM_GZIP, kFastest);
    deflater.write(data.data(), std::ssize(data));
    // Writes out what is still buffered and the gzip trailer; without it the data would be cut
    // short.
    deflater.close();
    return packed.str();
}

} // namespace Havena::test::encoding
