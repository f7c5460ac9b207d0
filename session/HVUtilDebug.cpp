#include "session/HVUtil.h"

#include "core/Log.h"

namespace Havena {

std::string HVUtil::operationName(OpType op)
{
    // clang-format off
    switch (op) {
    case OpType::List:         return "Fetching File List";
    case OpType::Stat:         return "Fetching file information";
    case OpType::Read:         return "Reading file";
    case OpType::Write:        return "Uploading file";
    case OpType::CreateFolder: return "Creating folder";
    case OpType::CreateFile:   return "Creating file";
    case OpType::Rename:       return "Renaming";
    case OpType::Delete:       return "Deleting file";
    case OpType::SetSize:      return "Setting size";
    case OpType::Open:         return "Opening file";
    case OpType::Close:        return "Closing file";
    }
    // clang-format on
    return "Unknown operation";
}

void HVUtil::logFsOperation(std::string_view leadingText, const InPayload& record, bool withLock)
{
    const auto level = withLock ? LogLevel::Information : LogLevel::Debug;
    if (!NamedLog::isEnabled(level))
        return;
    hvfsLog.log(level, leadingText, " OP=[", operationName(record.op), "]PATH=[", record.path, "]TOPATH=[",
                record.toPath, "]OFFSET=[", record.offset, "]SIZE=[", record.size, "]SKIP=[", record.skip, "]",
                withLock ? concat(" WITH_LOCK=[", record.pathLocked, "]") : std::string());
}

void HVUtil::printFolderListing(std::string_view folder, const ListedItem& item)
{
    logInfo(__func__, folder, "  : ", item.path, " : ", item.isDir, " : ", item.size);
}

void HVUtil::printFolderContentData(std::string_view title, const std::vector<ListedItem>& items)
{
    logInfo(__func__, title, " *************************************************");
    for (const auto& item : items)
        printFolderListing(title, item);
}

} // namespace Havena
