/*
 * These tests run a pc::Machine on the headless backend, where a script types the keys and the
 * clock is virtual, and check the keys, the ticks, the screen shots and the log events.txt.
 * Headless() makes the options, the test then waits, polls or rings the bell as a program would,
 * and the backend answers from the script. A key without a time is typed when the program waits
 * for a key; one with an "@" time arrives when the clock reaches it. Tests that read the final
 * shot or the end of the log first close the machine's scope, because its end writes them.
 */
#include "backends/headless/headless_backend.h"
#include "pc/backend.h"
#include "pc/font.h"
#include "pc/frame.h"
#include "pc/machine.h"
#include "png/png_file.h"
#include "tests/support/fifo_reader.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <future>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace backends::headless {
namespace {

namespace fs = std::filesystem;

using ScratchDir = test_support::TempFolder;
using test_support::ReadWholeFile;

// The script goes in `keys`, the folder for the numbered shots and events.txt in `shots`;
// `shotsAtPauses` adds a shot as each pause or bell begins.
pc::MachineOptions Headless(std::string keys, std::string shots = "", bool shotsAtPauses = false) {
    pc::MachineOptions o;
    o.headless = true;
    o.keys = std::move(keys);
    o.shotsDir = std::move(shots);
    o.shotsAtPauses = shotsAtPauses;
    return o;
}

// A character written as the text services write it: into the text grid and onto the
// screen (white on attribute 0 in the 640 x 480 mode, light grey on black at B800h in text
// mode).
void PutCell(pc::Machine &m, int row, int column, uint8_t code) {
    pc::VideoAdapter &adapter = m.Adapter();
    if (adapter.Mode() == pc::ScreenMode::Text) {
        constexpr uint8_t kLightGrey = 0x07;
        // A cell is two bytes, character then attribute, with row and column counted from 1. Row
        // 25, column 1 lies (24 * 80 + 0) * 2 = 3840 bytes past the start of the colour text.
        uint8_t *cell = adapter.MonoWindow().data() + pc::VideoAdapter::kColourTextOffset +
                        ((row - 1) * 80 + column - 1) * 2;
        cell[0] = code;
        cell[1] = kLightGrey;
        m.Text().Put(row, column, code, kLightGrey);
        return;
    }
    constexpr uint8_t kWhite = 15;
    const auto glyph = pc::Glyph(code);
    // White is 15, all four bits set, so the same glyph byte goes into all four planes. A plane
    // holds 80 bytes for each pixel line: the last line of row 30, column 80 is byte 479 * 80 + 79
    // = 38399, the last of the picture.
    for (int k = 0; k < 4; ++k)
        for (int line = 0; line < 16; ++line)
            adapter.Plane(k)[((row - 1) * 16 + line) * 80 + column - 1] = glyph[line];
    m.Text().Put(row, column, code, kWhite);
}

// The program's habit of dropping keys typed ahead: polls, results dropped.
void DiscardKeys(pc::Machine &m, int polls) {
    for (int i = 0; i < polls; ++i)
        m.TakeKey();
}

TEST(HeadlessScript, DeliversOneKeyAtATimeOnlyWhileTheProgramWaits) {
    pc::Machine m(Headless("PgDn x Esc"), MakeHeadlessBackend);
    DiscardKeys(m, 1000);
    EXPECT_TRUE(m.Keyboard().Empty()) << "polling, however long, is no wait for a key";
    m.WaitTicks(55);
    EXPECT_TRUE(m.Keyboard().Empty()) << "no key during a pause";

    EXPECT_EQ(m.WaitForKey(), (pc::Key{0, 81}));
    // x is next in the script but is not typed until the program waits again.
    EXPECT_TRUE(m.Keyboard().Empty()) << "only one key is typed at a time";
    EXPECT_EQ(m.WaitForKey(), (pc::Key{'x', 0}));
    EXPECT_EQ(m.WaitForKey(), (pc::Key{27, 0}));
    // A fourth wait could never end, as no key is left to type. The machine ends the program
    // instead by throwing ProgramExit, with status 3 for a script that ran out.
    try {
        m.WaitForKey();
        FAIL() << "the script ran out";
    } catch (const pc::ProgramExit &exit) {
        EXPECT_EQ(exit.status, 3);
    }
}

// A shot is taken whenever the program waits with an empty buffer: none for a key that was
// already there, and one more when what went down gave no key.
TEST(HeadlessScript, AWaitForAKeyIsShotOnlyWhenNoKeyIsThere) {
    ScratchDir dir;
    {
        // a is due at tick 0, so the first wait finds it and takes no shot. The second wait takes
        // shot 1 on an empty buffer, gets only Caps Lock, takes shot 2 and then gets b. Shot 3 is
        // the one at the end.
        pc::Machine m(Headless("@0t a CapsLock b", dir.Path().string()), MakeHeadlessBackend);
        EXPECT_EQ(m.WaitForKey(), (pc::Key{'a', 0}));
        EXPECT_EQ(m.WaitForKey(), (pc::Key{'b', 0}));
    }
    // Each line holds the tick, the seconds and the event. The tick stays 0 throughout because
    // waiting for an untimed key takes no virtual time. The whole log is compared, so any change
    // to its wording or order shows here.
    EXPECT_EQ(ReadWholeFile(dir.Path() / "events.txt"), "      0     0.000  start\n"
                                                        "      0     0.000  key @0t a arrives\n"
                                                        "      0     0.000  key a read\n"
                                                        "      0     0.000  shot 0001\n"
                                                        "      0     0.000  key CapsLock arrives\n"
                                                        "      0     0.000  shot 0002\n"
                                                        "      0     0.000  key b arrives\n"
                                                        "      0     0.000  key b read\n"
                                                        "      0     0.000  shot 0003\n"
                                                        "      0     0.000  end\n");
}

TEST(HeadlessClock, PausesAndBellsAdvanceVirtualTimeOnly) {
    pc::Machine m(Headless(""), MakeHeadlessBackend);
    EXPECT_EQ(m.Ticks(), 0u);
    // False means that the pause ran its full length with no key going down.
    EXPECT_FALSE(m.WaitTicks(36));
    EXPECT_EQ(m.Ticks(), 36u);
    EXPECT_FALSE(m.WaitTicks(55));
    EXPECT_EQ(m.Ticks(), 91u);
    // Only a range is asked of the bell here, 1 to 9 ticks; other tests in this file count on
    // exactly 4.
    m.Bell();
    EXPECT_GT(m.Ticks(), 91u);
    EXPECT_LT(m.Ticks(), 91u + 10u);
}

TEST(HeadlessClock, AWaitForAKeyOnlyTakesTheNextScriptKeyAndLeavesIt) {
    pc::Machine m(Headless("Space"), MakeHeadlessBackend);
    // This key goes straight into the buffer, not through the script.
    m.Keyboard().Push(pc::Key{'a', 0}); // typed ahead: does not end the wait
    // A length of 0 has no time limit, so only a key can end it, and here the script may type an
    // untimed key as it does for WaitForKey. The key that ends the wait stays in the buffer behind
    // the earlier one.
    EXPECT_TRUE(m.WaitTicks(0));
    EXPECT_EQ(m.Keyboard().Pop(), (pc::Key{'a', 0}));
    EXPECT_EQ(m.Keyboard().Pop(), (pc::Key{' ', 0}));
}

TEST(HeadlessShots, RecordTheScreenBeforeEachKeyAndAtTheEnd) {
    ScratchDir dir;
    {
        pc::Machine m(Headless("Enter", dir.Path().string()), MakeHeadlessBackend);
        m.Adapter().SetMode(pc::ScreenMode::Vga640x480);
        // The grid is cleared to the row count of the mode just set, and the text shot has one
        // line for each of those rows: 30 here, 25 after the return to text mode.
        m.Text().Clear(30);
        PutCell(m, 1, 1, 'P');
        PutCell(m, 1, 2, 0x82); // é
        PutCell(m, 30, 80, 0xC4);
        m.LogEvent("mode 12");
        m.WaitForKey();
        m.Adapter().SetMode(pc::ScreenMode::Text);
        m.Text().Clear(25);
        PutCell(m, 25, 1, 'E');
        m.Bell();
        // The script is used up, so this wait takes shot 2 and then throws. The machine's end must
        // not add a third shot of the same screen.
        EXPECT_THROW(m.WaitForKey(), pc::ProgramExit);
    }
    const fs::path d = dir.Path();
    ASSERT_TRUE(fs::exists(d / "0001.png"));
    ASSERT_TRUE(fs::exists(d / "0002.png"));
    EXPECT_FALSE(fs::exists(d / "0003.png")) << "the last shot is not taken twice";

    // Blanks at the end of a row are dropped, so row 2 is a bare line end, but blanks before a
    // character stay: 79 of them stand before column 80. Code page 437 characters come out as
    // UTF-8.
    const std::string first = ReadWholeFile(d / "0001.txt");
    EXPECT_EQ(std::count(first.begin(), first.end(), '\n'), 30);
    EXPECT_TRUE(first.starts_with("Pé\n\n"));
    EXPECT_TRUE(first.ends_with(std::string(79, ' ') + "─\n"));
    const std::string second = ReadWholeFile(d / "0002.txt");
    EXPECT_EQ(second, std::string(24, '\n') + "E\n");

    const std::string png = ReadWholeFile(d / "0001.png");
    const auto image =
        png::DecodePng(std::span(reinterpret_cast<const uint8_t *>(png.data()), png.size()));
    ASSERT_TRUE(image) << image.Error();
    EXPECT_EQ(image->width, 640);
    EXPECT_EQ(image->height, 480);
    EXPECT_TRUE(image->indexed);
    // The first pixel is in the cell of the P, at a point the glyph leaves as background,
    // attribute 0.
    EXPECT_EQ(image->pixels[0], 0);

    const std::string events = ReadWholeFile(d / "events.txt");
    const std::vector<std::string> inOrder = {"start", "mode 12",   "shot 0001", "key Enter",
                                              "bell",  "shot 0002", "run out",   "end"};
    // Each search starts where the last word was found, so the words must come in this order,
    // though other lines may stand between them.
    size_t at = 0;
    for (const auto &word : inOrder) {
        const size_t found = events.find(word, at);
        ASSERT_NE(found, std::string::npos) << word << " in\n" << events;
        at = found;
    }
}

// ---- shots at pauses -------------------------------------------------------------------------

// What is on the screen only while a pause or a bell lasts is in the shot taken as it begins.
TEST(HeadlessShotsAtPauses, RecordTheScreenAsEachPauseAndBellBegins) {
    ScratchDir dir;
    {
        pc::Machine m(Headless("x", dir.Path().string(), true), MakeHeadlessBackend);
        m.Adapter().SetMode(pc::ScreenMode::Vga640x480);
        m.Text().Clear(30);
        PutCell(m, 1, 1, 'P');
        // The untimed x is not typed during a pause, so all 36 ticks pass.
        EXPECT_FALSE(m.WaitTicks(36));
        PutCell(m, 1, 1, 'B');
        m.Bell();
        PutCell(m, 1, 1, 'K');
        EXPECT_EQ(m.WaitForKey(), (pc::Key{'x', 0}));
        // 36 ticks of pause and 4 of bell; neither the three shots nor the wait for x adds to
        // them.
        EXPECT_EQ(m.Ticks(), 36u + 4u) << "the shots take no virtual time";
    }
    const fs::path d = dir.Path();
    // The P and its line end are row 1, and the other 29 line ends are the empty rows.
    EXPECT_EQ(ReadWholeFile(d / "0001.txt"), "P" + std::string(30, '\n'));
    EXPECT_EQ(ReadWholeFile(d / "0002.txt"), "B" + std::string(30, '\n'));
    EXPECT_EQ(ReadWholeFile(d / "0003.txt"), "K" + std::string(30, '\n'));
    EXPECT_TRUE(fs::exists(d / "0004.png")) << "and the last shot at the end";
    EXPECT_FALSE(fs::exists(d / "0005.png"));
    const std::string events = ReadWholeFile(d / "events.txt");
    EXPECT_NE(events.find("      0     0.000  shot 0001 as a pause begins\n"), std::string::npos)
        << events;
    // The seconds are the ticks divided by the PC clock's rate of about 18.2065 a second: 36 ticks
    // give 1.977 and 40 give 2.197. The bell's own line comes before that of its shot.
    EXPECT_NE(events.find("     36     1.977  bell\n"
                          "     36     1.977  shot 0002 as the bell sounds\n"),
              std::string::npos)
        << events;
    EXPECT_NE(events.find("     40     2.197  shot 0003\n"), std::string::npos) << events;
}

// A delay runs its length whatever keys go down: one pause, one shot, however many keys
// interrupt its wait.
TEST(HeadlessShotsAtPauses, ADelayThatKeysGoDownInIsOnePause) {
    ScratchDir dir;
    {
        // a goes down at tick 2 and b at tick 3, both inside the first delay, which must still
        // make only one shot. The second delay makes shot 2 and the machine's end shot 3, so a
        // shot for each interruption would show as a fourth file.
        pc::Machine m(Headless("@+2t a @+1t b", dir.Path().string(), true), MakeHeadlessBackend);
        m.Delay(9);
        EXPECT_EQ(m.Ticks(), 9u);
        m.Delay(2);
    }
    const fs::path d = dir.Path();
    EXPECT_TRUE(fs::exists(d / "0002.png"));
    EXPECT_TRUE(fs::exists(d / "0003.png")) << "the last shot";
    EXPECT_FALSE(fs::exists(d / "0004.png")) << ReadWholeFile(d / "events.txt");
}

// ---- events.txt ------------------------------------------------------------------------------

// At every shot events.txt holds every line up to that shot, whole; it is one file that only
// grows, never written again from its start.
TEST(HeadlessEvents, AreWholeOnDiskAtEveryShotAndOnlyAppended) {
    ScratchDir dir;
    const fs::path events = dir.Path() / "events.txt";
    std::vector<std::string> atShot;
    struct stat first {};
    {
        pc::Machine m(Headless("a b c", dir.Path().string()), MakeHeadlessBackend);
        // The log exists as soon as the machine does. Its inode number is kept to show later that
        // no new file took its place.
        ASSERT_EQ(::stat(events.c_str(), &first), 0);
        for (int shot = 1; shot <= 3; ++shot) {
            m.WaitForKey();
            // Read while the machine still runs. By now the key has arrived and been read, yet the
            // file still ends with the shot's line: what follows a shot is on disk by the next
            // shot or the end.
            atShot.push_back(ReadWholeFile(events));
        }
    }
    const std::string whole = ReadWholeFile(events);
    for (int shot = 1; shot <= 3; ++shot) {
        const std::string &seen = atShot[static_cast<size_t>(shot - 1)];
        EXPECT_TRUE(seen.ends_with("  shot 000" + std::to_string(shot) + "\n")) << seen;
        // Each earlier reading must be the beginning of the finished log, which a rewrite with
        // other content would break.
        EXPECT_TRUE(whole.starts_with(seen)) << shot;
    }
    EXPECT_TRUE(whole.ends_with("  shot 0004\n      0     0.000  end\n")) << whole;
    struct stat last {};
    ASSERT_EQ(::stat(events.c_str(), &last), 0);
    EXPECT_EQ(last.st_ino, first.st_ino) << "the same file all along";
}

// events.txt is written as every file of the run: a missing or earlier log is replaced by a
// new file of the run's, with the permissions of a new file (0666 less the umask), at most
// those of the earlier log; a link of the user's has the file it leads to replaced in its own
// folder; a FIFO is written through, never replaced.
TEST(HeadlessEvents, AreWrittenAsEveryFileOfTheRunIs) {
    // `make` prepares what stands at events.txt before the machine starts. `permissions` is what
    // the written file must have afterwards, and `throughTheLink` says whether that file is the
    // one outside the shots folder.
    const struct {
        const char *name;
        std::function<void(const fs::path &events, const fs::path &outside)> make;
        fs::perms permissions;
        bool throughTheLink;
    } kCases[] = {
        {"nothing", [](const fs::path &, const fs::path &) {}, fs::perms(0640), false},
        {"an earlier log",
         [](const fs::path &events, const fs::path &) {
             test_support::WriteWholeFile(events, "earlier\n");
             fs::permissions(events, fs::perms(0600));
         },
         fs::perms(0600), false},
        {"a link to a file elsewhere",
         [](const fs::path &events, const fs::path &outside) {
             fs::create_symlink(outside, events);
         },
         fs::perms(0640), true},
    };
    // A fixed umask makes the result the same for every user: 0666 less 027 is 0640, and an
    // earlier log of 0600 holds it down to 0600. The umask belongs to the whole process, so it is
    // put back after the loop.
    const mode_t umaskBefore = ::umask(027);
    for (const auto &c : kCases) {
        ScratchDir dir;
        const fs::path shots = dir.Path() / "shots";
        fs::create_directory(shots);
        const fs::path outside = dir.Write("outside.txt", "not the run's\n");
        ::chmod(outside.c_str(), 0640);
        c.make(shots / "events.txt", outside);
        { pc::Machine m(Headless("", shots.string()), MakeHeadlessBackend); }
        const fs::path events = shots / "events.txt";
        const fs::path written = c.throughTheLink ? outside : events;
        // The link itself must still be a link; only the file it leads to is replaced.
        EXPECT_EQ(fs::is_symlink(events), c.throughTheLink) << c.name;
        EXPECT_TRUE(ReadWholeFile(written).starts_with("      0     0.000  start\n")) << c.name;
        EXPECT_EQ(fs::status(written).permissions() & fs::perms::all, c.permissions) << c.name;
        if (!c.throughTheLink) {
            EXPECT_EQ(ReadWholeFile(outside), "not the run's\n") << c.name;
        }
        // No temporary file may be left in the shots folder once the run is over.
        for (const auto &entry : fs::directory_iterator(shots))
            EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << c.name;
    }
    ::umask(umaskBefore);

    // A FIFO gets the log through it, as a reader at its other end would see it.
    ScratchDir dir;
    const fs::path shots = dir.Path() / "shots";
    fs::create_directory(shots);
    const fs::path fifo = shots / "events.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The reader has to be started before the machine, since a FIFO can take the log only with a
    // reader at its other end.
    std::future<std::string> reader = test_support::ReadFifo(fifo);
    { pc::Machine m(Headless("", shots.string()), MakeHeadlessBackend); }
    // get() waits for the reader to finish, so the machine's scope must have closed before this.
    EXPECT_TRUE(reader.get().starts_with("      0     0.000  start\n"));
    struct stat after {};
    // lstat looks at the entry itself, so a plain file put in the FIFO's place would be noticed.
    ASSERT_EQ(::lstat(fifo.c_str(), &after), 0);
    EXPECT_TRUE(S_ISFIFO(after.st_mode));
}

TEST(HeadlessEvents, AFolderInTheirPlaceIsSaidNamingTheFile) {
    ScratchDir dir;
    fs::create_directory(dir.Path() / "events.txt");
    try {
        // The log is opened while the machine is being made, so the refusal comes from the
        // constructor, before any key is typed.
        pc::Machine m(Headless("", dir.Path().string()), MakeHeadlessBackend);
        FAIL() << "the machine started";
    } catch (const pc::DisplayUnavailable &refused) {
        EXPECT_EQ(std::string(refused.what()),
                  "cannot write " + (dir.Path() / "events.txt").string() + ": it is a folder");
    }
    for (const auto &entry : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(entry.path().filename(), "events.txt") << "nothing left behind";
}

// A file size limit that events.txt reaches part of the way through an append: the run ends
// with status 2 and a message naming the file, which still holds whole lines, up to the shot
// before.
TEST(HeadlessEvents, AnAppendThatFailsEndsTheRunAndLeavesWholeLines) {
    ScratchDir dir;
    const fs::path events = dir.Path() / "events.txt";
    // The limit holds for every file this process writes, so each shot has to fit under it too. It
    // must be events.txt, growing with each key, that reaches it.
    constexpr rlim_t kLimitBytes = 2000;
    std::string keys;
    // A key with its shot logs 29 + 33 + 30 = 92 bytes, so 40 keys would come to 3680. The log
    // passes 2000 at about the 23rd shot, long before the script could run out and end the run
    // with status 3.
    for (int i = 0; i < 40; ++i)
        keys += "x ";
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // By default this signal kills the process when a write passes the limit. Ignored, it lets the
    // write fail with an error, which is the case under test.
    const auto signalBefore = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered, because an ordinary user could not raise the hard one again.
    struct rlimit limited = before;
    limited.rlim_cur = kLimitBytes;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    int status = -1;
    bool shutDownWell = true;
    testing::internal::CaptureStderr();
    {
        pc::Machine m(Headless(keys, dir.Path().string()), MakeHeadlessBackend);
        try {
            // Only the ProgramExit thrown by the failed append ends this loop.
            for (;;)
                m.WaitForKey();
        } catch (const pc::ProgramExit &exit) {
            status = exit.status;
        }
        // Shutdown must still report the failure after the program has been ended by it.
        shutDownWell = m.Shutdown();
    }
    // Taken after the machine is gone, so anything its end prints counts as well. The single line
    // end checked below means that the failure is said once, not again at shutdown.
    const std::string said = testing::internal::GetCapturedStderr();
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, signalBefore);

    EXPECT_EQ(status, pc::kExitCannotWrite);
    EXPECT_FALSE(shutDownWell);
    EXPECT_TRUE(said.ends_with("cannot write " + events.string() + ": the file is too large\n"))
        << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    const std::string left = ReadWholeFile(events);
    ASSERT_GT(left.size(), 1000u) << "the limit is met by events.txt, after many shots";
    EXPECT_LE(left.size(), kLimitBytes);
    // The search starts before the final line end and finds the one ahead of it; the next
    // character begins the last line. The size check above keeps the subtraction from wrapping
    // round.
    const size_t lastLine = left.rfind('\n', left.size() - 2) + 1;
    EXPECT_NE(left.find("  shot ", lastLine), std::string::npos) << left.substr(lastLine);
    EXPECT_TRUE(left.ends_with("\n"));
}

// ---- timed keys -----------------------------------------------------------------------------

TEST(HeadlessTimedKeys, ArriveAtTheirMomentWhateverTheProgramDoes) {
    // "@5t" is tick 5 of the run, while "@+10t" counts from the arrival of the key before it, so b
    // is due at 15, and "@+0t" brings c at the same tick.
    pc::Machine m(Headless("@5t a @+10t b @+0t c"), MakeHeadlessBackend);
    EXPECT_TRUE(m.WaitTicks(55)) << "a goes down during the pause";
    EXPECT_EQ(m.Ticks(), 5u);
    EXPECT_EQ(m.Keyboard().Pop(), (pc::Key{'a', 0})) << "and waits in the buffer";
    // The bell runs from tick 5 to 9, still short of b, so the buffer stays empty. The next pause
    // starts at 9 and is cut short at 15.
    m.Bell();
    EXPECT_EQ(m.Ticks(), 9u);
    EXPECT_TRUE(m.Keyboard().Empty());
    EXPECT_TRUE(m.WaitTicks(55));
    EXPECT_EQ(m.Ticks(), 15u) << "ten ticks after a arrived";
    EXPECT_EQ(m.TakeKey(), (pc::Key{'b', 0}));
    EXPECT_EQ(m.TakeKey(), (pc::Key{'c', 0})) << "c came with b";
}

TEST(HeadlessTimedKeys, KeysThatArrivedBeforeAPauseDoNotEndIt) {
    // a arrives at the start, before the first pause begins; Caps Lock gives no code but
    // goes down during the second.
    pc::Machine m(Headless("@0t a @+1s CapsLock"), MakeHeadlessBackend);
    // a is already in the buffer when this pause begins, so all 9 ticks pass.
    EXPECT_FALSE(m.WaitTicks(9));
    EXPECT_EQ(m.Ticks(), 9u);
    // One second counts as 18 ticks after a, which arrived at 0, so this pause runs from 9 to 18.
    // A key that gives no code still ends it.
    EXPECT_TRUE(m.WaitTicks(55));
    EXPECT_EQ(m.Ticks(), 18u);
    EXPECT_EQ(m.Keyboard().Pop(), (pc::Key{'a', 0}));
    EXPECT_TRUE(m.Keyboard().Empty()) << "Caps Lock puts nothing in the buffer";
}

TEST(HeadlessTimedKeys, EveryPollSeesEveryKeyThatHasArrived) {
    // Unlike untimed keys, keys whose time has come reach a program that only polls.
    pc::Machine m(Headless("@0t a @0t b @0t c"), MakeHeadlessBackend);
    EXPECT_EQ(m.TakeKey(), (pc::Key{'a', 0}));
    EXPECT_EQ(m.TakeKey(), (pc::Key{'b', 0}));
    EXPECT_EQ(m.TakeKey(), (pc::Key{'c', 0}));
    // An empty buffer gives nullopt at once; TakeKey never waits.
    EXPECT_EQ(m.TakeKey(), std::nullopt);
}

TEST(HeadlessTimedKeys, DelayRunsItsLengthAndDroppingTakesTheKeysOnTheirWay) {
    // a is due at 2, b at 3 and c at 3 + 20 = 23, so the delay to tick 9 takes in the first two
    // only.
    pc::Machine m(Headless("@+2t a @+1t b @+20t c"), MakeHeadlessBackend);
    m.Delay(9);
    EXPECT_EQ(m.Ticks(), 9u) << "keys going down do not cut a delay short";
    // a and b are dropped, but c has not yet arrived and must survive. The wait below moves the
    // clock from 9 to 23 to reach it.
    m.DropTypedAhead();
    EXPECT_EQ(m.TakeKey(), std::nullopt);
    EXPECT_EQ(m.WaitForKey(), (pc::Key{'c', 0}));
    EXPECT_EQ(m.Ticks(), 23u);
}

TEST(HeadlessTimedKeys, UntimedKeyWaitsForTheProgramAndHoldsBackTheNext) {
    // The time of y counts from the moment x is really typed. x goes down at the wait at tick 55,
    // so y arrives at 56.
    pc::Machine m(Headless("x @+1t y"), MakeHeadlessBackend);
    EXPECT_FALSE(m.WaitTicks(55)) << "no untimed key during a pause";
    EXPECT_EQ(m.WaitForKey(), (pc::Key{'x', 0}));
    EXPECT_EQ(m.WaitForKey(), (pc::Key{'y', 0}));
    EXPECT_EQ(m.Ticks(), 56u);
}

TEST(HeadlessTimedKeys, HoldAndReleaseAreSeparateAndOnlyGoingDownGivesAKey) {
    ScratchDir dir;
    {
        // The release comes 5 ticks after the press and gives no key, so the second wait passes
        // over it. The untimed Esc cannot be typed before it, which is why the clock stands at 5.
        pc::Machine m(Headless("hold:PgDn @+5t release:PgDn Esc", dir.Path().string()),
                      MakeHeadlessBackend);
        EXPECT_EQ(m.WaitForKey(), (pc::Key{0, 81}));
        EXPECT_EQ(m.WaitForKey(), (pc::Key{27, 0}));
        EXPECT_EQ(m.Ticks(), 5u);
    }
    const std::string events = ReadWholeFile(dir.Path() / "events.txt");
    EXPECT_NE(events.find("key hold:PgDn arrives"), std::string::npos) << events;
    EXPECT_NE(events.find("      5     0.275  key @+5t release:PgDn comes up"), std::string::npos)
        << events;
    EXPECT_NE(events.find("      5     0.275  key Esc read"), std::string::npos) << events;
}

TEST(HeadlessTimedKeys, EventsRecordWhenEachKeyArrivedAndWhenItWasRead) {
    ScratchDir dir;
    {
        // x arrives at tick 3 and cuts the pause short there, and the delay then runs to 7 before
        // the key is taken. The log must show both moments, 3 for the arrival and 7 for the
        // reading.
        pc::Machine m(Headless("@+3t x", dir.Path().string()), MakeHeadlessBackend);
        EXPECT_TRUE(m.WaitTicks(10));
        m.Delay(4);
        EXPECT_EQ(m.TakeKey(), (pc::Key{'x', 0}));
    }
    const std::string events = ReadWholeFile(dir.Path() / "events.txt");
    EXPECT_NE(events.find("      3     0.165  key @+3t x arrives\n"), std::string::npos) << events;
    EXPECT_NE(events.find("      7     0.384  key x read\n"), std::string::npos) << events;
}

} // namespace
} // namespace backends::headless
