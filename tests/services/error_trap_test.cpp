/*
 * Checks how run-time errors travel, from the step that raises them to a trap handler or to the
 * final report. The first tests run lambdas as program steps through an ErrorTrap and see which
 * steps finish, how often the handler runs and which number escapes. The middle test reads what an
 * error says about the place it came from. The report tests hand an error to a Runtime on a
 * scripted machine, where the report ends in a ProgramExit, and then look at the text grid,
 * standard error, open channels and screen mode left behind.
 */
#include "services/error_trap.h"
#include "tests/support/test_machine.h"

#include <gtest/gtest.h>

namespace services {
namespace {

using testing::ErrorOf;
using testing::GridRow;
using testing::Padded;
using testing::TestRuntime;

// Being noreturn lets FailsToDeliver, which has an int result, end in this call without a return
// statement.
[[noreturn]] void Fail(int16_t number) {
    Raise(number, "Fail", Caller::current());
}

int Delivers(int value) {
    return value;
}
int FailsToDeliver() {
    Fail(error::FileNotFound);
}

TEST(ErrorTrap, FailingStepStopsHandlerRunsAndTheNextStepFollows) {
    ErrorTrap trap;
    std::vector<std::string> log;
    int value = 1;
    trap.SetErrorTrap([&](const RuntimeError &failure) {
        log.push_back("handler " + std::to_string(failure.Number()));
        trap.ResumeNext();
        log.push_back("after ResumeNext"); // never reached: ResumeNext leaves the handler
    });
    trap.Trapped([&] { value = Delivers(2); });
    // The error leaves FailsToDeliver before the assignment is made, so value keeps the 2 from the
    // step before, and the log has no "step 2 ends".
    trap.Trapped([&] {
        log.push_back("step 2 begins");
        value = FailsToDeliver();
        log.push_back("step 2 ends");
    });
    trap.Trapped([&] { log.push_back("step 3"); });
    trap.SetErrorTrap(nullptr);
    EXPECT_EQ(value, 2) << "the failing step's value is not delivered";
    EXPECT_EQ(log, (std::vector<std::string>{"step 2 begins", "handler 53", "step 3"}));
}

TEST(ErrorTrap, TrapStaysSetAfterAnError) {
    ErrorTrap trap;
    int handled = 0;
    trap.SetErrorTrap([&](const RuntimeError &) {
        ++handled;
        trap.ResumeNext();
    });
    // The handler is set once and two steps fail; a trap that cleared itself after the first error
    // would let 63 escape from the test.
    trap.Trapped([] { Fail(52); });
    trap.Trapped([] { Fail(63); });
    EXPECT_EQ(handled, 2);
}

TEST(ErrorTrap, WithoutATrapTheErrorPassesOn) {
    ErrorTrap trap;
    EXPECT_EQ(ErrorOf([&] { trap.Trapped([] { Fail(53); }); }), 53);
    // Setting a handler and then clearing it with nullptr must leave the trap as it was before any
    // was set: the same 53 comes out both times.
    trap.SetErrorTrap([&](const RuntimeError &) { trap.ResumeNext(); });
    trap.SetErrorTrap(nullptr);
    EXPECT_EQ(ErrorOf([&] { trap.Trapped([] { Fail(53); }); }), 53);
}

TEST(ErrorTrap, ErrorInsideTheHandlerPassesOnPastEveryTrap) {
    ErrorTrap trap;
    int handlerRuns = 0;
    trap.SetErrorTrap([&](const RuntimeError &) {
        ++handlerRuns;
        Fail(error::BadRecordNumber);
    });
    int number = 0;
    try {
        // Both levels use the same trap. The inner one takes error 52 and runs the handler, whose
        // own error 63 then leaves through the outer level without a second run of the handler.
        trap.Trapped([&] { trap.Trapped([] { Fail(52); }); });
    } catch (const RuntimeError &failure) {
        number = failure.Number();
    }
    EXPECT_EQ(number, error::BadRecordNumber);
    EXPECT_EQ(handlerRuns, 1) << "the outer trap does not catch the handler's error";
}

TEST(ErrorTrap, ResumeNextWithoutAnErrorIsError20) {
    ErrorTrap trap;
    EXPECT_EQ(ErrorOf([&] { trap.ResumeNext(); }), error::ResumeWithoutError);
    trap.SetErrorTrap([&](const RuntimeError &) { trap.ResumeNext(); });
    // Here ResumeNext fails inside a trapped step, so its error 20 starts the handler, and the
    // handler's own ResumeNext is then allowed. Nothing escapes, which ErrorOf gives as 0.
    EXPECT_EQ(ErrorOf([&] { trap.Trapped([&] { trap.ResumeNext(); }); }), 0)
        << "error 20 in a trapped step goes to the handler";
    // Once the error has been handled there is nothing left to resume from, even though the
    // handler is still set.
    EXPECT_EQ(ErrorOf([&] { trap.ResumeNext(); }), error::ResumeWithoutError);
}

// A step of a program, for the error's "where".
void AskForTheLengthOfAClosedChannel() {
    FileChannels files;
    files.FileLength(3);
}

TEST(RuntimeErrors, NameTheModuleAndStepOfTheCallerAndTheOperation) {
    try {
        AskForTheLengthOfAClosedChannel();
        FAIL() << "no error";
    } catch (const RuntimeError &failure) {
        EXPECT_EQ(failure.Module(), "error_trap_test");
        // rfind with start 0 looks for the text at the very beginning only, so this is a prefix
        // test. The line number after it is left open, as it moves with each edit above the call.
        EXPECT_EQ(failure.Place().rfind("AskForTheLengthOfAClosedChannel line ", 0), 0u)
            << failure.Place();
        EXPECT_EQ(failure.Operation(), "FileLength");
        EXPECT_EQ(failure.Message(), "Bad file name or number");
    }
    try {
        ErrorTrap trap;
        trap.SetErrorTrap([&](const RuntimeError &) { trap.ResumeNext(); });
        trap.SetErrorTrap(nullptr);
        trap.Trapped([] { AskForTheLengthOfAClosedChannel(); });
        FAIL() << "no error passed on";
    } catch (const RuntimeError &failure) {
        EXPECT_EQ(failure.Place().rfind("AskForTheLengthOfAClosedChannel", 0), 0u);
    }
}

// ---- the error report ---------------------------------------------------------------------------

int ReportAndGetStatus(Runtime &runtime, const RuntimeError &failure) {
    // A report ends the program by raising ProgramExit, which is caught here so that the test can
    // go on and look at the machine.
    try {
        runtime.ReportError(failure);
    } catch (const pc::ProgramExit &exit) {
        return exit.status;
    }
    // Reached only if ReportError comes back; -1 differs from the statuses the tests expect.
    return -1;
}

TEST(ErrorReport, PrintsMessageWhereAndPromptThenAwaitsAKey) {
    TestRuntime t("x");
    Runtime &runtime = t.runtime;
    // The text stays on row 1 without a line end, so the report has to begin a line of its own on
    // row 2.
    runtime.screen.PrintText("some text", false);
    t.machine.Keyboard().Push({'a', 0}); // typed ahead: dropped
    t.machine.Keyboard().Push({'b', 0});
    ::testing::internal::CaptureStderr();
    const int status = ReportAndGetStatus(
        runtime, RuntimeError(53, "startup", "ReadSetupFile line 97", "DeleteFile"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "File not found in module startup at ReadSetupFile line 97 (DeleteFile)\n")
        << "the line outlives the mode switch at the end";
    const auto &grid = t.machine.Text();
    EXPECT_EQ(GridRow(grid, 1), Padded("some text"));
    EXPECT_EQ(GridRow(grid, 2),
              Padded("File not found in module startup at ReadSetupFile line 97 (DeleteFile)"));
    EXPECT_EQ(GridRow(grid, 3), Padded(""));
    EXPECT_EQ(GridRow(grid, 4), Padded("Hit any key to return to system"));
    EXPECT_EQ(runtime.screen.CursorRow(), 5) << "a line end after the key";
    EXPECT_EQ(status, 53);
    EXPECT_TRUE(t.machine.Keyboard().Empty()) << "keys typed ahead dropped, the key awaited";
}

TEST(ErrorReport, DropsEveryKeyTypedAheadThoseOnTheirWayIncluded) {
    // a arrives before the report and is not yet in the buffer; b and c go down during its
    // short delay. All are dropped: x ends the report.
    TestRuntime t("@0t a @+2t b @+1t c x");
    // If c were kept, it would end the report and leave x behind for the WaitForKey below.
    ReportAndGetStatus(t.runtime, RuntimeError(53, "startup", "Somewhere", "DeleteFile"));
    try {
        t.machine.WaitForKey();
        FAIL() << "a key was left over: x did not end the report";
    } catch (const pc::ProgramExit &exit) {
        EXPECT_EQ(exit.status, 3) << "the script has run out";
    }
}

TEST(ErrorReport, UnknownNumberIsUnprintableAndFilesAreClosed) {
    TestRuntime t;
    testing::TempFolder folder;
    // Leaves a channel open so the test can see that the report closes it.
    t.runtime.files.OpenRecordFile(folder / "f", 4, 36, AccessMode::Random);
    const int status = ReportAndGetStatus(t.runtime, RuntimeError(99, "startup", "Somewhere", ""));
    EXPECT_EQ(GridRow(t.machine.Text(), 1),
              Padded("Unprintable error in module startup at Somewhere"));
    EXPECT_FALSE(t.runtime.files.IsOpen(4));
    EXPECT_NE(status, 0);
}

TEST(ErrorReport, RestoresTheStartModeWhichClearsTheScreen) {
    TestRuntime t("x");
    // Leaves the start mode, so that the report has a mode to restore; the blank first row
    // afterwards shows that the switch cleared the report too.
    t.runtime.screen.SetScreenMode(12);
    ReportAndGetStatus(t.runtime, RuntimeError(5, "startup", "Somewhere", "LocateCursor"));
    EXPECT_EQ(t.machine.Adapter().Mode(), pc::ScreenMode::Text);
    EXPECT_EQ(t.runtime.screen.Rows(), 25);
    EXPECT_EQ(GridRow(t.machine.Text(), 1), Padded(""));
}

TEST(ErrorReport, SameErrorTrappedShowsNoReport) {
    TestRuntime t;
    bool handled = false;
    t.runtime.trap.SetErrorTrap([&](const RuntimeError &) {
        handled = true;
        t.runtime.trap.ResumeNext();
    });
    // Channel 9 was never opened, so FileLength raises an error. The handler takes it and the grid
    // stays blank, as a report is made only by ReportError.
    t.runtime.trap.Trapped([&] { t.runtime.files.FileLength(9); });
    t.runtime.trap.SetErrorTrap(nullptr);
    EXPECT_TRUE(handled);
    EXPECT_EQ(GridRow(t.machine.Text(), 1), Padded(""));
    EXPECT_EQ(GridRow(t.machine.Text(), 2), Padded(""));
}

} // namespace
} // namespace services
