#include "core/Secrets.h"

#include "core/Constants.h"

#include <algorithm>

namespace Havena {
namespace {

constexpr std::string_view kSecretKeys[] = {
    kCfgPassword,
    kCfgDevAuthCode,
    kCfgSsoCookie,
    kCfgHttpProxyPassword,
    kCfgDriveIpcPassword,
    kCfgSslKeyPassphrase,
    kCfgExportIv,
    kCfgExportWord,
    kRmcClientId, // part of the export's passphrase
    // The database's rows of encrypted credentials, and their seed
    "EE",
    "DD",
    "SSO",
    "PP",
    "SS",
};

} // namespace

bool isSecretKey(std::string_view key)
{
    return std::find(std::begin(kSecretKeys), std::end(kSecretKeys), key) != std::end(kSecretKeys);
}

} // namespace Havena
