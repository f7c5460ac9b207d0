/*
 * Sets up a private home and bundle folder for a test, points HOME and the working directory at
 * them, and restores both at the end. The settings are kept in memory, and each change writes the
 * whole "config.xml" anew.
 */
#include "tests/support/Sandbox.h"

#include "tests/support/Encoding.h"
#include "tests/support/Files.h"
#include "tests/support/Tls.h"

#include <cstdlib>

namespace Havena::test {

namespace fs = std::filesystem;

namespace {

/// In one step, since the daemon may be reading the file.
void replaceFile(const fs::path& file, const std::string& content)
{
    // The draft lies in the same folder, so the rename stays within one file system and a reader
    // finds either the old content or the new, never half of it.
    const fs::path draft = file.string() + ".new";
    writeFile(draft, content);
    fs::rename(draft, file);
}

void writeConfigFile(const fs::path& file, const TextMap& settings)
{
    replaceFile(file, encoding::xmlDocument("configs", encoding::recordElement("config", settings)));
}

} // namespace

Sandbox::Sandbox(TextMap initialSettings) : settings(std::move(initialSettings)), previousDirectory(fs::current_path())
{
    // Stays without a value when HOME was not set, so that the destructor removes the variable
    // instead of leaving it empty.
    if (const char* value = std::getenv("HOME"))
        previousHome = value;
    fs::create_directory(home());
    ::setenv("HOME", home().c_str(), 1);
    configure({});
    TlsAuthority::trusted().writeBundleFiles(bundle());
    fs::current_path(bundle());
}

Sandbox::~Sandbox()
{
    std::error_code ignored;
    // Leaves the bundle before the folder member is destroyed, which happens after this body. The
    // error code keeps a failure from throwing out of the destructor.
    fs::current_path(previousDirectory, ignored);
    if (previousHome)
        ::setenv("HOME", previousHome->c_str(), 1);
    else
        ::unsetenv("HOME");
}

fs::path Sandbox::dataFolder() const
{
    return home() / "Library/Application Support/Havena/Havena Drive/data";
}

void Sandbox::configure(const TextMap& changes)
{
    for (const auto& [key, value] : changes)
        settings[key] = value;
    writeConfigFile(bundle() / "config.xml", settings);
}

void Sandbox::unset(const std::string& key)
{
    settings.erase(key);
    // With no changes to merge, this just writes the remaining settings; configure() alone could
    // never drop a key.
    configure({});
}

void Sandbox::writeBranding(const TextMap& branding) const
{
    writeConfigFile(bundle() / "custom.xml", branding);
}

void Sandbox::writeAdminDefaults(const TextMap& defaults) const
{
    std::string entries;
    for (const auto& [key, value] : defaults)
        entries += encoding::textElement("key", key) + encoding::textElement("string", value) + "\n";
    replaceFile(home() / "Library/Preferences/com.kilnworks.havena.defaultcfg.plist",
                encoding::xmlDocument("plist", "<dict>\n" + entries + "</dict>\n"));
}

} // namespace Havena::test
