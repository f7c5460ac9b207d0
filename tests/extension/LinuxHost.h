#pragma once

#include "extension/Host.h"

#include <future>
#include <vector>

namespace Havena::sidemark {

/// Takes the place of Finder and Foundation: reads real XML property lists, sends real requests, and notes what the
/// extension registers. Its end waits for the requests that are under way.
class LinuxHost final : public Host {
public:
    std::string bundlePath() override { return "/Sidemark.appex"; }
    std::optional<Dictionary> readPropertyList(const std::string& path) override;
    void observeFolder(const std::string& path) override { observedFolders.push_back(path); }
    void registerBadge(const Badge& badge) override { badges.push_back(badge); }
    void get(const std::string& url, std::function<void(const Reply&)> done) override;

    [[nodiscard]] size_t requestCount() const { return requests.size(); }

    std::vector<std::string> observedFolders;
    std::vector<Badge> badges;

private:
    std::vector<std::future<void>> requests;
};

} // namespace Havena::sidemark
