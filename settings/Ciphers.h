#pragma once

#include <string>

// Both ciphers are AES-256-CBC and write Base64 in lines of 72 characters.

namespace Havena {

/// Encrypts a credential for the settings database; empty on failure.
[[nodiscard]] std::string encryptWithSeed(const std::string& plainText, const std::string& seed);

/// The reverse; empty for a damaged text or a wrong seed.
[[nodiscard]] std::string decryptStoredValue(const std::string& cipherText, const std::string& seed);

/// What encryptConfigString throws.
inline constexpr int kExportCipherFailure = 42;

/// Encrypts the configuration export for the user-interface application, which must use the same initialisation vector:
/// the setting "exportiv" (32 hexadecimal digits) or, when that is missing or empty, the built-in one.
[[nodiscard]] std::string encryptConfigString(const std::string& plainText, const std::string& passphrase);

} // namespace Havena
