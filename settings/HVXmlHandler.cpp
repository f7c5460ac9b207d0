#include "settings/HVXmlHandler.h"

#include "core/Constants.h"
#include "core/Secrets.h"

#include <Poco/Exception.h>

#include <filesystem>
#include <iostream>

namespace Havena {
namespace {

constexpr std::string_view kXmlMeta = "meta";

} // namespace

HVXmlHandler::HVXmlHandler(std::string recordElement, RecordSink sink)
    : recordName(std::move(recordElement)), recordSink(std::move(sink))
{}

void HVXmlHandler::startDocument()
{
    records.clear();
    meta.clear();
    isInRecord = false;
}

void HVXmlHandler::enter(const std::string& element)
{
    storedField = nullptr;
    if (element == recordName || element == kXmlMeta) {
        current = std::make_shared<HVFields>();
        isInRecord = true;
    } else {
        fieldName = element;
        text.clear();
    }
}

void HVXmlHandler::leave(const std::string& element)
{
    if (element == recordName && recordSink) {
        recordSink(std::move(current));
        current = nullptr;
        isInRecord = false;
    } else if (element == recordName || element == kXmlMeta) {
        (element == recordName ? records : meta).push_back(current);
        isInRecord = false;
    } else if (isInRecord) {
        storeField();
    }
}

// Of nested elements only the innermost becomes a field, and the text up to the ends of the others is added to it.
// Storing the whole text again at each of these ends would let a deep document cost its size squared.
void HVXmlHandler::storeField()
{
    if (storedField != nullptr)
        storedField->append(text);
    else
        storedField = &current->insert_or_assign(fieldName, text).first->second;
    text.clear();
}

void HVXmlHandler::dump() const
{
    rootLog.debug(" === META DATA  ===");
    for (const auto& record : meta)
        logFields(LogLevel::Debug, record);
    rootLog.debug(" === RECORD DATA  ===");
    for (const auto& record : records) {
        logFields(LogLevel::Debug, record);
        rootLog.debug(" ********************************** ");
    }
}

HVRecordList parsePravelXML(const std::string& recordElement, std::istream& input)
{
    HVXmlHandler handler(recordElement);
    try {
        handler.parse(input);
    } catch (const Poco::Exception& error) {
        rootLog.error(__func__, " : ", error.displayText());
    }
    return handler.getRecords();
}

HVRecordList readConfigFile(const std::string& path)
{
    if (std::error_code unreachable; !std::filesystem::exists(path, unreachable))
        return {};
    try {
        HVXmlHandler handler(kXmlConfig);
        handler.parseFile(path);
        return handler.getRecords();
    } catch (const Poco::Exception& error) {
        std::cerr << error.displayText() << std::endl;
        return {};
    }
}

void logFields(LogLevel level, const HVRecord& record)
{
    for (const auto& [name, value] : *record)
        rootLog.log(level, name, " : ", isSecretKey(name) ? kSecretMask : value);
}

} // namespace Havena
