/*
 * Passes folders to the "open" command, which shows the folder's contents or, with -R, selects it
 * in Finder.
 */
#include "platform/Desktop.h"

#include "platform/Launch.h"

namespace Havena::platform {

std::error_code showFolder(const std::string& path)
{
    return launch({"open", asOperand(path)}, LaunchMode::Wait);
}

std::error_code revealFolder(const std::string& path)
{
    return launch({"open", "-R", asOperand(path)}, LaunchMode::Detach);
}

} // namespace Havena::platform
