#pragma once

#include "core/Record.h"

#include <cstdint>

// Whatever here uses the database throws, as FsDB::instance() does, while its file cannot be opened.

namespace Havena {

/// The effective configuration, in records that are the caller's own; none when "config.xml" has no record. A setting
/// is, by falling rank: the administrator's override, what "config.xml" says, what getDBSettings() says and, if that
/// leaves it missing or empty, the administrator's default. `dump` logs every stage.
[[nodiscard]] HVRecordList loadConfig(bool dump = false);

/// Grows whenever the database's settings, "config.xml" or the administrator's defaults change: at once for a write
/// through FsDB, within a tenth of a second for the files and another process's write to the database. Cheap enough
/// for every file operation.
[[nodiscard]] std::uint64_t configStamp();
/// The same after a look at every source now, which takes system calls. Take it before loadConfig(): what that returns
/// is good while configStamp() stays.
[[nodiscard]] std::uint64_t currentConfigStamp();

/// One record: the stored settings with their defaults, the decrypted credentials and what describes this client.
[[nodiscard]] HVRecordList getDBSettings();

/// Stores, in one transaction, those settings of record 0 that the user may change, the credentials encrypted under a
/// new seed. The connection settings and credentials that the record lacks are added to it, and stored, as empty.
/// False when nothing could be stored.
bool setSettings(const HVRecordList& records);

/// Logs the records, with the secrets masked.
void dumpConfigRecords(const HVRecordList& records);

/// The database's "lockonupdate", which is on until it is stored otherwise. "config.xml" has no say.
[[nodiscard]] bool isLockOnUpdateEnabled();

} // namespace Havena
