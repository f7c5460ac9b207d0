/*
 * Runs the benchmark rows and prints their best figures. Words on the command line choose rows by
 * the start of their names; Rows gathers the three kinds of row, and the generic lambdas given to
 * forEach pick the overloads of measure and printRow that fit each kind. The rows run one after
 * the other, and the first that throws ends the run with a failure, while the lines already
 * printed stand.
 */
#include "tests/bench/Table.h"
#include "tests/support/Isolation.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <iomanip>
#include <iostream>

using namespace Havena::bench;

namespace {

constexpr int kUsageError = 2;

constexpr Scale kQuickScale{.largeFile = 2 * kMiB,
                            .hugeFile = 4 * kMiB,
                            .statFiles = 100,
                            .readFiles = 10,
                            .createdFiles = 10,
                            .listedEntries = 1000,
                            .queuedChanges = 100,
                            .appendedFile = 2 * kMiB,
                            .appends = 10,
                            .distantAppends = 5,
                            .distantItems = 10,
                            .rounds = 1};

struct Rows {
    explicit Rows(const Scale& scale) : waits(hungRows(scale)), memory(memoryRows(scale))
    {
        for (const auto& group :
             {localRows(scale), appendRows(scale), distantRows(scale), transferRows(scale), growthRows(scale)})
            timed.insert(timed.end(), group.begin(), group.end());
    }

    template <typename Visit>
    void forEach(Visit visit) const
    {
        // This order is that of the table and of the usage text. for_each takes a copy of visit,
        // so what a visitor gathers must be held by reference.
        std::for_each(timed.begin(), timed.end(), visit);
        std::for_each(waits.begin(), waits.end(), visit);
        std::for_each(memory.begin(), memory.end(), visit);
    }

    [[nodiscard]] bool hasNameStartingWith(const std::string& start) const
    {
        bool found = false;
        forEach([&](const auto& row) { found = found || row.name.starts_with(start); });
        return found;
    }

    std::vector<TimedRow> timed;
    std::vector<WaitRow> waits;
    std::vector<MemoryRow> memory;
};

void printUsage(std::ostream& out, const Rows& rows)
{
    out << "usage: scripts/bench [--quick] [<row>...]\n\n"
           "  --quick  does a little of each work, once, to show that it runs; its figures mean nothing\n"
           "  <row>    runs only the rows whose names begin so:\n\n";
    rows.forEach([&](const auto& row) { out << "  " << std::left << std::setw(24) << row.name << row.work << '\n'; });
}

/// The best time of either side.
Times measure(const TimedRow& row, const Scale& scale)
{
    auto best = row.round();
    for (int round = 1; round < scale.rounds; ++round) {
        const auto times = row.round();
        // The two sides are taken apart: rounds of 2.0 against 1.0 s and 1.8 against 1.2 s give
        // 1.8 against 1.0 s, a pair that no round had.
        best = {std::min(best.ours, times.ours), std::min(best.baseline, times.baseline)};
    }
    return best;
}

/// The best time.
double measure(const WaitRow& row, const Scale& scale)
{
    auto best = row.round();
    for (int round = 1; round < scale.rounds; ++round)
        best = std::min(best, row.round());
    return best;
}

// Measured once, whatever the rounds. The scale is there so that run can call measure alike for
// the three kinds of row.
std::size_t measure(const MemoryRow& row, const Scale& /*scale*/)
{
    return row.measure();
}

/// A handler runs only once the volume has answered the call under way. The default action would end the stand-in
/// server's threads at once, and then wait with the daemon for an answer of theirs.
void exitOnSignals()
{
    // _Exit may be called in a signal handler, and ends the process without running destructors or
    // exit handlers.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, [](int) { std::_Exit(EXIT_FAILURE); });
}

void run(const Rows& rows, const Scale& scale, const std::vector<std::string>& chosen)
{
    Havena::test::isolateProcess();
    exitOnSignals();
    printHead();
    rows.forEach([&](const auto& row) {
        const auto namesRow = [&](const std::string& start) { return row.name.starts_with(start); };
        // Without words the whole table runs; a row that several words match runs once.
        if (chosen.empty() || std::any_of(chosen.begin(), chosen.end(), namesRow))
            printRow(row, measure(row, scale));
    });
}

} // namespace

/// Fails when some work fails, but not for a limit that is missed: times depend on what else the machine does.
int main(int argc, char** argv)
try {
    std::vector<std::string> words(argv + 1, argv + argc);
    // erase takes the option out wherever it stands, which leaves the names of rows in words. An
    // unknown option stays there too, and is turned down below as a name that no row has.
    const auto scale = std::erase(words, "--quick") > 0 ? kQuickScale : Scale{};
    const Rows rows(scale);
    if (std::erase(words, "--help") + std::erase(words, "-h") > 0) {
        printUsage(std::cout, rows);
        return EXIT_SUCCESS;
    }
    // Checked before the first row runs, so that a mistyped last word doesn't show up after a long
    // run. It holds when there are no words.
    if (!std::all_of(words.begin(), words.end(), [&](const auto& word) { return rows.hasNameStartingWith(word); })) {
        printUsage(std::cerr, rows);
        return kUsageError;
    }
    run(rows, scale, words);
    return EXIT_SUCCESS;
} catch (const std::exception& error) {
    std::cerr << "The benchmark has failed: " << error.what() << '\n';
    return EXIT_FAILURE;
}
