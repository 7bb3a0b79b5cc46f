// Primary stress from espeak-ng's phoneme marks: the command runs over
// batches through pipes (poll keeps input and output flowing, so neither side
// waits on a full pipe), a batch whose lines do not pair up with its words is
// cut in half and run again, down to single words.
#include "tools/englex/stress.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

// POSIX leaves this declaration to the program. runOnce hands it to posix_spawnp so that the
// command gets this process's environment.
extern char **environ;

namespace navi::englex {
namespace {

// espeak-ng's English vowel phonemes all start with one of these.
bool isVowelStart(char c)
{
    // strchr also finds the terminating zero of its string, so '\0' has to be excluded separately.
    return std::strchr("aAeEiIoOuUV03@", c) != nullptr && c != '\0';
}

// Runs the command once with input on its stdin; its stdout, or nothing when
// it cannot be started or ends with a failure.
std::optional<std::string> runOnce(const std::vector<std::string> &argv, const std::string &input)
{
    // A command that ends before reading all its input must not take this
    // process down with it: writes then fail with EPIPE instead.
    static std::once_flag ignorePipe;
    // The setting holds for the whole process, and several workers may arrive here together, so it
    // is made once.
    std::call_once(ignorePipe, [] { std::signal(SIGPIPE, SIG_IGN); });
    int in[2], out[2];
    // Close-on-exec matters because workers spawn at the same time: a child that inherited another
    // command's input pipe would hold it open, and that command would not see the end of its
    // input.
    if (pipe2(in, O_CLOEXEC) != 0)
        return std::nullopt;
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in[0]);
        close(in[1]);
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The duplicates made on descriptors 0 and 1 do not carry close-on-exec, so these two ends
    // survive into the command while the originals close.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies. If this process kept out[1] open, the read below would not
    // reach end of file.
    close(in[0]);
    close(out[1]);
    if (spawned != 0) {
        close(in[1]);
        close(out[0]);
        return std::nullopt;
    }
    std::string result;
    size_t written = 0;
    bool inputOpen = true;
    // With nothing to write, closing at once gives the command its end of input.
    if (input.empty()) {
        close(in[1]);
        inputOpen = false;
    }
    char buffer[1 << 16];
    for (;;) {
        // poll ignores a negative descriptor, so after the input is closed only the output is
        // waited for.
        pollfd fds[2] = {{out[0], POLLIN, 0}, {inputOpen ? in[1] : -1, POLLOUT, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (inputOpen && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            const ssize_t n = write(in[1], input.data() + written, std::min<size_t>(input.size() - written, 1 << 14));
            if (n > 0)
                written += static_cast<size_t>(n);
            // A real write error, such as EPIPE from a command that stopped reading, counts as
            // input finished; output is still collected and the exit status decides.
            if (n < 0 && errno != EINTR && errno != EAGAIN)
                written = input.size();
            if (written >= input.size()) {
                close(in[1]);
                inputOpen = false;
            }
        }
        // Hang-up is handled by reading too, so data left in the pipe is drained before a read of
        // 0 ends the loop.
        if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t n = read(out[0], buffer, sizeof buffer);
            if (n > 0)
                result.append(buffer, static_cast<size_t>(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN))
                break;
        }
    }
    // The command may close its output before taking all its input, which leaves this end open.
    if (inputOpen)
        close(in[1]);
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal counts as failure as well, and output already collected is dropped.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return result;
}

// Trims spaces and '\r' and drops blank lines, so that the number of lines can be compared with
// the number of words.
std::vector<std::string> splitLines(const std::string &text)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(at, end - at);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        size_t lead = line.find_first_not_of(' ');
        if (lead != std::string::npos)
            lines.push_back(line.substr(lead));
        at = end + 1;
    }
    return lines;
}

// One Runner is shared by all workers: argv is only read while they run, broken is atomic, and
// each batch writes its own slots of out, so no lock is needed.
struct Runner {
    std::vector<std::string> argv;
    std::atomic<bool> broken{false};  // the command could not be run at all

