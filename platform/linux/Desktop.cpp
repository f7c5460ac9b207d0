#include "platform/Desktop.h"

#include "platform/Launch.h"

namespace Havena::platform {

std::error_code showFolder(const std::string& path)
{
    // On some desktops xdg-open stays for as long as the window does.
    return launch({"xdg-open", asOperand(path)}, LaunchMode::Detach);
}

std::error_code revealFolder(const std::string& path)
{
    return showFolder(path);
}

} // namespace Havena::platform
