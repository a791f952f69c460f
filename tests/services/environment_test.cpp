/*
 * Checks how one text changes a block of NAME=value strings, and how a list of arguments becomes
 * one command tail. Each case table feeds a single parameterised body that compares the complete
 * result, so the order of the strings counts as well as their content. The separate tests hold
 * what a table row cannot: refused texts, the byte limit of a block, and its independence from the
 * environment of the process.
 */
#include "services/environment.h"
#include "services/services.h"
#include "tests/support/test_machine.h"

#include <gtest/gtest.h>

namespace services {
namespace {

using testing::ErrorOf;
using Strings = std::vector<std::string>;

struct EnvironmentCase {
    const char *name;
    // The strings are compared in order, so a replaced variable has to be listed at the end of the
    // expected block, not at its old place.
    Strings before;
    std::string text;
    Strings after;
};

class SetEnvironmentStringCases : public ::testing::TestWithParam<EnvironmentCase> {};

TEST_P(SetEnvironmentStringCases, ChangesTheBlockAsTheFiveStepsSay) {
    const EnvironmentCase &c = GetParam();
    Environment environment(c.before);
    environment.SetEnvironmentString(c.text);
    EXPECT_EQ(environment.Strings(), c.after);
}

// Replacing is a removal followed by an addition at the end: {"A=1", "B=2"} with "A=3" gives
// {"B=2", "A=3"}. Only the first match goes, so {"A=1", "A=2"} keeps "A=2" beside the new string.
// A value of blanks or a lone semicolon counts as empty and removes, while "P=;C:\\" is stored
// whole. The first field becomes part of the test's name, so it must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Environment, SetEnvironmentStringCases,
    ::testing::Values(
        EnvironmentCase{"removes",
                        {"PATH=C:\\", "DIRCMD=/W", "COMSPEC=X"},
                        "DIRCMD=",
                        {"PATH=C:\\", "COMSPEC=X"}},
        EnvironmentCase{
            "removing_what_is_not_there_changes_nothing", {"PATH=C:\\"}, "DIRCMD=", {"PATH=C:\\"}},
        EnvironmentCase{"name_case_counts", {"dircmd=/w"}, "DIRCMD=", {"dircmd=/w"}},
        EnvironmentCase{
            "only_a_whole_name_matches", {"DIRCMDX=1", "DIRCMD=2"}, "DIRCMD=", {"DIRCMDX=1"}},
        EnvironmentCase{"blanks_only_remove", {"A=1"}, "A=   ", {}},
        EnvironmentCase{"blank_then_equals_removes", {"A=1"}, "A =", {}},
        EnvironmentCase{"final_semicolon_removes", {"PATH=C:\\"}, "PATH=;", {}},
        EnvironmentCase{"replaces_at_the_end", {"A=1", "B=2"}, "A=3", {"B=2", "A=3"}},
        EnvironmentCase{"adds", {}, "NEW=value", {"NEW=value"}},
        EnvironmentCase{"blank_stands_for_equals", {}, "NEW value", {"NEW=value"}},
        EnvironmentCase{"blanks_before_equals_dropped", {}, "NEW  =x", {"NEW=x"}},
        EnvironmentCase{"blanks_after_equals_kept", {}, "NEW= x", {"NEW= x"}},
        EnvironmentCase{"semicolon_inside_is_a_value", {}, "P=;C:\\", {"P=;C:\\"}},
        EnvironmentCase{"first_of_two_is_removed", {"A=1", "A=2"}, "A=3", {"A=2", "A=3"}}),
    [](const auto &instance) { return std::string(instance.param.name); });

TEST(Environment, TextWithoutSeparatorOrNameIsIllegal) {
    Environment environment(Strings{"A=1"});
    EXPECT_EQ(ErrorOf([&] { environment.SetEnvironmentString("DIRCMD"); }),
              error::IllegalFunctionCall);
    EXPECT_EQ(ErrorOf([&] { environment.SetEnvironmentString("=value"); }),
              error::IllegalFunctionCall);
    // The leading blank already acts as the separator, which leaves an empty name just as "=value"
    // does.
    EXPECT_EQ(ErrorOf([&] { environment.SetEnvironmentString(" A=1"); }),
              error::IllegalFunctionCall);
    // A refused text must leave the block as it was; here "A=1" survives three failures.
    EXPECT_EQ(environment.Strings(), Strings{"A=1"});
}

TEST(Environment, NoRoomLeftIsOutOfMemory) {
    Environment environment(Strings{"A=1"}, 10); // "A=1" takes 4 bytes with its zero
    EXPECT_EQ(ErrorOf([&] { environment.SetEnvironmentString("B=12"); }), 0); // 5: fits exactly
    EXPECT_EQ(environment.UsedBytes(), 9u);
    // Another 4 bytes on top of the 9 in use would make 13, more than the 10 allowed.
    EXPECT_EQ(ErrorOf([&] { environment.SetEnvironmentString("C=1"); }), error::OutOfMemory);
    EXPECT_EQ(environment.Strings(), (Strings{"A=1", "B=12"}));

    Environment smaller(Strings{"A=1"}, 8); // one byte short of "B=12" and its zero
    EXPECT_EQ(ErrorOf([&] { smaller.SetEnvironmentString("B=12"); }), error::OutOfMemory);
}

TEST(Environment, InheritedBlockIsACopyWithRoomToGrow) {
    // The last argument overwrites a value set from outside, so the string searched for below is
    // certain. This has to come before the block is taken, or the copy would lack it.
    setenv("SERVICES_TEST_VARIABLE", "seen", 1);
    Environment environment = Environment::Inherited();
    const auto &strings = environment.Strings();
    EXPECT_NE(std::find(strings.begin(), strings.end(), "SERVICES_TEST_VARIABLE=seen"),
              strings.end());
    environment.SetEnvironmentString("SERVICES_TEST_VARIABLE=");
    EXPECT_STREQ(getenv("SERVICES_TEST_VARIABLE"), "seen") << "the process keeps its own";
    EXPECT_GE(environment.RoomBytes() - environment.UsedBytes(), Environment::kSpareRoomBytes);
}

// ---- command tail -----------------------------------------------------------------------------

struct TailCase {
    Strings arguments;
    std::string tail;
};

class CommandTailCases : public ::testing::TestWithParam<TailCase> {};

TEST_P(CommandTailCases, JoinedTrimmedInFrontAndCapitalised) {
    EXPECT_EQ(MakeCommandTail(GetParam().arguments), GetParam().tail);
}

// Arguments are joined with one blank each, then the blanks in front go: {"", "", "b"} becomes two
// blanks and b, and ends as "B". Blanks at the end stay. A carriage return ends the tail, so "two"
// is lost, and é passes through unchanged.
INSTANTIATE_TEST_SUITE_P(Program, CommandTailCases,
                         ::testing::Values(TailCase{{"   /a x "}, "/A X "}, TailCase{{}, ""},
                                           TailCase{{"/a", "x"}, "/A X"},
                                           TailCase{{"", "", "b"}, "B"},
                                           TailCase{{"éa1-z"}, "éA1-Z"},
                                           TailCase{{"one\r\ntwo"}, "ONE"},
                                           TailCase{{"trailing  "}, "TRAILING  "}));

} // namespace
} // namespace services
