// The real catalogue with --shots-at pauses: texts that are on the screen only while a pause
// or a bell lasts are in the shots, each named in events.txt as taken when it began.
#include "tests/catalogue/catalogue_run.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace {

using catalogue_test::RunFolder;
using catalogue_test::RunOrlave;
using catalogue_test::RunResult;

// The first shot whose text holds `text`; 0 when none does.
int FirstShotShowing(const RunResult &run, const std::string &text) {
    for (int shot = 1; shot <= run.ShotCount(); ++shot)
        if (run.Shows(shot, text))
            return shot;
    return 0;
}

std::string ShotName(int shot) {
    char name[16];
    std::snprintf(name, sizeof name, "shot %04d", shot);
    return name;
}

TEST(ShotsAtPauses, ShowWhatIsOnTheScreenOnlyDuringAPauseOrABell) {
    const struct {
        const char *name;
        std::function<void(const RunFolder &)> prepare;
        const char *keys;
        const char *text;
        const char *occasion; // of the first shot that shows it
    } kCases[] = {
        {"the short-file notice",
         [](const RunFolder &folder) {
             folder.CopyDemoLibrary();
             folder.WriteFile("ORLAVE.CAT", std::string(73 * 100, ' '));
         },
         "x x Esc x", "ORLAVE.CAT has incorrect number of lines...", " as the bell sounds"},
        {"the missing-library message", [](const RunFolder &folder) { folder.CopyDemoText(); },
         "x x Esc x", "The Orlave pictures file : ORLAVE.QPL is missing from directory!",
         " as the bell sounds"},
        {"the first page's notice",
         [](const RunFolder &folder) {
             folder.CopyDemoLibrary();
             folder.CopyDemoText();
         },
         "x PgUp Esc x", " Page: FIRST!", " as the bell sounds"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        {
            const RunFolder folder("shots-at-keys");
            c.prepare(folder);
            const RunResult run = RunOrlave(folder, c.keys);
            EXPECT_EQ(FirstShotShowing(run, c.text), 0) << "no shot at a key wait shows it";
        }
        const RunFolder folder("shots-at-pauses");
        c.prepare(folder);
        const RunResult run = RunOrlave(folder, c.keys, {}, {"--shots-at", "pauses"});
        EXPECT_EQ(run.exitStatus, 0) << run.standardError;
        const int shot = FirstShotShowing(run, c.text);
        ASSERT_NE(shot, 0) << run.Events();
        const std::string events = run.Events();
        EXPECT_NE(events.find(ShotName(shot) + c.occasion + "\n"), std::string::npos) << events;
    }
}

// The cover's pause: its shot is taken after the cover is drawn and before any key, and the
// shots of the key waits that follow are the same as without the option.
TEST(ShotsAtPauses, LeaveTheShotsAtKeyWaitsAsTheyWere) {
    const RunFolder plain("shots-at-keys");
    plain.CopyDemoLibrary();
    plain.CopyDemoText();
    const RunResult atKeys = RunOrlave(plain, "x PgDn Esc x");
    const RunFolder folder("shots-at-pauses");
    folder.CopyDemoLibrary();
    folder.CopyDemoText();
    const RunResult atPauses = RunOrlave(folder, "x PgDn Esc x", {}, {"--shots-at", "pauses"});
    ASSERT_EQ(atKeys.exitStatus, 0) << atKeys.standardError;
    ASSERT_EQ(atPauses.exitStatus, 0) << atPauses.standardError;

    const std::string events = atPauses.Events();
    EXPECT_LT(events.find("pause 55 ticks\n"), events.find("shot 0001 as a pause begins\n"))
        << events;
    // Each shot at a key wait of the plain run is one of the other's, in the same order.
    int next = 1;
    for (int shot = 1; shot <= atKeys.ShotCount(); ++shot) {
        while (next <= atPauses.ShotCount() &&
               events.find(ShotName(next) + "\n") == std::string::npos)
            ++next;
        ASSERT_LE(next, atPauses.ShotCount()) << "shot " << shot;
        EXPECT_EQ(atPauses.Text(next), atKeys.Text(shot)) << "shot " << shot;
        EXPECT_EQ(atPauses.Picture(next).pixels, atKeys.Picture(shot).pixels) << "shot " << shot;
        ++next;
    }
}

} // namespace
