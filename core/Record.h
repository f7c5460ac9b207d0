#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Havena {

/// The one shape of settings and of parsed server replies: names and their texts, in byte order of the names.
using HVFields = std::map<std::string, std::string, std::less<>>;
using HVRecord = std::shared_ptr<HVFields>;
using HVRecordList = std::vector<HVRecord>;
/// Takes records one by one, each as soon as it is complete.
using RecordSink = std::function<void(HVRecord record)>;

/// The text under `name`; `fallback` when there is no record or it lacks the name.
inline std::string fieldOf(const HVRecord& record, std::string_view name, std::string_view fallback = {})
{
    if (record) {
        if (const auto found = record->find(name); found != record->end())
            return found->second;
    }
    return std::string(fallback);
}

inline bool hasField(const HVRecord& record, std::string_view name)
{
    return record && record->contains(name);
}

/// Record 0 of a list, which in a configuration holds the settings; null for an empty list.
inline HVRecord firstRecord(const HVRecordList& records)
{
    return records.empty() ? nullptr : records.front();
}

} // namespace Havena
