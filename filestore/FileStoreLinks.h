/*
 * Joins two interfaces of the lower layers in one process-wide object, which answers them about
 * the cache, file sizes, lock expiry and transfers.
 */
#pragma once

#include "core/NotifierLinks.h"
#include "session/FileStoreView.h"

namespace Havena {

/// What the layers below ask of the file store.
class FileStoreLinks final : public FileStoreView, public TransferCounts {
public:
    static FileStoreLinks& instance();

    void initializeCache(bool clean) override;
    std::optional<std::int64_t> sizeOf(const std::string& volumePath) override;
    std::chrono::milliseconds lockExpiration() override;
    // Derived from isJournalEmpty(), so that the two answers follow one source.
    bool hasPendingUploads() override { return !isJournalEmpty(); }

    [[nodiscard]] std::uint32_t pendingUploads() const override;
    [[nodiscard]] std::uint32_t uploadsInProgress() const override;
    [[nodiscard]] std::uint32_t activeDownloads() const override;
    [[nodiscard]] bool isJournalEmpty() const override;
};

} // namespace Havena
