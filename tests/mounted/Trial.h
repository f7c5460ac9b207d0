#pragma once

#include "tests/mounted/Steps.h"

namespace Havena::test {

/// Carries out steps (see Steps.h) both in a new folder of the mounted volume and in a plain folder, commits, and
/// checks the three promises:
///
///  A. The volume shows the user's latest changes: each step and the final tree look the same in both places.
///  B. Unless the server was told to fail, it ends up with that tree, and no failure is reported.
///  C. If it was, the user is told, and what did not reach it is in the recovered folder.
///
/// Once a failure other than an upload's can have brought the server's names back, the steps need not go as in the
/// plain folder; what counts is that no content is lost.
///
/// These steps exist besides:
///
///     check            compares the two trees, which lists and caches everything
///     commit           sends what is queued and waits for the end
///     stall            lets the journal run until its next change arrives at the server, which holds it there
///     stall info       the same, up to its next question about a path
///     fail CALL [N]    after N more, the server fails every upload, info, rename, delete or mkdir
///     heal             ends the failures
///     flaky PERCENT SEED   from here on, the server fails that share of the calls that change it and of the
///                      questions about a path: it hangs up without a word, breaks down (500), or refuses
///     fault KIND CALL F [N]    after N more, fails the next CALL about F once, by KIND: drop, break, refuse or
///                      lose (the change is made, and the answer lost); CALL is one of those of fail, or lock
///     answer CALL F A,B,…  the calls of that kind about F (or into the folder F/, "./" for the trial's own; a
///                      question about F/ is one asked with the trailing "/") get
///                      these answers in turn: ok, drop, break, refuse or lose; the calls after them are answered
///     force            asks the journal to send what is queued, without waiting for the end
///     hurry            from here on, a step does not wait until the daemon has seen the last one's close
///
/// Returns what went wrong; empty when the promises held. The daemon can take any number of trials.
std::string runTrial(DaemonRig& rig, const std::string& steps);

/// Runs each trial's steps right after those of the one before, in folders side by side, while the journal still
/// carries out the earlier ones. After every step, no trial may have lost what it wrote (see C); at the end each
/// trial's promises are checked as runTrial() does, once names may have come back. Returns what went wrong in each.
std::vector<std::string> runOverlappingTrials(DaemonRig& rig, const std::vector<std::string>& stepsOfEach);

} // namespace Havena::test
