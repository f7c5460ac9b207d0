#pragma once

#include "core/Log.h"
#include "core/Record.h"
#include "settings/XmlReader.h"

#include <iosfwd>
#include <string>

namespace Havena {

/// Flattens an XML document: each `recordElement` gives one record of its children's names and texts, each "meta" one
/// of a second list. Attributes and namespace prefixes are ignored, and texts are not trimmed.
///
///     HVXmlHandler handler(kXmlEntry);
///     handler.parse(stream); // or parseText, parseFile
///     return handler.getRecords();
class HVXmlHandler final : public XmlReader {
public:
    /// With a sink, each `recordElement` record goes to it as soon as it ends, and getRecords() stays empty: a long
    /// document is then never in memory whole.
    explicit HVXmlHandler(std::string recordElement, RecordSink sink = {});

    /// After a failed parse, the records that were complete by then.
    [[nodiscard]] HVRecordList getRecords() const { return records; }
    [[nodiscard]] HVRecordList getMeta() const { return meta; }

    /// Logs both lists at debug level, with the secrets masked.
    void dump() const;

private:
    void startDocument() override;
    void enter(const std::string& element) override;
    void leave(const std::string& element) override;
    void storeField();

    std::string recordName;
    RecordSink recordSink;
    HVRecordList records;
    HVRecordList meta;
    HVRecord current;
    bool isInRecord = false;
    std::string fieldName;              ///< the element that was started last
    std::string* storedField = nullptr; ///< its text in `current`, once it has ended
};

/// The records of a stream. A parse error is logged, and the records that were complete by then are returned.
[[nodiscard]] HVRecordList parsePravelXML(const std::string& recordElement, std::istream& input);

/// The "config" records of a file; none when it is missing, or (with a line on standard error) cannot be parsed.
[[nodiscard]] HVRecordList readConfigFile(const std::string& path);

/// Writes "name : value" on the logger "root" for each field, with the secrets masked.
void logFields(LogLevel level, const HVRecord& record);

} // namespace Havena
