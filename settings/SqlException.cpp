#include "settings/SqlException.h"

#include "core/Log.h"

#include <sqlite3.h>

#include <span>

namespace Havena {
namespace {

constexpr const char* kPrimaryCodeNames[] = {
    "OK",        "ERROR",      "INTERNAL", "PERM",     "ABORT", "BUSY",     "LOCKED",   "NOMEM", "READONLY",
    "INTERRUPT", "IOERR",      "CORRUPT",  "NOTFOUND", "FULL",  "CANTOPEN", "PROTOCOL", "EMPTY", "SCHEMA",
    "TOOBIG",    "CONSTRAINT", "MISMATCH", "MISUSE",   "NOLFS", "AUTH",     "FORMAT",   "RANGE", "NOTADB",
};

/// An extended code holds its number, counted from 1, above the byte of the primary code.
constexpr int kExtendedCodeStep = 256;
constexpr const char* kIoErrorNames[] = {
    "READ",   "SHORT_READ", "WRITE",   "FSYNC", "DIR_FSYNC", "TRUNCATE",          "FSTAT", "UNLOCK",
    "RDLOCK", "DELETE",     "BLOCKED", "NOMEM", "ACCESS",    "CHECKRESERVEDLOCK", "LOCK",
};

std::string nameIn(std::span<const char* const> names, int index, const char* prefix)
{
    const auto place = static_cast<std::size_t>(index);
    return place < names.size() ? concat(prefix, names[place]) : "UNKNOWN_ERROR";
}

std::string nameOf(int code)
{
    if (code == SqlException::kLayerError)
        return "SQL_LAYER_ERROR";
    if (code == SQLITE_ROW)
        return "SQLITE_ROW";
    if (code == SQLITE_DONE)
        return "SQLITE_DONE";
    if (code > kExtendedCodeStep && code % kExtendedCodeStep == SQLITE_IOERR)
        return nameIn(kIoErrorNames, code / kExtendedCodeStep - 1, "SQLITE_IOERR_");
    return nameIn(kPrimaryCodeNames, code, "SQLITE_");
}

} // namespace

SqlException::SqlException(int code, std::string_view detail)
    : std::runtime_error(concat(nameOf(code), "[]: ", detail)), resultCode(code)
{}

} // namespace Havena
