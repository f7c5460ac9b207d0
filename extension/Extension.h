#pragma once

#include "extension/Host.h"
#include "extension/Settings.h"

#include <vector>

namespace Havena::sidemark {

struct MenuItem {
    int tag;
    std::string title;
    std::string image{};
};

/// Everything that the Finder extension decides. It asks the user-interface application, never the daemon.
/// Without usable settings it is idle: it observes nothing, offers nothing and sends nothing.
class Extension {
public:
    /// Reads the settings in `home`, once, and registers the drive folder and the badges.
    Extension(Host& system, const std::optional<std::string>& home);

    static void beginObserving(const Item& folder);
    static void endObserving(const Item& folder);

    /// Asks for a file's state and does not wait. `show` later gets the badge's identifier, on any thread; the empty
    /// one takes the badge away. Folders get no badge.
    void requestBadge(const Item& item, std::function<void(const std::string& identifier)> show) const;

    /// The menu, like its actions, is about the first selected item alone.
    [[nodiscard]] std::vector<MenuItem> menuFor(const std::vector<Item>& selection) const;

    /// Sends the chosen action and waits for the reply.
    void rightClickMenuAction(const MenuItem& chosen, const Item& target, const std::vector<Item>& selection) const;

private:
    void sendAndWait(const std::string& url) const;

    Host& host;
    std::optional<Settings> settings;
};

} // namespace Havena::sidemark
