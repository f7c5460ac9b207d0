// Named sequences of steps that are easy to get wrong. Steps.h and Trial.h explain the language.

#include "tests/mounted/Trial.h"

namespace Havena::test {
namespace {

struct Sequence {
    const char* name;
    const char* given;
    const char* steps;
};

// clang-format off
const Sequence kContents[] = {
    {"NewFiles", "", "write a 5000; write empty 0; mkdir d; mkdir d/e; write d/e/b 9"},
    {"EditsInPlace", "a b c=5000", "append a 9; patch b 3 4; patch c 140000 9"},
    {"EditsInSeveralRuns", "a", "append a 9; commit; append a 9; commit; write a 3; commit; append a 9"},
    {"Truncations", "a b c", "truncate a 9; truncate b 0; truncate c 5000"},
    {"TruncationOnOpening", "a b", "write a 0; write b 9"},
    {"TruncationThroughAHandle", "a", "open #1 a; truncate #1 9; truncate #1 20; read #1"},
    {"TruncationByNameWhileOpen", "a", "open #1 a; truncate a 9; commit; append #1 9"},
    {"LastOfTwoHandlesSends", "a", "open #1 a; open #2 a; append #1 9; close #1; commit; close #2"},
    {"ListingKeepsAnUnsentEdit", "a", "append a 9; refresh .; stat a; append a 9; read a"},
    {"ListingKeepsAnOpenEdit", "a", "open #1 a; append #1 9; commit; refresh .; stat a; append a 9"},
    {"ListingKeepsANewOpenFile", "", "create #1 a; commit; append #1 9; refresh .; stat a; read a"},
    {"ListingKeepsAnEditOnItsWay", "a", "append a 9; stall; append a 9; stall; refresh .; stat a; append a 9"},
    {"EditDuringItsUpload", "a", "append a 9; stall; write a 5000"},
};

const Sequence kRenames[] = {
    {"PlainRenameAndMove", "a b d/", "mv a c; mv b d/b"},
    {"EditThenRename", "f", "write f 9; mv f g"},
    {"NewFileThenRename", "", "write f 9; mv f g"},
    {"RenameThenEdit", "f", "mv f g; append g 9"},
    {"RenameThenReuseTheName", "f", "mv f g; write f 9; read g"},
    {"Chain", "a", "mv a b; mv b c"},
    {"ChainWithEdits", "a", "append a 9; mv a b; append b 9; mv b c; append c 9"},
    {"ThereAndBack", "a", "mv a b; mv b a"},
    {"Rotation", "a b c", "mv c d; mv b c; mv a b; write a 9"},
    {"Swap", "a b", "mv a t; mv b a; mv t b"},
    {"SwapOfEditedFiles", "a b", "append a 9; append b 20; mv a t; mv b a; mv t b"},
    {"SwapOfFolders", "d/a e/b", "append d/a 9; mv d t; mv e d; mv t e"},
    {"UncachedOverCached", "a=9 b=9", "read b; mv a b; read b"},
    {"UncachedOverEdited", "a b", "append b 9; mv a b"},
    {"NewFileOverAnother", "b", "write a 9; mv a b"},
    {"NewFileOverAnotherThenDeleted", "b", "write a 9; mv a b; rm b"},
    {"NewFileOverAnotherThenMovedOn", "b", "write a 9; mv a b; mv b c"},
    {"OntoADeletedName", "s t", "rm t; mv s t"},
    {"EditThenRenameItsFolder", "d/a d/b", "append d/a 9; mv d e"},
    {"DeleteThenRenameItsFolder", "d/a d/b", "rm d/a; mv d e"},
    {"RenameThenRenameItsFolder", "p/q", "mv p/q p/r; mv p z"},
    {"NewFolderThenRename", "a", "mkdir d; write d/x 9; mv a d/a; mv d e"},
    {"FolderTakesItsRecordsAlong", "d/a e/a=9", "read d/a; mv d t; mv e d; commit; append d/a 9; append t/a 9"},
    {"FolderWithALongerName", "d/a d2/a", "append d2/a 9; mv d e"},
    {"UnlistedFolderBeforeTheServerKnows", "d/e/a", "mv d x; mv x/e y; ls y; read y/a"},
    {"UncachedFileBeforeTheServerKnows", "d/a", "mv d/a d/b; mv d e; read e/b"},
    {"ListingBeforeTheServerKnows", "a d/b", "mv a c; mv d e; refresh .; refresh e; mv e/b b; refresh e"},
    {"FolderOntoAnEmptyOne", "d/a e/", "mv d e"},
    {"FolderOntoAFullOne", "d/a e/b", "mv d e"},
    {"FolderIntoItsFormerChild", "d/e/a", "mv d/e e; mv d e/d"},
    {"WhileOpen", "a", "open #1 a; append #1 9; mv a b; append #1 9"},
    {"FolderWhileOpen", "d/a", "open #1 d/a; append #1 9; mv d e; commit; close #1"},
    {"OverAnOpenFile", "a b", "open #1 b; mv a b; read #1; append #1 9"},
    {"BeforeTheSnapshot", "a", "append a 9; stall info; mv a b"},
    {"FolderBeforeTheSnapshot", "d/a", "append d/a 9; stall info; mv d e; mkdir d; write d/a 5"},
    {"DuringTheFirstUpload", "", "write a 9; stall; mv a b; append b 9"},
    {"DuringTheServersRename", "d/a d/b", "mv d e; stall; read e/a; mv e f; refresh .; read f/b"},
};

const Sequence kDeletes[] = {
    {"FilesAndFolders", "a d/b d/e/c", "rm a; rmtree d"},
    {"FolderWithEntries", "d/a", "rmdir d"},
    {"DeleteCreateDelete", "a", "rm a; write a 9; rm a"},
    {"CreateDeleteCreate", "", "write a 9; rm a; write a 20"},
    {"DeleteThenCreate", "a", "rm a; write a 9"},
    {"EditThenDelete", "a", "append a 9; rm a"},
    {"RenameThenDelete", "a", "mv a b; rm b"},
    {"DeleteCreateRename", "a", "rm a; write a 9; mv a b"},
    {"FolderDeletedAndMadeAgain", "d/a b", "rmtree d; mkdir d; mv b d/b; write d/c 9; rm d/b"},
    {"FileBecomesAFolder", "a", "rm a; mkdir a; write a/b 9"},
    {"FolderBecomesAFile", "d/a", "rmtree d; write d 9; refresh ."},
    {"MovedOutBeforeItsFolderGoes", "d/a d/b", "mv d/a a; rmtree d"},
    {"MovedIntoAFolderThatGoes", "a", "mkdir d; mv a d/a; rmtree d"},
    {"ListingDoesNotBringItBack", "a d/b", "rm a; rmtree d; refresh .; stall; refresh ."},
    {"WhileOpen", "a", "open #1 a; rm a; commit; read #1; append #1 9; write a 20; close #1"},
    {"NewFileWhileOpen", "", "create #1 a; append #1 9; rm a"},
    {"DuringItsFirstUpload", "", "write a 9; stall; rm a"},
    {"BeforeTheSnapshot", "a", "append a 9; stall info; rm a"},
    {"CreatedDuringItsDelete", "a", "rm a; stall; write a 9; refresh ."},
    {"RightAfterClosing", "a", "hurry; append a 9; rm a; write a 20; mv a b; write c 9; rm c"},
};

const Sequence kTemporaryNames[] = {
    {"StayOnTheVolume", "", "write ~a 9; write b.tmp 9; mv b.tmp c.tmp; commit; refresh ."},
    {"DraftBecomesANewFile", "", "write a.tmp 9; commit; mv a.tmp a"},
    {"DraftReplacesAFile", "a", "write a.tmp 9; mv a.tmp a"},
    {"DraftRenamedWhileOpen", "a", "create #1 a.tmp; append #1 9; mv a.tmp a; commit; append #1 9"},
    {"DraftReplacesAFileOnItsWay", "a", "append a 9; stall info; write n.tmp 20; mv n.tmp a"},
    {"DraftMovesOn", "", "write a.tmp 9; mv a.tmp a; mv a b"},
    {"DraftInAFolderThatMoves", "d/", "write d/a.tmp 9; mv d/a.tmp d/a; mv d e"},
    {"SaveWithABackup", "a", "write n.tmp 9; mv a ~a; mv n.tmp a; read ~a; rm ~a"},
    {"SaveWithABackupTwice", "a", "mv a ~a; write a 9; rm ~a; commit; mv a ~a; write a 20; rm ~a"},
    {"BackupIsPutBack", "a", "mv a ~a; commit; mv ~a a"},
    {"EditedBackupIsPutBack", "a", "mv a ~a; append ~a 9; mv ~a a"},
    {"FileOutOfASafeSaveFolder", "a", "mkdir a.sb-1; write a.sb-1/a 9; mv a.sb-1/a a; rmdir a.sb-1"},
    {"NewPackage", "", "mkdir p.sb-1; mkdir p.sb-1/e; mkdir p.sb-1/f; write p.sb-1/e/a 9; commit; mv p.sb-1 p"},
    {"ReplacedPackage", "p/a p/b", "mkdir p.sb-1; write p.sb-1/a 9; mv p p.sb-2; mv p.sb-1 p; rmtree p.sb-2"},
};

const Sequence kFailures[] = {
    {"Upload", "a", "append a 9; write b 9; fail upload"},
    {"UploadOfATruncation", "a", "truncate a 9; fail upload"},
    {"UploadOfADraft", "a", "write a.tmp 9; mv a.tmp a; fail upload"},
    {"UploadInAPackage", "", "mkdir p.sb-1; write p.sb-1/a 9; mv p.sb-1 p; fail upload"},
    {"UploadThenRename", "a", "append a 9; fail upload; commit; heal; mv a b"},
    {"UploadThenRenameItsFolder", "d/a", "append d/a 9; fail upload; commit; heal; mv d e"},
    {"UploadAheadOfARename", "d/a", "append d/a 9; mv d/a d/b; mv d e; fail upload"},
    {"UploadThenAnotherFileTakesTheName", "a", "append a 9; mv a b; write a 20; fail upload 1"},
    {"UploadOfANewerVersion", "a", "append a 9; stall; append a 9; fail upload"},
    {"RenameAheadOfAnEdit", "a", "mv a b; append b 9; fail rename"},
    {"RenameWithinASwap", "a b", "mv a t; mv b a; mv t b; fail rename 1"},
    {"MoveOutOfAFolderThatGoes", "d/a", "mv d/a a; rmdir d; fail rename"},
    {"RenameBeforeTheNameIsReused", "a", "mv a b; write a 9; fail rename"},
    {"Delete", "a", "rm a; fail delete"},
    {"NewFolder", "", "mkdir d; write d/a 9; fail mkdir"},
    {"NewFolderSetAsideAndMadeAgain", "",
     "mkdir d; fail mkdir; commit; heal; mv d ~d; mkdir d; write d/a 9; write ~d/a 20; commit; rmtree ~d; fail upload 9"},
    {"NewFoldersTurnedInsideOut", "", "mkdir d; mkdir d/e; fail mkdir; commit; heal; mv d/e ~e; mv d ~e/d"},
    {"QuestionBeforeARename", "a", "mv a b; fail info"},
    {"QuestionBeforeADelete", "a", "rm a; fail info"},
    {"FileComesBackWhereAFolderWasMade", "d/ e/",
     "fault refuse rename e; mv e p; mv d e; mkdir e/b; write p/b 9; commit; refresh .; rmdir e/b"},
    {"RefusedRenameOntoAnOpenFileThenOntoItself", "a b", "open #1 b; fault refuse lock a; mv a b; mv b b; append #1 9"},
    {"RefusedRenameOntoAnOpenFileThenItsFolderMoves", "d/b d2/c",
     "open #1 d2/c; fault refuse lock d/b; mv d/b d2/c; mv d2 d/d; append #1 9"},
    // Folder d is never made on the server, so d/e stays e there, and the folder shown as e must not take it over: the
    // delete of what is shown as e/e would take e/a along.
    {"TwoFoldersNeverStandForOne", "e/w",
     "answer mkdir d drop,drop; mkdir d; mv e d/e; mv d e; write e/e/a 2600; mv e/e/w e/b; mv e/e/a e/a; "
     "mv e/b e/e/e; rmtree e/e"},
    // The move out of d fails, and so does the delete of d: d shows again, and a stays the name of the file, so that
    // deleting what d holds leaves it alone.
    {"FailedMoveOutOfAFolderWhoseDeleteFailed", "d/b",
     "write d/a 30; commit; answer info d/a break; answer info d break; mv d/a a; rmtree d; commit; refresh .; ls d; "
     "rm d/a; commit"},
    // The move fails, and a folder that the server failed to delete stands where the file is shown: the file keeps
    // its name, and a new file under its old name does not overwrite it on the server.
    {"FailedMoveWhereADeletedFolderCameBack", "a e/w",
     "write a 30; commit; answer info e break; rmtree e; answer move a break; mv a e; commit; refresh .; write a 40"},
    // The server makes the change but its answer is lost: what the volume sent there is its own at the next look.
    {"UploadWhoseAnswerWasLost", "a", "answer upload a lose; append a 9; commit; append a 9"},
    {"NewFileWhoseUploadAnswerWasLost", "", "answer upload z lose; write z 30; commit; append z 9"},
    {"MoveWhoseAnswerWasLost", "a", "read a; answer rename a lose; answer info a ok,drop,drop; mv a b; commit; append b 9"},
    // The folder's rename fails, so the server's folder still holds the file that is then moved to the folder's name:
    // a move onto that folder would take the file along.
    {"MoveOntoTheFolderThatHoldsIt", "e/w", "fault break rename e; mv e x; commit; mv x/w e; rmdir x; commit"},
    {"MoveOntoTheFolderThatHoldsItThenOn", "e/w",
     "fault break rename e; mv e x; commit; mv x/w e; rmdir x; commit; mv e y"},
    // The server refuses the move of d, which the volume never listed: the server's e still holds d with its file,
    // which the delete of e must neither take along nor take for another client's.
    {"FailedMoveOutOfAFolderThatGoes", "e/d/b d2/", "fault refuse rename e/d; mv e/d d2/d; rmtree e"},
    // The server refuses the move of d into e, so the delete of e does not take d along: d goes on its own, and the
    // new d is made anew, without the old one's file.
    // The move of b out of d gets no answer, and the delete of d fails: b, which the user has deleted since, is still
    // in the server's d, which the new file d then replaces.
    {"DeletedFileInAFolderWhoseDeleteFailed", "e/d/b=33",
     "fault drop rename e/d/b; fault drop delete e/d; mv e/d/b c; rmtree e/d; rm c; write e/d 0"},
    // The new e is the server's e, which the move of the old one has left there with what it holds: d2 replaces it.
    {"FolderReplacedWhereOneWhoseMoveFailedStayed", "e/d/b d2/c",
     "fault refuse rename e; mv e x; mkdir e; mv d2 e; rmtree x"},
    {"FailedMoveIntoAFolderThatGoes", "d/b=5000 e/", "fault refuse rename d; mv d e/e; rmtree e; mkdir d; write d/b 20"},
    // The delete of a gets no answer and the upload of the new a is refused. The listing finds the old a while the new
    // one is open; its next open puts the old one in its place, with the old one's size, and the new one waits in the
    // recovered folder.
    {"NewFileWhereOneWhoseDeleteFailedStayed", "a=9",
     "fault drop delete a; rm a; commit; fault refuse upload a; write a 20; commit; open #1 a; refresh .; close #1"},
};
// clang-format on

class SequenceTest : public MountedTest, public testing::WithParamInterface<Sequence> {
protected:
    void SetUp() override { rig.mount(); }

