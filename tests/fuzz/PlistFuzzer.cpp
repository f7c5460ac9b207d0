// The input is the administrator's property list.

#include "core/Constants.h"
#include "core/Secrets.h"
#include "settings/Config.h"
#include "settings/FsDB.h"
#include "settings/HVDefaultCfg.h"
#include "tests/fuzz/Fuzzer.h"
#include "tests/support/Files.h"
#include "tests/support/Sandbox.h"

#include <Poco/String.h>

namespace Havena::test {
namespace {

constexpr auto kConfiguredUrl = "https://files.example";

// Checks one setting against the order of precedence: an override, then "config.xml", then a
// default. The sandbox configures only the URL, so that key alone shows that a default does not
// replace a configured value.
void checkSetting(const DefaultCfgKey& key, const HVDefaultCfg& defaults, const HVRecord& settings)
{
    const auto value = fieldOf(settings, key.cfgKey);
    const auto stored = FsDB::instance().getValue(kSectionConfig, key.cfgKey);
    const auto forced = defaults.getValue(std::string(key.defaultCfgKey) + "_override");
    require(value == Poco::trim(value), "values are trimmed");
    if (!forced.empty())
        require(value == forced, "an override wins");
    else if (key.cfgKey == std::string_view(kCfgUrl))
        require(value == kConfiguredUrl, "a default gives way to config.xml");
    else
        require(!value.empty() || defaults.getValue(key.defaultCfgKey).empty(), "a default fills an empty setting");

    // A secret must not be stored even when it is forced. For other keys without an override both
    // sides are empty, which shows that a default is applied but not stored.
    if (isSecretKey(key.cfgKey))
        require(stored.empty(), "a secret is not stored in the clear");
    else
        require(stored == forced, "overrides are stored, and nothing else");
}

} // namespace

void checkInput(std::string_view input)
{
    static const Sandbox sandbox({{kCfgUrl, kConfiguredUrl}});
    // Must be in place before loadConfig() and HVDefaultCfg read it.
    writeFile(HVDefaultCfg::getPath(), input);

    const auto settings = firstRecord(loadConfig());
    const HVDefaultCfg defaults;
    for (const auto& key : kDefaultCfgKeyMap)
        checkSetting(key, defaults, settings);

    // Overrides left in the database would make the next input's result depend on this one.
    if (!FsDB::instance().getValues(kSectionConfig)->empty())
        FsDB::instance().clearConfig();
}

} // namespace Havena::test
