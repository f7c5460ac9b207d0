/*
 * Turns counts and sizes into the short texts that the table and the descriptions of rows show.
 */
#include "tests/bench/Wording.h"

#include "tests/bench/Rows.h"

#include <iomanip>
#include <sstream>

namespace Havena::bench {

std::string countText(std::size_t count)
{
    auto text = std::to_string(count);
    // Works from the right, so that a comma doesn't shift the places still to come: 1234567 gets
    // one at 4, then at 1. The signed size lets a short text start at zero or below.
    for (auto position = std::ssize(text) - 3; position > 0; position -= 3)
        text.insert(static_cast<std::size_t>(position), ",");
    return text;
}

std::string sizeText(std::size_t bytes)
{
    for (const auto& [unit, name] : {std::pair{kGiB, " GiB"}, {kMiB, " MiB"}, {kKiB, " KiB"}}) {
        if (bytes >= unit) {
            std::ostringstream text;
            text << std::setprecision(3) << static_cast<double>(bytes) / static_cast<double>(unit) << name;
            return text.str();
        }
    }
    return std::to_string(bytes) + " B";
}

std::string smallFilesText(std::size_t count)
{
    return countText(count) + " files of " + sizeText(kSmallFile);
}

} // namespace Havena::bench