    // Lines for words [from, to) into out; halves a batch whose lines do not
    // pair up with its words.
    void batch(const std::vector<std::string> &words, size_t from, size_t to, std::vector<std::string> &out)
    {
        if (from >= to || broken)
            return;
        std::string input;
        for (size_t i = from; i < to; ++i)
            input += words[i] + ".\n";
        std::optional<std::string> text = runOnce(argv, input);
        // One failed run sets broken for every worker, and batches not yet begun return at once.
        if (!text) {
            broken = true;
            return;
        }
        std::vector<std::string> lines = splitLines(*text);
        // Equal counts are the only evidence that line i belongs to word i; the pairing is by
        // position.
        if (lines.size() == to - from) {
            for (size_t i = from; i < to; ++i)
                out[i] = lines[i - from];
            return;
        }
        if (to - from == 1) {
            // One word that came out as several clauses: no line to trust.
            out[from].clear();
            return;
        }
        // With two or more words both halves are non-empty, so the recursion ends: [4, 7) becomes
        // [4, 5) and [5, 7).
        const size_t mid = from + (to - from) / 2;
        batch(words, from, mid, out);
        batch(words, mid, to, out);
    }
};

}  // namespace

// Splits the line at '_' and ' ' and carries a stress mark forward to the next vowel. For
// "h_@_l_'oU" the tokens h and l are skipped, @ gives 0 and 'oU gives 1, so the result is {0, 1}.
std::vector<uint8_t> espeakVowelStress(std::string_view line)
{
    std::vector<uint8_t> vowels;
    uint8_t pending = 0;
    size_t at = 0;
    while (at <= line.size()) {
        size_t end = line.find_first_of("_ ", at);
        if (end == std::string_view::npos)
            end = line.size();
        std::string_view token = line.substr(at, end - at);
        at = end + 1;
        while (!token.empty() && std::strchr("',%=;", token.front()) != nullptr) {
            // A primary mark outranks a secondary one when both come before the same vowel.
            if (token.front() == '\'')
                pending = 1;
            else if (token.front() == ',' && pending != 1)
                pending = 2;
            token.remove_prefix(1);
        }
        // Skipping a consonant leaves pending set, so in "'h_E" the mark on h still reaches E.
        if (token.empty() || !isVowelStart(token.front()))
            continue;
        vowels.push_back(pending);
        pending = 0;
    }
    return vowels;
}

std::optional<std::vector<std::string>> espeakPhonemeLines(const std::vector<std::string> &words,
                                                           const StressOptions &options, double *seconds)
{
    const auto start = std::chrono::steady_clock::now();
    if (options.espeakCommand.empty())
        return std::nullopt;
    Runner runner;
    runner.argv = {options.espeakCommand, "-q", "-x", "--sep=_", "-v", options.voice, "--stdin"};
    std::vector<std::string> out(words.size());
    // At least one batch, even for a setting of 0, and no more batches than words.
    const size_t batches = std::max<size_t>(1, std::min(options.batches, words.size()));
    unsigned workers = options.processes;
    if (workers == 0)
        workers = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    // hardware_concurrency may return 0, which the clamp raises to 1; workers beyond the number of
    // batches would find nothing to do.
    workers = static_cast<unsigned>(std::min<size_t>(workers, batches));
    std::atomic<size_t> next{0};
    auto work = [&] {
        // The atomic increment gives each batch number to exactly one worker.
        for (size_t b = next++; b < batches; b = next++) {
            // Neighbouring batches share their boundary, so no word is lost or repeated: 10 words
            // in 4 batches are cut at 0, 2, 5, 7 and 10.
            const size_t from = words.size() * b / batches;
            const size_t to = words.size() * (b + 1) / batches;
            runner.batch(words, from, to, out);
        }
    };
    std::vector<std::thread> threads;
    // Counts from 1 because the calling thread works as well.
    for (unsigned t = 1; t < workers; ++t)
        threads.emplace_back(work);
    work();
    for (std::thread &t : threads)
        t.join();
    if (seconds)
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Lines from batches that did succeed are discarded too, so the caller gets an answer for the
    // whole list or none.
    if (runner.broken)
        return std::nullopt;
    return out;
}