    void expectPromisesKept(const std::string& before, const std::string& after)
    {
        const auto steps = std::string("given ") + GetParam().given + "; " + before + GetParam().steps + after;
        EXPECT_EQ(runTrial(rig, steps), "") << steps;
    }
};

using SoundServer = SequenceTest;
using FailingServer = SequenceTest;

// Looking at everything changes what is listed and cached, so each sequence runs with and without.
TEST_P(SoundServer, GetsEveryChange)
{
    expectPromisesKept("", "");
    expectPromisesKept("", "; check");
    expectPromisesKept("check; ", "; check");
}

TEST_P(FailingServer, LosesNoChange)
{
    expectPromisesKept("", "");
    expectPromisesKept("check; ", "");
}

/// CTest names a case by this.
void PrintTo(const Sequence& sequence, std::ostream* output)
{
    *output << sequence.name;
}

INSTANTIATE_TEST_SUITE_P(Contents, SoundServer, testing::ValuesIn(kContents));
INSTANTIATE_TEST_SUITE_P(Renames, SoundServer, testing::ValuesIn(kRenames));
INSTANTIATE_TEST_SUITE_P(Deletes, SoundServer, testing::ValuesIn(kDeletes));
INSTANTIATE_TEST_SUITE_P(TemporaryNames, SoundServer, testing::ValuesIn(kTemporaryNames));
INSTANTIATE_TEST_SUITE_P(Failures, FailingServer, testing::ValuesIn(kFailures));

} // namespace
} // namespace Havena::test
