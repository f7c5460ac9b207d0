#pragma once

#include "core/Record.h"
#include "shared/connector/Parameters.h"

#include <optional>
#include <string>

// The bodies of the login-related requests, made from the settings.

namespace Havena {

/// 0, the password mode, when the setting is missing or no number.
int loginModeOf(const HVRecord& settings);

/// The name under which the server shows this client.
std::string clientDisplayName(const HVRecord& settings);

/// The user and the client's identification.
Form identityForm(const HVRecord& settings);
/// The same fit for the log: without the client's identifier.
Form maskedIdentityForm(const HVRecord& settings);

/// Nothing, and a line in the log, when the login mode's credential is missing.
std::optional<Form> guestLoginForm(const HVRecord& settings, bool skipTwoFactor);

Form twoFactorForm(const HVRecord& settings, const std::string& code, const std::string& token);

} // namespace Havena
