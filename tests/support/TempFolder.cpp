#include "tests/support/TempFolder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace Havena::test {

TempFolder::TempFolder()
{
    std::string name = std::filesystem::temp_directory_path() / "hvtest-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr)
        throw std::system_error(errno, std::generic_category(), name);
    // On macOS the temporary folder lies behind a link, and the system reports paths without it.
    folder = std::filesystem::canonical(name);
}

TempFolder::~TempFolder()
{
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

} // namespace Havena::test
