#pragma once

#include <string_view>

struct fuse_context;

namespace Havena {

/// Whether a process of this name makes Finder's previews and thumbnails.
bool isQuickLookThumbnailer(std::string_view processName);

/// True when the request comes from a thumbnailer, which would download every file of a folder that is merely viewed,
/// and the user has not enabled previews.
bool preventQuickViewAccess(const fuse_context* context);

} // namespace Havena