StressDecision resolveStress(DictEntry &entry, const std::vector<uint8_t> &espeakStress, StressReport *report)
{
    size_t stressed = 0;
    for (const DictSyllable &s : entry.syllables)
        stressed += s.stress == 1;
    if (stressed < 2)
        return StressDecision::Unchanged;
    StressDecision decision = StressDecision::ByEspeak;
    // The syllable count stands for "not found yet"; both searches below stop as soon as primary
    // drops under it.
    size_t primary = entry.syllables.size();
    if (espeakStress.empty()) {
        decision = StressDecision::NoEspeak;
    } else if (espeakStress.size() != entry.syllables.size()) {
        decision = StressDecision::VowelsDiffer;
    } else {
        // Takes the first syllable that both sides mark primary. Dictionary 1,0,1 with espeak
        // 2,0,1 gives index 2, and the entry becomes 2,0,1.
        for (size_t k = 0; k < espeakStress.size() && primary == entry.syllables.size(); ++k)
            if (espeakStress[k] == 1 && entry.syllables[k].stress == 1)
                primary = k;
        if (primary == entry.syllables.size())
            decision = StressDecision::Disagrees;
    }
    // Falls back to the first stressed syllable, which must exist because at least two were
    // counted.
    if (decision != StressDecision::ByEspeak)
        for (size_t k = 0; k < entry.syllables.size() && primary == entry.syllables.size(); ++k)
            if (entry.syllables[k].stress == 1)
                primary = k;
    // Afterwards one syllable holds 1, so a second call on the entry returns Unchanged.
    for (size_t k = 0; k < entry.syllables.size(); ++k)
        if (entry.syllables[k].stress == 1 && k != primary)
            entry.syllables[k].stress = 2;
    if (report) {
        ++report->candidates;
        switch (decision) {
        case StressDecision::ByEspeak: ++report->byEspeak; break;
        case StressDecision::NoEspeak: ++report->noEspeak; break;
        case StressDecision::VowelsDiffer: ++report->vowelsDiffer; break;
        case StressDecision::Disagrees: ++report->disagrees; break;
        case StressDecision::Unchanged: break;
        }
        if (decision != StressDecision::ByEspeak)
            ++report->keptFirst;
    }
    return decision;
}

void assignPrimaryStress(std::vector<DictEntry> &entries, const StressOptions &options, StressReport *report)
{
    StressReport local;
    // The counters add to whatever the caller's report already holds, while espeakRan is
    // overwritten.
    StressReport &r = report ? *report : local;
    std::vector<size_t> which;
    std::vector<std::string> words;
    for (size_t i = 0; i < entries.size(); ++i) {
        size_t stressed = 0;
        for (const DictSyllable &s : entries[i].syllables)
            stressed += s.stress == 1;
        // The same test as in resolveStress, so the command is asked only about entries that need
        // a decision. which[k] is the entry index of words[k].
        if (stressed >= 2) {
            which.push_back(i);
            words.push_back(entries[i].word);
        }
    }
    std::optional<std::vector<std::string>> lines;
    if (!words.empty())
        lines = espeakPhonemeLines(words, options, &r.seconds);
    r.espeakRan = lines.has_value();
    for (size_t k = 0; k < which.size(); ++k) {
        // Without lines, or with an empty line for this word, vowels is empty and resolveStress
        // settles on NoEspeak.
        const std::vector<uint8_t> vowels = lines ? espeakVowelStress((*lines)[k]) : std::vector<uint8_t>{};
        resolveStress(entries[which[k]], vowels, &r);
    }
}

}  // namespace navi::englex
