#pragma once

#include "tests/support/TempFolder.h"
#include "tests/support/TextMap.h"

#include <optional>

namespace Havena::test {

/// A home folder and an application bundle for one test. While it lives, HOME names the first and the second is the
/// working directory, holding "config.xml" and the TLS files of TlsAuthority::trusted(). Make it the first member of
/// a fixture, before anything reads the environment.
class Sandbox {
public:
    explicit Sandbox(TextMap initialSettings = {});
    ~Sandbox();

    [[nodiscard]] const std::filesystem::path& root() const { return folder.path(); }
    [[nodiscard]] std::filesystem::path home() const { return folder / "home"; }
    [[nodiscard]] std::filesystem::path bundle() const { return folder / "bundle"; }
    /// Where the daemon keeps its data under the built-in branding. Not created here.
    [[nodiscard]] std::filesystem::path dataFolder() const;

    /// Adds to or changes the settings of "config.xml".
    void configure(const TextMap& changes);
    void set(const std::string& key, const std::string& value) { configure({{key, value}}); }
    void unset(const std::string& key);

    /// Replaces "custom.xml".
    void writeBranding(const TextMap& branding) const;
    /// Replaces the administrator's property list.
    void writeAdminDefaults(const TextMap& defaults) const;

private:
    TempFolder folder;
    TextMap settings;
    std::filesystem::path previousDirectory;
    std::optional<std::string> previousHome;
};

} // namespace Havena::test
