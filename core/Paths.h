#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Havena {

/// The path without one trailing "/" or "\". A path that is only a separator stays.
[[nodiscard]] std::string removeTrailingSeparator(std::string_view path);

struct PathParts {
    std::string parent;
    std::string name;
};

/// Cuts at the last "/" or "\". The parent of "/a" is empty, as is the name of "/a/". In a path that holds a "\",
/// all of the parent's separators become "\".
[[nodiscard]] PathParts splitPath(std::string_view path);

/// Whether `path` is `folder` or lies below it, by whole "/"-separated names. A trailing "/" of `folder` is ignored,
/// so "/" and "" hold every absolute path.
[[nodiscard]] bool isAtOrUnder(std::string_view path, std::string_view folder);

/// Whether libfuse has given the name to a file that was deleted while open.
[[nodiscard]] inline bool isHiddenName(std::string_view name)
{
    return name.starts_with(".fuse_hidden");
}

/// Whether the path names an application's scratch file, which is neither locked, uploaded nor recovered.
[[nodiscard]] bool isTemporaryName(std::string_view path);

/// The text in Unicode normal form C; nothing when it is not valid UTF-8.
[[nodiscard]] std::optional<std::string> toNfc(std::string_view text);

} // namespace Havena
