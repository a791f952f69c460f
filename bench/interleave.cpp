// Whole processes timed side by side, interleaved: each round runs every command once, in
// an order that rotates from round to round (round r starts with command r), so that a
// change in the machine's load during the run falls on all of them alike. Each command's
// time in a round is divided by the reference command's time in the same round; the
// figures are the medians of those per-round ratios (and of the times), with the middle
// half of the rounds beside them, and the load average at the start and at the end of the
// run beside each figure.
//
//   interleave [--rounds N] [--warmup N] [--prepare CMD] [--reference NAME] [--json FILE]
//              [--ignore-failure] [--at-least NAME RATIO] [--at-most NAME RATIO]
//              -n NAME CMD [-n NAME CMD ...]
//
// A command is split into words as a shell would split it (blanks, '...', "...", \) and run
// directly, with no shell in between: one that needs a shell (a pipeline, a loop) says so,
// as `sh -c '...'`. Its standard output and error go to a pipe that this program reads to
// its end (the last lines are shown when it fails), and its standard input is a pipe with
// nothing in it: no command here writes to or reads from a system file. --prepare runs
// before each timed command, untimed. The reference is the first command unless named.
// --at-least and --at-most are goals for a command's median ratio to the reference; a
// missed goal is said ("GOAL MISSED") and makes the exit status 1. A command that fails
// (a status other than 0, unless --ignore-failure) ends the run with status 2.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

struct Command {
    std::string name;
    std::string line;
    std::vector<std::string> words;
    std::vector<double> seconds; // wall-clock time of each timed round
    std::vector<double> cpuSeconds;
    std::vector<double> ratios; // seconds over the reference's, round by round
};

struct Goal {
    std::string name;
    bool atLeast = true;
    double ratio = 0;
};

struct Options {
    int rounds = 30;
    int warmup = 3;
    std::string prepare;
    std::string reference;
    std::string json;
    bool ignoreFailure = false;
    std::vector<Goal> goals;
    std::vector<Command> commands;
};

[[noreturn]] void Usage(const std::string &why) {
    std::fprintf(stderr,
                 "interleave: %s\nusage: interleave [--rounds N] [--warmup N] [--prepare CMD] "
                 "[--reference NAME] [--json FILE] [--ignore-failure] [--at-least NAME RATIO] "
                 "[--at-most NAME RATIO] -n NAME CMD [-n NAME CMD ...]\n",
                 why.c_str());
    std::exit(2);
}

// The words of a command line, split as a POSIX shell splits them without expanding
// anything: blanks between words, '...' taken as it is, "..." with \", \\, \$ and \`
// escaped, and \ before any other character outside quotes.
std::vector<std::string> SplitWords(const std::string &line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
            continue;
        }
        inWord = true;
        if (c == '\'') {
            const size_t end = line.find('\'', i + 1);
            if (end == std::string::npos)
                Usage("an unclosed ' in: " + line);
            word += line.substr(i + 1, end - i - 1);
            i = end;
        } else if (c == '"') {
            for (++i; i < line.size() && line[i] != '"'; ++i) {
                if (line[i] == '\\' && i + 1 < line.size() &&
                    std::strchr("\"\\$`", line[i + 1]) != nullptr)
                    ++i;
                word += line[i];
            }
            if (i >= line.size())
                Usage("an unclosed \" in: " + line);
        } else if (c == '\\' && i + 1 < line.size()) {
            word += line[++i];
        } else {
            word += c;
        }
    }
    if (inWord)
        words.push_back(word);
    if (words.empty())
        Usage("an empty command");
    return words;
}

double ParseNumber(const std::string &text, const char *what) {
    char *end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(value >= 0))
        Usage(std::string(what) + " is not a number: " + text);
    return value;
}

