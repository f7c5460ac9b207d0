#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>

namespace Havena::sidemark {

/// A file or folder that Finder names.
struct Item {
    std::string path;
    /// Its file-path URL, for the log.
    std::string url;
};

struct Badge {
    const char* identifier;
    const char* image;
    const char* label;
};

/// The top level of a property list, each value in its text form.
using Dictionary = std::map<std::string, std::string>;

/// The body of a reply, whatever its status; empty when the request failed.
using Reply = std::optional<std::string>;

/// What the extension needs of the system around it. Sidemark.mm answers with Finder and Foundation.
class Host {
public:
    virtual ~Host() = default;

    virtual std::string bundlePath() = 0;
    /// Empty when the file is missing or holds no dictionary.
    virtual std::optional<Dictionary> readPropertyList(const std::string& path) = 0;

    virtual void observeFolder(const std::string& path) = 0;
    virtual void registerBadge(const Badge& badge) = 0;

    /// Starts an HTTP GET and does not wait for it. `done` runs exactly once, on any thread.
    virtual void get(const std::string& url, std::function<void(const Reply&)> done) = 0;
};

} // namespace Havena::sidemark
