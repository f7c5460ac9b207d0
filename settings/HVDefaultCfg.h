#pragma once

#include "core/Record.h"

#include <string>
#include <string_view>

namespace Havena {

/// The user's home folder without a trailing "/".
[[nodiscard]] std::string getHomeDirectory();

/// What an administrator has preset for this user, as it stood at construction: the strings of an XML property list,
/// by their keys. A missing, binary or damaged file gives what could be read of it, in silence.
class HVDefaultCfg {
public:
    HVDefaultCfg() { load(); }

    [[nodiscard]] static std::string getPath();

    /// Replaces "${USER}", then "${HOME}".
    [[nodiscard]] static std::string expandVariables(std::string_view text);

    /// With its variables expanded; empty when the key is absent.
    [[nodiscard]] std::string getValue(std::string_view key) const;

private:
    void load();

    HVFields values;
};

} // namespace Havena