Options ParseOptions(int argc, char **argv) {
    Options o;
    auto value = [&](int &i) -> std::string {
        if (i + 1 >= argc)
            Usage(std::string(argv[i]) + " needs a value");
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds")
            o.rounds = static_cast<int>(ParseNumber(value(i), "--rounds"));
        else if (a == "--warmup")
            o.warmup = static_cast<int>(ParseNumber(value(i), "--warmup"));
        else if (a == "--prepare")
            o.prepare = value(i);
        else if (a == "--reference")
            o.reference = value(i);
        else if (a == "--json")
            o.json = value(i);
        else if (a == "--ignore-failure" || a == "-i")
            o.ignoreFailure = true;
        else if (a == "--at-least" || a == "--at-most") {
            Goal g;
            g.atLeast = a == "--at-least";
            g.name = value(i);
            g.ratio = ParseNumber(value(i), a.c_str());
            o.goals.push_back(g);
        } else if (a == "-n" || a == "--name") {
            Command c;
            c.name = value(i);
            c.line = value(i);
            c.words = SplitWords(c.line);
            o.commands.push_back(std::move(c));
        } else
            Usage("unknown argument " + a);
    }
    if (o.commands.size() < 2)
        Usage("give at least two commands, each as -n NAME CMD");
    if (o.rounds < 1)
        Usage("--rounds must be at least 1");
    if (o.reference.empty())
        o.reference = o.commands.front().name;
    const auto known = [&](const std::string &name) {
        return std::any_of(o.commands.begin(), o.commands.end(),
                           [&](const Command &c) { return c.name == name; });
    };
    if (!known(o.reference))
        Usage("no command is named " + o.reference);
    for (const Goal &g : o.goals)
        if (!known(g.name))
            Usage("a goal names no command: " + g.name);
    return o;
}

double Now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

std::string LoadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one;
    in >> one;
    return one.empty() ? "?" : one;
}

struct Outcome {
    double seconds = 0;
    double cpuSeconds = 0;
    int status = 0;     // the exit status, or 128 + the signal
    std::string output; // the last of what it wrote
};

// Runs one command to its end, its output read from a pipe as it comes.
Outcome Run(const std::vector<std::string> &words) {
    int out[2];
    int in[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(in, O_CLOEXEC) != 0) {
        std::perror("interleave: pipe");
        std::exit(2);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    std::vector<char *> argv;
    for (const std::string &w : words)
        argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);

    Outcome outcome;
    const double start = Now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(in[0]);
    close(in[1]); // nothing to read: the command's standard input ends at once
    if (spawned != 0) {
        close(out[0]);
        std::fprintf(stderr, "interleave: cannot run %s: %s\n", argv[0], std::strerror(spawned));
        std::exit(2);
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        outcome.output.append(buffer, size_t(got));
        if (outcome.output.size() > 4096)
            outcome.output.erase(0, outcome.output.size() - 4096);
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    outcome.seconds = Now() - start;
    outcome.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return outcome;
}

void RunChecked(const std::string &what, const std::vector<std::string> &words, bool ignoreFailure,
                Outcome &outcome) {
    outcome = Run(words);
    if (outcome.status != 0 && !ignoreFailure) {
        std::fprintf(stderr,
                     "interleave: %s ended with status %d (give --ignore-failure if it "
                     "should):\n%s\n",
                     what.c_str(), outcome.status, outcome.output.c_str());
        std::exit(2);
    }
}

// The value at fraction q (0 to 1) of the sorted values, between neighbours.
double Quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const double at = q * double(values.size() - 1);
    const size_t below = static_cast<size_t>(std::floor(at));
    const size_t above = std::min(below + 1, values.size() - 1);
    return values[below] + (values[above] - values[below]) * (at - double(below));
}

std::string Milliseconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, seconds < 0.1 ? "%.2f" : "%.1f", seconds * 1000);
    return text;
}

std::string Ratio(double ratio) {
    char text[32];
    std::snprintf(text, sizeof text, ratio < 10 ? "%.2f" : "%.1f", ratio);
    return text;
}

std::string JsonString(const std::string &s) {
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::string JsonNumbers(const std::vector<double> &values) {
    std::ostringstream out;
    out.precision(9);
    out << "[";
    for (size_t i = 0; i < values.size(); ++i)
        out << (i ? ", " : "") << values[i];
    return out.str() + "]";
}

} // namespace

