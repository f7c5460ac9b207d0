/*
 * Prints the results as a table, a line for a row once its figures are in. The verdict is worked
 * out here, from what was measured and the row's limit. Wait and memory rows have no baseline, so
 * its cell and that of the ratio stay empty.
 */
#include "tests/bench/Table.h"

#include "tests/bench/Wording.h"

#include <Poco/NumberFormatter.h>

#include <array>
#include <iomanip>
#include <iostream>
#include <ratio>

namespace Havena::bench {
namespace {

using Poco::NumberFormatter;

// Least widths: std::setw doesn't cut a longer text, which pushes the rest of its line to the
// right.
constexpr std::array kWidths{46, 10, 10, 5, 19, 5};
/// What a row may take beyond its round trips, for the work on either end.
constexpr double kTripMargin = 1.25;

void printLine(const std::array<std::string, kWidths.size()>& cells, char padding = ' ')
{
    for (std::size_t column = 0; column < cells.size(); ++column)
        std::cout << "| " << std::left << std::setfill(padding) << std::setw(kWidths[column]) << cells[column] << ' ';
    std::cout << '|' << std::endl;
}

std::string timeText(double seconds)
{
    return NumberFormatter::format(seconds * std::milli::den, 1) + " ms";
}

std::string verdict(bool holds)
{
    return holds ? "yes" : "NO";
}

} // namespace

void printHead()
{
    printLine({"work", "ours", "baseline", "ratio", "at most", "holds"});
    // Empty cells filled with dashes give the line that Markdown wants below the head.
    printLine({}, '-');
}

void printRow(const TimedRow& row, const Times& best)
{
    const auto ratio = best.ours / best.baseline;
    const auto& trips = row.trips;
    const bool isByTrips = trips.count > 0;
    // 20 round trips of 100 ms allow 1.25 * 20 * 0.1 = 2.5 s, whatever the baseline took. Without
    // trips, a limit of 2 and a baseline of 0.3 s allow 0.6 s.
    const auto most =
        isByTrips ? kTripMargin * static_cast<double>(trips.count) * std::chrono::duration<double>(trips.each).count()
                  : row.limit * best.baseline;
    printLine({row.work, timeText(best.ours), timeText(best.baseline), NumberFormatter::format(ratio, 2),
               isByTrips ? countText(trips.count) + " round trips"
                         : NumberFormatter::format(row.limit) + " x " + row.baseline,
               verdict(best.ours <= most)});
}

void printRow(const WaitRow& row, double seconds)
{
    printLine({row.work, timeText(seconds), "", "", timeText(row.limit), verdict(seconds <= row.limit)});
}

void printRow(const MemoryRow& row, std::size_t bytes)
{
    printLine({row.work, sizeText(bytes), "", "", sizeText(row.limit), verdict(bytes <= row.limit)});
}

} // namespace Havena::bench
