#include "extension/Log.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Havena::sidemark {

void _Log(const std::string& text, const char* function, int line)
{
    const std::string message = text + '\n';
    std::fprintf(stderr, "%s%50s:%3d - %s", "DEBUG ", function, line, message.c_str());
    append(message);
}

void append(const std::string& text)
{
    // One appending write keeps the lines of different threads whole.
    const int file = ::open("FinderSyncLog.txt", O_WRONLY | O_APPEND | O_CLOEXEC);
    if (file < 0)
        return;
    [[maybe_unused]] const ssize_t written = ::write(file, text.data(), text.size());
    ::close(file);
}

} // namespace Havena::sidemark
