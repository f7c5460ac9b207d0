#include "shared/connector/LoginForms.h"

#include "core/Constants.h"
#include "core/Log.h"
#include "core/Text.h"

#include <Poco/Environment.h>

namespace Havena {

namespace {

constexpr int kPasswordMode = 0;
constexpr int kApiLevel = 4;

Form userForm(const HVRecord& settings)
{
    return Form{}.encoded("userid", fieldOf(settings, kCfgProfile));
}

Form withClientIdentification(Form form, const HVRecord& settings)
{
    return form.raw("remote_client_id", fieldOf(settings, kRmcClientId))
        .number("remote_client_api_level", kApiLevel)
        .raw("remote_client_disp_name", clientDisplayName(settings))
        .raw("remote_client_app_version", fieldOf(settings, kRmcClientAppVersion))
        .raw("remote_client_os_type", fieldOf(settings, kRmcClientOsType))
        .raw("remote_client_os_version", fieldOf(settings, kRmcClientOsVersion))
        .raw("remote_client_type", fieldOf(settings, kRmcClientType, "0"));
}

} // namespace

int loginModeOf(const HVRecord& settings)
{
    return parseInteger<std::int32_t>(fieldOf(settings, kCfgLoginMode)).value_or(kPasswordMode);
}

std::string clientDisplayName(const HVRecord& settings)
{
    return fieldOf(settings, kRmcClientDispName) + " (" + Poco::Environment::nodeName() + ")";
}

Form identityForm(const HVRecord& settings)
{
    return withClientIdentification(userForm(settings), settings);
}

Form maskedIdentityForm(const HVRecord& settings)
{
    const auto masked = std::make_shared<HVFields>(settings ? *settings : HVFields{});
    (*masked)[kRmcClientId] = "*********";
    return identityForm(masked);
}

std::optional<Form> guestLoginForm(const HVRecord& settings, bool skipTwoFactor)
{
    const bool usesPassword = loginModeOf(settings) == kPasswordMode;
    const auto credential = fieldOf(settings, usesPassword ? kCfgPassword : kCfgDevAuthCode);
    if (credential.empty()) {
        const bool isEmptyCode = !usesPassword && hasField(settings, kCfgDevAuthCode);
        rootLog.error(isEmptyCode ? "No dev auth code available" : "Cannot find plain text key for Guest Login");
        return std::nullopt;
    }
    const auto form = userForm(settings).encoded(usesPassword ? "password" : "dsc", credential);
    return withClientIdentification(form, settings).number("no2facode", skipTwoFactor ? 1 : 0);
}

Form twoFactorForm(const HVRecord& settings, const std::string& code, const std::string& token)
{
    return withClientIdentification(userForm(settings).encoded("code", code).raw("token", token), settings);
}

} // namespace Havena
