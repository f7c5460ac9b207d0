#include "settings/Branding.h"

#include "core/Constants.h"
#include "settings/HVXmlHandler.h"
#include "settings/WatchedFile.h"

namespace Havena {
namespace {

/// Keeps the parsed file while it stays the same: the path of the data folder is made of it.
class BrandingFile {
public:
    static BrandingFile& instance()
    {
        static BrandingFile file;
        return file;
    }

    std::string valueOf(std::string_view key, std::string_view builtIn)
    {
        const std::lock_guard lock(mutex);
        if (const auto revision = watched.revision(kFileCustomXml); revision != parsedRevision) {
            const auto records = readConfigFile(kFileCustomXml);
            record = records.size() == 1 ? records.front() : nullptr;
            parsedRevision = revision;
        }
        return fieldOf(record, key, builtIn);
    }

private:
    std::mutex mutex;
    WatchedFile watched;
    std::optional<std::uint64_t> parsedRevision; // guarded by mutex
    HVRecord record;                             // guarded by mutex
};

} // namespace

std::string getProductName()
{
    const auto name = BrandingFile::instance().valueOf(kCustomProductName, "Havena Drive");
    return name.empty() ? "CustomSkydock" : name;
}

std::string getCompanyName()
{
    const auto name = BrandingFile::instance().valueOf("company", "");
    return name.empty() ? "Havena" : name;
}

std::string getUpdateUrl()
{
    return BrandingFile::instance().valueOf("macupdateurl", "https://updates.havena.example/drive/mac/version.xml");
}

std::string getSupportUrl()
{
    return BrandingFile::instance().valueOf(kCustomSupportUrl, "https://support.havena.example/");
}

} // namespace Havena
