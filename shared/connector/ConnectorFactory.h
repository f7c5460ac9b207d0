#pragma once

#include "shared/connector/HVConnector.h"

#include <memory>
#include <string>

namespace Havena {

/// Reads "name=value, name=value". A pair without exactly one "=", or with a line break inside, is skipped.
/// `userName`, when given, receives the value of the cookie that names the logged-in user, if there is one.
CookieList parseCookieString(const std::string& text, std::string* userName = nullptr);

/// A connector of its own for a short task, logged in from the stored cookies (single sign-on) or credentials.
/// Use it only when `ok` is true; it is null when single sign-on has no cookies.
std::shared_ptr<HVConnector> createConnector(const HVRecordList& records, bool& ok, bool skipTwoFactor);

} // namespace Havena
