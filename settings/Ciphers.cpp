#include "settings/Ciphers.h"

#include "core/Constants.h"
#include "settings/Config.h"

#include <Poco/Crypto/Cipher.h>
#include <Poco/Crypto/CipherFactory.h>
#include <Poco/Crypto/CipherKey.h>
#include <Poco/Crypto/Crypto.h>
#include <Poco/DigestEngine.h>
#include <Poco/UUIDGenerator.h>

#include <mutex>

namespace Havena {
namespace {

using Poco::Crypto::Cipher;
using Poco::Crypto::CipherKey;

// Stored files and the user-interface application depend on each of these.
constexpr auto kCipherName = "aes-256-cbc";
constexpr auto kDigestName = "md5";
constexpr int kSeedIterations = 2000;
constexpr auto kExportSalt = "pepnimbo";
constexpr int kExportIterations = 1;
constexpr auto kDefaultExportIv = "6b1f93d2a47c05e8b3596ac07de2481f";

/// Poco sets OpenSSL up whenever its count of live keys and ciphers rises from zero, and frees its part of that when
/// the count falls back, with no lock between the two: when one thread's last cipher goes while another thread makes
/// its first, the heap is corrupted. A save encrypts while file operations decrypt, so one count is taken here for the
/// life of the process.
void holdOpenSsl()
{
    static const bool isHeld = [] {
        Poco::Crypto::initializeCrypto();
        return true;
    }();
    static_cast<void>(isHeld);
}

Cipher::Ptr cipherFor(const CipherKey& key)
{
    return Poco::Crypto::CipherFactory::defaultFactory().createCipher(key);
}

/// Deriving a key takes milliseconds and one seed serves until the next save, so the last key is kept. As plain bytes:
/// a CipherKey would be destroyed at exit after OpenSSL has cleaned up.
CipherKey keyFromSeed(const std::string& seed)
{
    holdOpenSsl();
    static std::mutex mutex;
    static std::string lastSeed;
    static CipherKey::ByteVec key;
    static CipherKey::ByteVec iv;

    const std::lock_guard lock(mutex);
    if (key.empty() || seed != lastSeed) {
        const auto passphrase = Poco::UUIDGenerator::defaultGenerator().createFromName(Poco::UUID::uri(), seed);
        const CipherKey derived(kCipherName, passphrase.toString(), seed, kSeedIterations, kDigestName);
        key = derived.getKey();
        iv = derived.getIV();
        lastSeed = seed;
    }
    return {kCipherName, key, iv};
}

CipherKey exportKey(const std::string& passphrase)
{
    holdOpenSsl();
    const auto configured = fieldOf(firstRecord(loadConfig()), kCfgExportIv);
    const auto iv = Poco::DigestEngine::digestFromHex(configured.empty() ? kDefaultExportIv : configured);
    CipherKey key(kCipherName, passphrase, kExportSalt, kExportIterations, kDigestName);
    if (iv.size() != key.getIV().size())
        throw Poco::InvalidArgumentException(kCfgExportIv);
    key.setIV(iv);
    return key;
}

} // namespace

std::string encryptWithSeed(const std::string& plainText, const std::string& seed)
try {
    return cipherFor(keyFromSeed(seed))->encryptString(plainText, Cipher::ENC_BASE64);
} catch (const std::exception&) {
    return {};
}

std::string decryptStoredValue(const std::string& cipherText, const std::string& seed)
try {
    return cipherFor(keyFromSeed(seed))->decryptString(cipherText, Cipher::ENC_BASE64);
} catch (const std::exception&) {
    return {};
}

std::string encryptConfigString(const std::string& plainText, const std::string& passphrase)
try {
    return cipherFor(exportKey(passphrase))->encryptString(plainText, Cipher::ENC_BASE64);
} catch (const std::exception&) {
    throw int{kExportCipherFailure};
}

} // namespace Havena
