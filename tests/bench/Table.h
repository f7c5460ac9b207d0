#pragma once

#include "tests/bench/Rows.h"

// The table of results, in Markdown. Each line goes to the standard output as soon as it is known.

namespace Havena::bench {

void printHead();
void printRow(const TimedRow& row, const Times& best);
void printRow(const MemoryRow& row, std::size_t bytes);
void printRow(const WaitRow& row, double seconds);

} // namespace Havena::bench
