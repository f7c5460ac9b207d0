#include "settings/HVDefaultCfg.h"

#include "core/Text.h"
#include "platform/System.h"
#include "settings/XmlReader.h"

#include <Poco/Exception.h>
#include <Poco/Path.h>
#include <Poco/String.h>

namespace Havena {
namespace {

/// Takes each string, at whatever depth, for the value of the key before it. The first string of a key wins.
class PLISTHandler final : public XmlReader {
public:
    explicit PLISTHandler(HVFields& target) : values(target) {}

private:
    void enter(const std::string& element) override
    {
        if (element == "key")
            key.clear();
    }

    void leave(const std::string& element) override
    {
        if (element == "key")
            key = Poco::trim(text);
        else if (element == "string" && !key.empty())
            values.emplace(key, Poco::trim(text));
        text.clear();
    }

    HVFields& values;
    std::string key;
};

} // namespace

std::string getHomeDirectory()
{
    auto home = Poco::Path::home();
    if (home.ends_with('/'))
        home.pop_back();
    return home;
}

std::string HVDefaultCfg::getPath()
{
    return getHomeDirectory() + "/Library/Preferences/com.kilnworks.havena.defaultcfg.plist";
}

void HVDefaultCfg::load()
{
    try {
        PLISTHandler(values).parseFile(getPath());
    } catch (const Poco::Exception&) {
        // Most users have no such file, and what was read before a fault counts.
    }
}

std::string HVDefaultCfg::expandVariables(std::string_view text)
{
    return replaceAll(replaceAll(text, "${USER}", platform::userName()), "${HOME}", getHomeDirectory());
}

std::string HVDefaultCfg::getValue(std::string_view key) const
{
    const auto found = values.find(key);
    return found == values.end() ? std::string() : expandVariables(found->second);
}

} // namespace Havena