int main(int argc, char **argv) {
    Options o = ParseOptions(argc, argv);
    const std::vector<std::string> prepare =
        o.prepare.empty() ? std::vector<std::string>{} : SplitWords(o.prepare);
    const size_t count = o.commands.size();
    const size_t reference =
        size_t(std::find_if(o.commands.begin(), o.commands.end(),
                            [&](const Command &c) { return c.name == o.reference; }) -
               o.commands.begin());

    const std::string loadAtStart = LoadAverage();
    Outcome outcome;
    for (int round = -o.warmup; round < o.rounds; ++round) {
        std::vector<double> seconds(count);
        for (size_t k = 0; k < count; ++k) {
            const size_t index = (size_t(round + o.warmup) + k) % count;
            Command &c = o.commands[index];
            if (!prepare.empty())
                RunChecked("--prepare before " + c.name, prepare, false, outcome);
            RunChecked(c.name, c.words, o.ignoreFailure, outcome);
            seconds[index] = outcome.seconds;
            if (round >= 0) {
                c.seconds.push_back(outcome.seconds);
                c.cpuSeconds.push_back(outcome.cpuSeconds);
            }
        }
        if (round >= 0)
            for (size_t i = 0; i < count; ++i)
                o.commands[i].ratios.push_back(seconds[i] / seconds[reference]);
    }
    const std::string loadAtEnd = LoadAverage();
    const std::string load = "load " + loadAtStart + " to " + loadAtEnd;

    std::printf("interleave: %d rounds (after %d untimed) of %zu commands, each round in a "
                "rotating order; %u cores, load average %s at the start, %s at the end\n",
                o.rounds, o.warmup, count, std::thread::hardware_concurrency(), loadAtStart.c_str(),
                loadAtEnd.c_str());
    for (size_t i = 0; i < count; ++i) {
        const Command &c = o.commands[i];
        std::printf("  %s: %s ms (middle half %s to %s ms; CPU %s ms)", c.name.c_str(),
                    Milliseconds(Quantile(c.seconds, 0.5)).c_str(),
                    Milliseconds(Quantile(c.seconds, 0.25)).c_str(),
                    Milliseconds(Quantile(c.seconds, 0.75)).c_str(),
                    Milliseconds(Quantile(c.cpuSeconds, 0.5)).c_str());
        if (i != reference)
            std::printf(": %s x the time of %s (middle half %s to %s)",
                        Ratio(Quantile(c.ratios, 0.5)).c_str(), o.reference.c_str(),
                        Ratio(Quantile(c.ratios, 0.25)).c_str(),
                        Ratio(Quantile(c.ratios, 0.75)).c_str());
        std::printf("  [%s]\n", load.c_str());
    }
    int status = 0;
    for (const Goal &g : o.goals) {
        const Command &c = *std::find_if(o.commands.begin(), o.commands.end(),
                                         [&](const Command &k) { return k.name == g.name; });
        const double ratio = Quantile(c.ratios, 0.5);
        const bool met = g.atLeast ? ratio >= g.ratio : ratio <= g.ratio;
        std::printf("  goal: %s at %s %s x the time of %s: %s x, %s  [%s]\n", g.name.c_str(),
                    g.atLeast ? "least" : "most", Ratio(g.ratio).c_str(), o.reference.c_str(),
                    Ratio(ratio).c_str(), met ? "met" : "GOAL MISSED", load.c_str());
        if (!met)
            status = 1;
    }
    if (!o.json.empty()) {
        std::ofstream json(o.json, std::ios::trunc);
        json << "{\n  \"rounds\": " << o.rounds << ",\n  \"warmup\": " << o.warmup
             << ",\n  \"reference\": " << JsonString(o.reference)
             << ",\n  \"load_average_start\": " << JsonString(loadAtStart)
             << ",\n  \"load_average_end\": " << JsonString(loadAtEnd) << ",\n  \"commands\": [";
        for (size_t i = 0; i < count; ++i) {
            const Command &c = o.commands[i];
            json << (i ? "," : "") << "\n    {\"name\": " << JsonString(c.name)
                 << ", \"command\": " << JsonString(c.line)
                 << ",\n     \"median_seconds\": " << Quantile(c.seconds, 0.5)
                 << ", \"median_ratio\": " << Quantile(c.ratios, 0.5)
                 << ",\n     \"seconds\": " << JsonNumbers(c.seconds)
                 << ",\n     \"cpu_seconds\": " << JsonNumbers(c.cpuSeconds)
                 << ",\n     \"ratios\": " << JsonNumbers(c.ratios) << "}";
        }
        json << "\n  ]\n}\n";
        if (!json.flush()) {
            std::fprintf(stderr, "interleave: cannot write %s\n", o.json.c_str());
            return 2;
        }
    }
    return status;
}
