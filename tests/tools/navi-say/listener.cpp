// The recogniser-made listener of navi-say's voices and the peers: waves,
// the voices' programs, prompt words, the recogniser's model, dictionary
// and grammar, scoring, and a pitch tracker of its own (see listener.h).
#include "tests/tools/navi-say/listener.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <numeric>
#include <set>
#include <sstream>
#include <thread>

#include "Engine/guide/maneuvercodes.h"

// Has speech programs say navigation prompts, gives the sound to a speech recogniser and counts
// how far the recognised words are from the known text. PrepareEnglish and PrepareChinese go
// first: they turn the source data into texts, reference words and the dictionary, language model
// or grammar files that a Recogniser refers to by path. ScoreVoice then speaks each text into its
// own wave, resamples and joins the waves, runs Recognise on the joined file and compares the
// result with EditDistance. Independently of the recogniser, PitchTrack, ReadContour and ToneOf
// form a chain that turns one wave into a Mandarin tone number. The steps talk to the outside
// programs through files, mostly in the caller's work directory.
extern char **environ;

namespace navi::listen {

namespace {

constexpr const char *kRecogniser = "pocketsphinx_continuous";
constexpr const char *kModelDir = "/usr/share/pocketsphinx/model/en-us";
constexpr const char *kFestival = "text2wave";
constexpr const char *kEspeak = "espeak-ng";
// The rate the recogniser's acoustic model was trained at.
constexpr int kRecogniserRate = 16000;
// Silence between the prompts of one joined file: long enough for the
// recogniser to end an utterance there.
constexpr int kGapMs = 800;

// Sets *ok from the opening of the file, so an empty file gives an empty string with *ok true,
// while a file that cannot be opened gives an empty string with *ok false. Callers have to look at
// *ok to tell the two apart.
std::string ReadFile(const std::string &path, bool *ok)
{
    std::ifstream in(path, std::ios::binary);
    *ok = static_cast<bool>(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    return static_cast<bool>(out);
}

// The checked reader of the wave parser: little-endian fields inside the buffer.
struct Bytes {
    // Held by reference, so the string must outlive the reader; ReadWave keeps both as locals of
    // the same call.
    const std::string &b;
    // Written as a subtraction after the test of at, so that a huge n taken from a file cannot
    // wrap the sum at + n round to a small number.
    bool has(size_t at, size_t n) const { return at <= b.size() && n <= b.size() - at; }
    // Does no bounds test of its own: the caller asks has() first. Each byte goes through uint8_t
    // because a plain char may be signed, and a byte such as 0xFF would otherwise spread its sign
    // over the higher bytes.
    uint32_t u32(size_t at) const
    {
        return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) | static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24;
    }
    uint16_t u16(size_t at) const
    {
        return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
    }
};

void Put32(std::string &s, uint32_t v)
{
    // Emits the lowest byte first whatever the byte order of the machine: 0x00003E80 (16000)
    // becomes 80 3E 00 00.
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i) & 0xFF);
}
void Put16(std::string &s, uint16_t v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

// Modified Bessel function of order zero by its power series, where the k-th term is the one
// before times (x / 2k) squared. Resample calls it with arguments from 0 to 8; at 8 the last term
// added is around 1e-27, so 29 terms are more than double precision can show.
double BesselI0(double x)
{
    double sum = 1, term = 1;
    for (int k = 1; k < 30; ++k) {
        term *= (x / (2 * k)) * (x / (2 * k));
        sum += term;
    }
    return sum;
}

std::string Lower(std::string s)
{
    // The cast to unsigned char is required: std::tolower is undefined for negative values other
    // than EOF, and the bytes of UTF-8 letters are negative where char is signed.
    for (char &c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos) return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

}  // namespace

// ---- Waves ------------------------------------------------------------------------

bool ReadWave(const std::string &path, Wave *out, std::string *error)
{
    // Walks the RIFF chunks from offset 12 until the data chunk, remembering the format chunk on
    // the way and skipping chunks of other kinds. *out is written only once the data chunk has
    // been accepted, so a failed read leaves the caller's wave as it was.
    bool ok = false;
    const std::string b = ReadFile(path, &ok);
    if (!ok) {
        *error = "cannot read " + path;
        return false;
    }
    const Bytes r{b};
    if (!r.has(0, 12) || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) {
        *error = path + ": not a RIFF wave file";
        return false;
    }
    int channels = 0, bits = 0, rate = 0;
    size_t at = 12;
    while (r.has(at, 8)) {
        const std::string id = b.substr(at, 4);
        const size_t size = r.u32(at + 4);
        const size_t body = at + 8;
        if (id == "fmt ") {
            // A format chunk cut short by the end of the file leaves the loop and ends in the "no
            // data chunk" error below.
            if (!r.has(body, 16)) break;
            if (r.u16(body) != 1) {
                *error = path + ": not PCM";
                return false;
            }
            channels = r.u16(body + 2);
            rate = static_cast<int>(r.u32(body + 4));
            bits = r.u16(body + 14);
        } else if (id == "data") {
            // These values are still zero when no format chunk has come before the data, so this
            // one test covers both a wrong order and an unsupported sample size. It also keeps the
            // frame size below from being zero in the division.
            if (channels == 0 || bits != 16 || rate <= 0) {
                *error = path + ": data before a 16-bit PCM format chunk";
                return false;
            }
            const size_t avail = b.size() - body;
            // The declared size is cut to the bytes present, so a file whose header claims more
            // than it holds still gives its samples. The division by the frame size then drops an
            // incomplete last frame.
            const size_t bytes = std::min(size, avail);
            const size_t frame = static_cast<size_t>(channels) * 2;
            out->rate = rate;
            out->samples.resize(bytes / frame);
            for (size_t i = 0; i < out->samples.size(); ++i) {
                // Takes the first channel only: the step is a whole frame, so in a stereo file
                // with 4-byte frames sample i is read at body + 4i and the second channel is
                // passed over.
                out->samples[i] = static_cast<int16_t>(r.u16(body + i * frame));
            }
            return true;
        }
        // Must come before the offset is moved on. A chunk that claims to run past the end of the
        // file stops the walk instead of sending the offset outside the buffer.
        if (size > b.size() - body) break;
        // RIFF chunks start at even offsets, so an odd-sized chunk is followed by one padding
        // byte: a body of 5 bytes advances the offset by 6.
        at = body + size + (size & 1);
    }
    *error = path + ": no data chunk (truncated?)";
    return false;
}

// Builds a mono 16-bit PCM file in memory and writes it in one go. The sizes in the header are
// derived from the sample count, so the header and the data cannot disagree.
bool WriteWave(const std::string &path, const Wave &wave, std::string *error)
{
    std::string s;
    const uint32_t data = static_cast<uint32_t>(wave.samples.size() * 2);
    s += "RIFF";
    // The RIFF size counts everything after itself: 4 bytes for WAVE, 24 for the format chunk with
    // its header and 8 for the data chunk's header, which is 36, plus the samples.
    Put32(s, 36 + data);
    s += "WAVEfmt ";
    Put32(s, 16);
    Put16(s, 1);
    Put16(s, 1);
    Put32(s, static_cast<uint32_t>(wave.rate));
    // Bytes per second, then bytes per frame: with one channel of 16 bits a frame is 2 bytes, so
    // 16000 Hz gives 32000.
    Put32(s, static_cast<uint32_t>(wave.rate) * 2);
    Put16(s, 2);
    Put16(s, 16);
    s += "data";
    Put32(s, data);
    for (int16_t v : wave.samples) Put16(s, static_cast<uint16_t>(v));
    if (!WriteFile(path, s)) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

// Evaluates a windowed sinc directly at each output instant, so the ratio of the two rates may be
// any number and not just a simple fraction. Equal rates, or a rate that is not positive on either
// side, return the input unchanged, and then the result's rate is the input's rather than the one
// asked for.
Wave Resample(const Wave &in, int rate)
{
    if (in.rate == rate || in.rate <= 0 || rate <= 0) return in;
    // Cut-off a little below the lower Nyquist frequency, 16 zero crossings
    // either side, Kaiser window (beta 8: about 80 dB stop band).
    constexpr int kHalf = 16;
    constexpr double kBeta = 8.0;
    const double ratio = static_cast<double>(rate) / in.rate;
    // Going down, the cut-off follows the output's Nyquist frequency to keep aliases out; going
    // up, it stays at 0.95 of the input's. From 22050 to 16000 Hz the ratio is about 0.726 and the
    // cut-off about 0.689, which widens the reach below to about 23.2 input samples either side.
    const double cutoff = 0.95 * std::min(1.0, ratio);   // of the input's Nyquist frequency
    const double reach = kHalf / cutoff;                  // input samples either side
    // The window sampled finely once (linear between the samples).
    constexpr int kTable = 4096;
    std::vector<double> window(kTable + 2);
    const double i0Beta = BesselI0(kBeta);
    for (int i = 0; i <= kTable + 1; ++i) {
        // The table has two entries more than kTable so that the interpolation can read at + 1
        // without a test. The minimum holds the extra entry at the window's edge, where 1 - w * w
        // would otherwise turn negative under the square root.
        const double w = std::min(1.0, static_cast<double>(i) / kTable);
        window[static_cast<size_t>(i)] = BesselI0(kBeta * std::sqrt(1 - w * w)) / i0Beta;
    }
    Wave out;
    out.rate = rate;
    const size_t n = static_cast<size_t>(std::floor(static_cast<double>(in.samples.size()) * ratio));
    out.samples.resize(n);
    const auto len = static_cast<long>(in.samples.size());
    for (size_t j = 0; j < n; ++j) {
        // The output sample's position measured in input samples: going from 16000 to 8000 Hz,
        // output sample 10 sits at input sample 20.
        const double t = static_cast<double>(j) / ratio;
        // The two limits clip the filter to the samples that exist, which amounts to treating the
        // sound as silent before its start and after its end.
        const long first = std::max(0L, static_cast<long>(std::ceil(t - reach)));
        const long last = std::min(len - 1, static_cast<long>(std::floor(t + reach)));
        double acc = 0;
        for (long k = first; k <= last; ++k) {
            const double x = (static_cast<double>(k) - t) * cutoff;
            // The quotient is 0/0 where the input sample falls exactly on the output instant; its
            // limit there is 1.
            const double sinc = std::abs(x) < 1e-9 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
            const double w = std::abs(x) / kHalf * kTable;
            const auto at = static_cast<size_t>(w);
            const double win = at >= kTable ? 0 : window[at] + (w - static_cast<double>(at)) * (window[at + 1] - window[at]);
            // The factor cutoff keeps the level: lowering the cut-off stretches the sinc over more
            // input samples, and the sum would grow by 1 / cutoff without it.
            acc += in.samples[static_cast<size_t>(k)] * sinc * win * cutoff;
        }
        // The filter can overshoot on loud passages, so the value is held to the 16-bit range; a
        // plain cast would wrap a peak round to the opposite sign.
        out.samples[j] = static_cast<int16_t>(std::clamp(std::lround(acc), -32768L, 32767L));
    }
    return out;
}

// Puts the gap before the first wave, between waves and after the last, so n waves come with n + 1
// gaps. At 16000 Hz a gap of 800 ms is 12800 zero samples.
Wave Join(const std::vector<Wave> &waves, int gapMs)
{
    Wave out;
    if (waves.empty()) return out;
    out.rate = waves.front().rate;
    const size_t gap = static_cast<size_t>(out.rate) * static_cast<size_t>(gapMs) / 1000;
    out.samples.assign(gap, 0);
    for (const Wave &w : waves) {
        // The first wave's rate holds for the whole result, and waves of another rate are
        // converted to it. An empty list has returned above, since it has no first wave to take a
        // rate from.
        const Wave same = Resample(w, out.rate);
        out.samples.insert(out.samples.end(), same.samples.begin(), same.samples.end());
        out.samples.insert(out.samples.end(), gap, 0);
    }
    return out;
}

// ---- Programs ---------------------------------------------------------------------

bool HaveProgram(const std::string &name)
{
    // A name with a slash is tested as a path and not looked up in PATH, the same distinction
    // posix_spawnp makes when RunProgram starts the program.
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// Starts the program without a shell, so texts with quotes, blanks or dollar signs reach it
// unchanged as single arguments. Returns the exit status, or -1 when the start or the wait fails
// or a signal ended the program. The list must hold at least the program's name, because argv[0]
// is used as it is.
int RunProgram(const std::vector<std::string> &args, const std::string &outFile)
{
    // posix_spawn takes pointers to writable characters, so the arguments are copied first. The
    // copy must stay alive and unchanged until the spawn, since argv points into its strings.
    std::vector<std::string> copy = args;
    std::vector<char *> argv;
    for (std::string &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to the caller's file, emptied first, or is thrown away when no file is
    // named; standard error is always thrown away. GuessPronunciation and Recognise collect a
    // program's answer through this file.
    posix_spawn_file_actions_addopen(&actions, 1, outFile.empty() ? "/dev/null" : outFile.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    // Waits for this one process by its id. SpeakAll runs several of these calls at once from
    // different threads, and waiting for any child would let one call take another's exit status.
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// ---- Voices -----------------------------------------------------------------------

Voice Catherine() { return {"ours Catherine", VoiceKind::Ours, 20, ""}; }
// The fields are the display name, the kind, the role number and the variant. Speak uses the role
// only for Ours and the variant only for Espeak, so the other kinds leave them at 0 or empty.
Voice XiaoYan() { return {"ours XiaoYan", VoiceKind::Ours, 3, ""}; }
Voice EspeakEnglish() { return {"espeak-ng en-us", VoiceKind::Espeak, 0, "en-us"}; }
Voice EspeakMandarin() { return {"espeak-ng cmn-latn-pinyin", VoiceKind::Espeak, 0, "cmn-latn-pinyin"}; }
Voice KalDiphone() { return {"festival kal_diphone", VoiceKind::Festival, 0, ""}; }

// Returns an empty string when the voice can be run, and otherwise the first thing found missing,
// as text fit for a message. The Festival case also looks for the voice's directory, since both
// programs can be installed without it.
std::string MissingProgram(const Setup &setup, const Voice &voice)
{
    switch (voice.kind) {
    case VoiceKind::Ours:
        return HaveProgram(setup.sayExe) ? "" : setup.sayExe;
    case VoiceKind::Espeak:
        return HaveProgram(kEspeak) ? "" : kEspeak;
    case VoiceKind::Festival:
        // text2wave and festival without the diphone voice fail on their first text.
        if (!HaveProgram(kFestival)) return kFestival;
        if (!HaveProgram("festival")) return "festival";
        return access("/usr/share/festival/voices/english/kal_diphone", R_OK) == 0 ? "" : "festival's kal_diphone voice";
    }
    return "";
}

bool Speak(const Setup &setup, const Voice &voice, const std::string &text, const std::string &wavPath,
           std::string *error)
{
    // Stays at -1 if no case below sets it, so a kind without a case is reported as a failure and
    // not as a silent success.
    int status = -1;
    switch (voice.kind) {
    case VoiceKind::Ours:
        status = RunProgram({setup.sayExe, "--data", setup.dataDir, "--text", text, "--role", std::to_string(voice.role),
                             "--out", wavPath});
        break;
    case VoiceKind::Espeak:
        // Its Mandarin reads pinyin with tone numbers, not characters.
        status = RunProgram({kEspeak, "-v", voice.variant, "-w", wavPath,
                             voice.variant.rfind("cmn", 0) == 0 ? TonedPinyin(text) : FoldAccents(text)});
        break;
    case VoiceKind::Festival: {
        // text2wave reads its text from a file. The name is built on the wave's own path, so calls
        // with different wave paths do not overwrite each other's text.
        const std::string textFile = wavPath + ".txt";
        if (!WriteFile(textFile, FoldAccents(text) + "\n")) {
            *error = "cannot write " + textFile;
            return false;
        }
        status = RunProgram({kFestival, "-eval", "(voice_kal_diphone)", "-o", wavPath, textFile});
        std::remove(textFile.c_str());
        break;
    }
    }
    if (status != 0) {
        *error = voice.name + " failed (exit " + std::to_string(status) + ") on: " + text;
        return false;
    }
    return true;
}

// Speaks texts[i] into wavPaths[i]. Festival gets the whole list in one script, the other kinds a
// process per text spread over a few threads. The call returns when every text has been tried, and
// *error then holds one failure even if there were several.
bool SpeakAll(const Setup &setup, const Voice &voice, const std::vector<std::string> &texts,
              const std::vector<std::string> &wavPaths, std::string *error)
{
    if (texts.size() != wavPaths.size()) {
        *error = "one wave file per text";
        return false;
    }
    if (voice.kind == VoiceKind::Festival) {
        // One festival process speaks every text (its start takes seconds).
        const std::string script = wavPaths.empty() ? "" : wavPaths.front() + ".scm";
        std::string text = "(voice_kal_diphone)\n";
        // Makes a Scheme string literal: a quote or a backslash in the text gets a backslash in
        // front, as it would otherwise end the string or start an escape and break the script.
        auto quoted = [](const std::string &s) {
            std::string q = "\"";
            for (char c : s) {
                if (c == '"' || c == '\\') q += '\\';
                q += c;
            }
            return q + "\"";
        };
        for (size_t i = 0; i < texts.size(); ++i) {
            text += "(set! u (Utterance Text " + quoted(FoldAccents(texts[i])) + "))\n(utt.synth u)\n(utt.save.wave u " +
                    quoted(wavPaths[i]) + " 'riff)\n";
        }
        if (texts.empty()) return true;
        if (!WriteFile(script, text)) {
            *error = "cannot write " + script;
            return false;
        }
        const int status = RunProgram({"festival", "--batch", script});
        std::remove(script.c_str());
        for (const std::string &wav : wavPaths) {
            // The single exit status belongs to the whole script, so a non-zero one fails the call
            // at the first path. With status 0 the first wave that cannot be read is named, which
            // shows how far the script came.
            if (status != 0 || access(wav.c_str(), R_OK) != 0) {
                *error = voice.name + " failed (exit " + std::to_string(status) + ") before " + wav;
                return false;
            }
        }
        return true;
    }
    // A few processes at a time.
    constexpr unsigned kWorkers = 3;
    // Shared by the workers: each increment hands out one index exactly once, so no text is spoken
    // twice and two workers never write the same element's file.
    std::atomic<size_t> next{0};
    std::mutex failed;
    std::string firstError;
    auto work = [&] {
        for (size_t i; (i = next++) < texts.size();) {
            std::string e;
            if (!Speak(setup, voice, texts[i], wavPaths[i], &e)) {
                std::lock_guard<std::mutex> lock(failed);
                // Keeps the failure that is recorded first, which with several threads need not be
                // the one with the lowest index. The other texts are still spoken after it.
                if (firstError.empty()) firstError = e;
            }
        }
    };
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < kWorkers; ++w) workers.emplace_back(work);
    // Every thread must be joined before firstError is read below without the lock, and before the
    // locals that the lambda captured by reference go out of scope.
    for (std::thread &t : workers) t.join();
    if (!firstError.empty()) {
        *error = firstError;
        return false;
    }
    return true;
}

// ---- Words ------------------------------------------------------------------------

std::string FoldAccents(const std::string &utf8)
{
    // Two-byte UTF-8 forms of the Latin-1 letters the map's names hold.
    static const std::pair<const char *, char> kFold[] = {
        {"\xc3\xa5", 'a'}, {"\xc3\xa4", 'a'}, {"\xc3\xb6", 'o'}, {"\xc3\xa9", 'e'}, {"\xc3\xbc", 'u'},
        {"\xc3\x85", 'A'}, {"\xc3\x84", 'A'}, {"\xc3\x96", 'O'}, {"\xc3\x89", 'E'}, {"\xc3\x9c", 'U'},
    };
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        bool folded = false;
        for (const auto &[from, to] : kFold) {
            // Every form in the table is two bytes long. At the last byte of the text the
            // comparison sees one byte only and cannot match, so it does not run past the end.
            // Bytes that start no listed letter are copied one at a time, which leaves other UTF-8
            // characters intact.
            if (utf8.compare(i, 2, from) == 0) {
                out += to;
                i += 2;
                folded = true;
                break;
            }
        }
        if (!folded) out += utf8[i++];
    }
    return out;
}

namespace {

const char *const kOnes[] = {"zero", "one", "two", "three", "four", "five", "six", "seven", "eight", "nine",
                             "ten", "eleven", "twelve", "thirteen", "fourteen", "fifteen", "sixteen",
                             "seventeen", "eighteen", "nineteen"};
const char *const kTens[] = {"", "", "twenty", "thirty", "forty", "fifty", "sixty", "seventy", "eighty", "ninety"};
const char *const kOrdinals[] = {"zeroth", "first", "second", "third", "fourth", "fifth", "sixth", "seventh",
                                 "eighth", "ninth", "tenth", "eleventh", "twelfth", "thirteenth", "fourteenth",
                                 "fifteenth", "sixteenth", "seventeenth", "eighteenth", "nineteenth"};

// Expects 0 to 999. Integer calls it with 1 to 999, because it returns on a zero remainder;
// otherwise 2000 would end in "zero". Example: 342 gives three, hundred, forty, two, without an
// "and".
void Below1000(long n, std::vector<std::string> *out)
{
    if (n >= 100) {
        out->push_back(kOnes[n / 100]);
        out->push_back("hundred");
        n %= 100;
        if (n == 0) return;
    }
    if (n < 20) {
        out->push_back(kOnes[n]);
    } else {
        out->push_back(kTens[n / 10]);
        if (n % 10 != 0) out->push_back(kOnes[n % 10]);
    }
}

// Peels off millions, then thousands, then the rest: 1500 gives one, thousand, five, hundred.
// Below1000 indexes fixed tables, so the thousands part must stay under 1000, which the millions
// step ensures.
void Integer(long n, std::vector<std::string> *out)
{
    if (n == 0) {
        out->push_back("zero");
        return;
    }
    if (n >= 1000000) {
        Integer(n / 1000000, out);
        out->push_back("million");
        n %= 1000000;
        if (n == 0) return;
    }
    if (n >= 1000) {
        Below1000(n / 1000, out);
        out->push_back("thousand");
        n %= 1000;
        if (n == 0) return;
    }
    Below1000(n, out);
}

}  // namespace

// Takes digits with at most one point and reads the fraction digit by digit: "2.2" gives two,
// point, two and "1.05" gives one, point, zero, five. Characters other than digits after the point
// would index outside the table.
std::vector<std::string> NumberWords(const std::string &digits)
{
    std::vector<std::string> out;
    const size_t dot = digits.find('.');
    const std::string whole = digits.substr(0, dot);
    // Nothing before the point, or more than nine digits, gives an empty list. Nine digits keep
    // the millions part at 999 or less, which the recursion in Integer relies on.
    if (whole.empty() || whole.size() > 9) return out;
    Integer(std::stol(whole), &out);
    if (dot != std::string::npos) {
        out.push_back("point");
        for (char c : digits.substr(dot + 1)) out.push_back(kOnes[c - '0']);
    }
    return out;
}

// Cuts a text into the lower-case words a recogniser would print, so that reference and recognised
// words can be compared as strings. Numbers and ordinals are spelled out, punctuation only
// separates: "In 1.5 kilometres, turn left." becomes in, one, point, five, kilometres, turn, left.
std::vector<std::string> EnglishWords(const std::string &text)
{
    const std::string folded = Lower(FoldAccents(text));
    std::vector<std::string> out;
    size_t i = 0;
    while (i < folded.size()) {
        const char c = folded[i];
        if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t j = i;
            while (j < folded.size() && std::isdigit(static_cast<unsigned char>(folded[j]))) ++j;
            // A decimal point only between digits ("2.2"), not a full stop.
            if (j + 1 < folded.size() && folded[j] == '.' && std::isdigit(static_cast<unsigned char>(folded[j + 1]))) {
                ++j;
                while (j < folded.size() && std::isdigit(static_cast<unsigned char>(folded[j]))) ++j;
            }
            const std::string number = folded.substr(i, j - i);
            const std::string suffix = folded.substr(j, 2);
            const bool ordinal = number.find('.') == std::string::npos &&
                                 (suffix == "st" || suffix == "nd" || suffix == "rd" || suffix == "th");
            if (ordinal && std::stol(number) < 20) {
                out.push_back(kOrdinals[std::stol(number)]);
                j += 2;
            } else if (ordinal && std::stol(number) < 100) {
                // twenty-first ... ninety-ninth: the tens, then the ones' ordinal
                const long n = std::stol(number);
                if (n % 10 == 0) {
                    std::string tens = kTens[n / 10];
                    // The last letter of the tens word gives way to the ordinal's ending: "twenty"
                    // loses its y and becomes "twentieth". The other branch gives 21 as "twenty"
                    // and "first", two words.
                    out.push_back(tens.substr(0, tens.size() - 1) + "ieth");
                } else {
                    out.push_back(kTens[n / 10]);
                    out.push_back(kOrdinals[n % 10]);
                }
                j += 2;
            } else {
                for (std::string &w : NumberWords(number)) out.push_back(w);
            }
            i = j;
        } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '\'') {
            size_t j = i;
            while (j < folded.size() && (std::isalpha(static_cast<unsigned char>(folded[j])) || folded[j] == '\'')) ++j;
            std::string word = folded.substr(i, j - i);
            // Quotes around a word are not part of it.
            while (!word.empty() && word.front() == '\'') word.erase(0, 1);
            while (!word.empty() && word.back() == '\'') word.pop_back();
            if (!word.empty()) out.push_back(word);
            i = j;
        } else {
            ++i;
        }
    }
    return out;
}

// Word-level Levenshtein distance: insertions, deletions and substitutions each cost 1. It keeps a
// single row of the table, so memory grows with the heard words only. Example: reference turn,
// left, now against heard turn, right gives 2, a substitution and a deletion. An empty list on
// either side gives the other's length.
size_t EditDistance(const std::vector<std::string> &reference, const std::vector<std::string> &heard)
{
    std::vector<size_t> row(heard.size() + 1);
    std::iota(row.begin(), row.end(), 0);
    for (size_t i = 1; i <= reference.size(); ++i) {
        // Holds the value from the previous row, one column to the left. row[j] is about to be
        // overwritten, so the old value is saved in above and becomes the diagonal of the next
        // column.
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= heard.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (reference[i - 1] == heard[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[heard.size()];
}

// ---- The recogniser's data --------------------------------------------------------

std::string ArpaBigram(const std::vector<std::vector<std::string>> &sentences)
{
    // Counts: unigrams over the words and </s> (<s> is only a history),
    // bigrams over <s> w1 ... wn </s>.
    std::map<std::string, double> unigram;
    // First key the history, second key the word that follows it. The end mark is never a history,
    // so it has no entry on the first level.
    std::map<std::string, std::map<std::string, double>> bigram;
    double tokens = 0;
    for (const auto &s : sentences) {
        std::string previous = "<s>";
        std::vector<std::string> words = s;
        words.push_back("</s>");
        for (const std::string &w : words) {
            unigram[w] += 1;
            tokens += 1;
            bigram[previous][w] += 1;
            previous = w;
        }
    }
    // Add-one unigrams over the vocabulary (</s> included).
    const double vocabulary = static_cast<double>(unigram.size());
    std::map<std::string, double> p1;
    // All of these must be ready before the loop below, which sums the probabilities of each
    // history's followers. Example: the single sentence "a b" counts a, b and the end mark once
    // each, so each gets (1 + 1) / (3 + 3) = 1/3.
    for (const auto &[w, c] : unigram) p1[w] = (c + 1) / (tokens + vocabulary);
    // Witten-Bell: after history h with C(h) tokens and T(h) distinct
    // followers, a seen follower w gets c(h,w) / (C(h) + T(h)); the rest,
    // T(h) / (C(h) + T(h)), goes to the unseen followers in proportion to
    // their unigram probabilities (the back-off weight).
    std::map<std::string, double> backoff;
    std::ostringstream grams2;
    size_t count2 = 0;
    for (const auto &[h, followers] : bigram) {
        double total = 0;
        double seenUnigram = 0;
        for (const auto &[w, c] : followers) {
            total += c;
            seenUnigram += p1[w];
        }
        const double types = static_cast<double>(followers.size());
        const double left = types / (total + types);
        // In the example, the start mark has one token and one follower, so the seen word gets 1 /
        // 2 and 1 / 2 is left. The seen word's unigram share is 1/3, which makes the weight 0.5 /
        // (1 - 1/3) = 0.75. When the followers cover all the unigram probability nothing is left
        // to share, and a tiny positive value keeps the logarithm finite.
        backoff[h] = seenUnigram < 1 ? left / (1 - seenUnigram) : 1e-10;
        for (const auto &[w, c] : followers) {
            char line[64];
            std::snprintf(line, sizeof line, "%.6f", std::log10(c / (total + types)));
            grams2 << line << ' ' << h << ' ' << w << '\n';
            ++count2;
        }
    }
    std::ostringstream out;
    // The header gives the counts before the entries, which is why the bigrams were collected in a
    // stream of their own first. The one added to the unigrams is the start mark, which is written
    // although it was never counted as a word.
    out << "\\data\\\nngram 1=" << unigram.size() + 1 << "\nngram 2=" << count2 << "\n\n\\1-grams:\n";
    char line[64];
    // The start mark is only ever a history and never predicted, so its own probability is set to
    // practically zero while its back-off weight still counts.
    std::snprintf(line, sizeof line, "-99.000000 <s> %.6f\n", std::log10(backoff["<s>"]));
    out << line;
    for (const auto &[w, p] : p1) {
        std::snprintf(line, sizeof line, "%.6f", std::log10(p));
        out << line << ' ' << w;
        const auto b = backoff.find(w);
        // A word gets a weight only if something followed it; a line without one is valid in the
        // ARPA format.
        if (b != backoff.end() && w != "</s>") {
            std::snprintf(line, sizeof line, " %.6f", std::log10(b->second));
            out << line;
        }
        out << '\n';
    }
    out << "\n\\2-grams:\n" << grams2.str() << "\n\\end\\\n";
    return out.str();
}

// Reads a dictionary of one "word phones" entry per line. Alternatives written as word(2) are
// filed under the plain word in the order of the file, and DictionaryFor numbers them again when
// it writes them. Calling it again adds to the entries already there.
bool Pronunciations::load(const std::string &path, std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    for (std::string line; std::getline(in, line);) {
        const size_t blank = line.find(' ');
        if (blank == std::string::npos || blank == 0) continue;
        std::string word = line.substr(0, blank);
        const size_t paren = word.find('(');
        // A parenthesis at the very start belongs to the entry's name and not to an alternative's
        // number, so such a word is kept whole.
        if (paren != std::string::npos && paren > 0) word.resize(paren);
        const std::string phones = Trim(line.substr(blank + 1));
        if (!phones.empty()) words_[word].push_back(phones);
    }
    if (words_.empty()) {
        *error = path + " holds no entries";
        return false;
    }
    return true;
}

// Returns null for an unknown word. The pointer leads into the table itself, so it is good only as
// long as the object lives.
const std::vector<std::string> *Pronunciations::find(const std::string &word) const
{
    const auto it = words_.find(word);
    return it == words_.end() ? nullptr : &it->second;
}

namespace {

// espeak-ng's en-us IPA phonemes (stress marks removed) as the recogniser's
// phones: the nearest US English phone, r-coloured vowels split into vowel
// and R, syllabic consonants with a schwa.
const std::map<std::string, std::string> &IpaToPhones()
{
    static const std::map<std::string, std::string> kMap = {
        {"p", "P"}, {"b", "B"}, {"t", "T"}, {"d", "D"}, {"k", "K"}, {"ɡ", "G"}, {"g", "G"}, {"f", "F"},
        {"v", "V"}, {"θ", "TH"}, {"ð", "DH"}, {"s", "S"}, {"z", "Z"}, {"ʃ", "SH"}, {"ʒ", "ZH"}, {"h", "HH"},
        {"x", "HH"}, {"ç", "HH"}, {"tʃ", "CH"}, {"dʒ", "JH"}, {"m", "M"}, {"n", "N"}, {"ŋ", "NG"}, {"l", "L"},
        {"ɹ", "R"}, {"r", "R"}, {"ɾ", "D"}, {"j", "Y"}, {"w", "W"}, {"n̩", "AH N"}, {"l̩", "AH L"}, {"ʔ", ""},
        {"i", "IY"}, {"iː", "IY"}, {"ɪ", "IH"}, {"ᵻ", "IH"}, {"e", "EY"}, {"eɪ", "EY"}, {"ɛ", "EH"},
        {"æ", "AE"}, {"a", "AA"}, {"aɪ", "AY"}, {"aʊ", "AW"}, {"ɑ", "AA"}, {"ɑː", "AA"}, {"ɒ", "AA"},
        {"ɔ", "AO"}, {"ɔː", "AO"}, {"ɔɪ", "OY"}, {"o", "OW"}, {"oʊ", "OW"}, {"əʊ", "OW"}, {"ʊ", "UH"},
        {"u", "UW"}, {"uː", "UW"}, {"ʌ", "AH"}, {"ə", "AH"}, {"ɐ", "AH"}, {"ɚ", "ER"}, {"ɜː", "ER"},
        {"ɜ", "ER"}, {"ɑːɹ", "AA R"}, {"ɔːɹ", "AO R"}, {"ɛɹ", "EH R"}, {"ɪɹ", "IH R"}, {"ʊɹ", "UH R"},
        {"oːɹ", "AO R"}, {"aɪɚ", "AY ER"}, {"aɪə", "AY AH"}, {"iə", "IY AH"}, {"eə", "EH AH"},
        {"ʊə", "UH AH"}, {"y", "UW"}, {"ø", "ER"}, {"oː", "OW"}, {"eː", "EY"},
    };
    return kMap;
}

std::string StripStress(std::string s)
{
    for (const char *mark : {"ˈ", "ˌ"}) {
        // The marks are several bytes long in UTF-8, hence the erase by the length of the mark and
        // not by one character.
        for (size_t at; (at = s.find(mark)) != std::string::npos;) s.erase(at, std::strlen(mark));
    }
    return s;
}

}  // namespace

// Has espeak-ng write the word in IPA with underscores between the phonemes and translates these
// one by one. Phonemes without an entry, and those mapped to nothing such as the glottal stop, are
// left out of the result. An empty string means that the program failed or no phoneme could be
// translated.
std::string GuessPronunciation(const std::string &word)
{
    char tmpl[] = "/tmp/navi-listen-ipa-XXXXXX";
    const int fd = mkstemp(tmpl);
    if (fd < 0) return "";
    // mkstemp is used for its unique name; the descriptor can go, since RunProgram opens the file
    // again by name for the child's output.
    close(fd);
    const int status = RunProgram({kEspeak, "-q", "--ipa", "--sep=_", "-v", "en-us", word}, tmpl);
    bool ok = false;
    const std::string ipa = Trim(ReadFile(tmpl, &ok));
    std::remove(tmpl);
    if (status != 0 || !ok) return "";
    std::string phones;
    std::istringstream parts(StripStress(ipa));
    for (std::string p; std::getline(parts, p, '_');) {
        p = Trim(p);
        if (p.empty()) continue;
        auto it = IpaToPhones().find(p);
        if (it == IpaToPhones().end()) {
            // A long form the map lacks: try it short.
            const size_t len = p.find("ː");
            if (len != std::string::npos) it = IpaToPhones().find(p.substr(0, len) + p.substr(len + std::strlen("ː")));
        }
        if (it == IpaToPhones().end() || it->second.empty()) continue;
        phones += (phones.empty() ? "" : " ") + it->second;
    }
    return phones;
}

// Writes a dictionary entry for each distinct word, in sorted order. Known words keep all their
// pronunciations, others get one guess and are listed in *guessed, and words without even a guess
// go to *missing and get no line. The two lists are appended to, not cleared.
std::string DictionaryFor(const std::vector<std::string> &words, const Pronunciations &known,
                          std::vector<std::string> *guessed, std::vector<std::string> *missing)
{
    std::ostringstream out;
    for (const std::string &w : std::set<std::string>(words.begin(), words.end())) {
        if (const auto *p = known.find(w)) {
            for (size_t i = 0; i < p->size(); ++i) {
                // The first pronunciation has the bare word, the next ones word(2), word(3) and so
                // on. Recognise cuts these numbers off again before words are compared.
                out << w << (i == 0 ? "" : "(" + std::to_string(i + 1) + ")") << ' ' << (*p)[i] << '\n';
            }
            continue;
        }
        const std::string phones = GuessPronunciation(w);
        if (phones.empty()) {
            missing->push_back(w);
            continue;
        }
        guessed->push_back(w);
        out << w << ' ' << phones << '\n';
    }
    return out.str();
}

namespace {

// Pinyin initials as English phones: the unaspirated stops as the voiced
// English ones (what English ears hear), the aspirated as voiceless, the
// palatals j q x as JH CH SH, the retroflexes zh ch sh r as JH CH SH ZH, the
// dental affricates z c as Z and T S.
const std::pair<const char *, const char *> kInitials[] = {
    {"zh", "JH"}, {"ch", "CH"}, {"sh", "SH"}, {"b", "B"}, {"p", "P"}, {"m", "M"}, {"f", "F"},
    {"d", "D"}, {"t", "T"}, {"n", "N"}, {"l", "L"}, {"g", "G"}, {"k", "K"}, {"h", "HH"},
    {"j", "JH"}, {"q", "CH"}, {"x", "SH"}, {"r", "ZH"}, {"z", "Z"}, {"c", "T S"}, {"s", "S"},
};

// Finals (after y/w have been written out: yi -> i, ya -> ia, wu -> u,
// wa -> ua, yu -> v) as English phones; ü (v) as Y UW.
const std::map<std::string, std::string> &Finals()
{
    static const std::map<std::string, std::string> kFinals = {
        {"a", "AA"}, {"o", "AO"}, {"e", "AH"}, {"i", "IY"}, {"u", "UW"}, {"v", "Y UW"}, {"ai", "AY"},
        {"ei", "EY"}, {"ao", "AW"}, {"ou", "OW"}, {"an", "AA N"}, {"en", "AH N"}, {"ang", "AA NG"},
        {"eng", "AH NG"}, {"ong", "UH NG"}, {"er", "ER"}, {"ia", "Y AA"}, {"ie", "Y EH"}, {"iao", "Y AW"},
        {"iu", "Y OW"}, {"iou", "Y OW"}, {"ian", "Y EH N"}, {"in", "IY N"}, {"iang", "Y AA NG"},
        {"ing", "IY NG"}, {"iong", "Y UH NG"}, {"io", "Y AO"}, {"ua", "W AA"}, {"uo", "W AO"},
        {"uai", "W AY"}, {"ui", "W EY"}, {"uei", "W EY"}, {"uan", "W AA N"}, {"un", "W AH N"},
        {"uen", "W AH N"}, {"uang", "W AA NG"}, {"ueng", "W AH NG"}, {"ve", "Y UW EH"}, {"ue", "Y UW EH"},
        {"van", "Y UW EH N"}, {"vn", "Y UW N"}, {"m", "M"}, {"n", "N"}, {"ng", "NG"},
    };
    return kFinals;
}

}  // namespace

// Translates a syllable without its tone, with ü written as v, the form HanSyllables produces. It
// first rewrites y and w spellings, then tries each initial whose rest is a known final, and last
// looks the whole up as a final. An unknown syllable gives an empty string.
std::string PinyinPhones(const std::string &syllable)
{
    if (syllable.empty()) return "";
    std::string s = syllable;
    // y and w as the finals they stand for.
    if (s[0] == 'y') {
        // Examples: yuan becomes van, ying becomes ing and yan becomes ian. The order matters,
        // because the general rule would turn ying into iing, which is not in the table.
        if (s.rfind("yu", 0) == 0) s = "v" + s.substr(2);
        else if (s.rfind("yi", 0) == 0) s = "i" + s.substr(2);
        else s = "i" + s.substr(1);
        // The general rule gives iou for you; the short form has the same phones in the table.
        if (s == "iou") s = "iu";
    } else if (s[0] == 'w') {
        if (s.rfind("wu", 0) == 0) s = "u" + s.substr(2);
        else s = "u" + s.substr(1);
    }
    // The initial whose rest is a final ("ng" is a syllable of its own, not n + g).
    for (const auto &[spelling, phones] : kInitials) {
        const size_t n = std::strlen(spelling);
        // The rest must not be empty, so m and n on their own fall through to the finals. The
        // two-letter initials stand first in the table, otherwise zhang would be tried as z with
        // the rest hang. For ng the rest g is no final and the loop goes on without a result.
        if (s.compare(0, n, spelling) != 0 || s.size() <= n) continue;
        const std::string initial = spelling;
        std::string rest = s.substr(n);
        // After j q x, u is ü; after z c s zh ch sh r, i is the apical vowel
        // (nearest English: IH after z c s, ER after the retroflexes).
        if ((initial == "j" || initial == "q" || initial == "x") && rest[0] == 'u') rest = "v" + rest.substr(1);
        if (rest == "i" && (initial == "zh" || initial == "ch" || initial == "sh" || initial == "r")) {
            // Must come before the lookup in the finals, where i stands for IY: shi gives SH ER,
            // while xi, whose i is the ordinary vowel, gives SH IY.
            return std::string(phones) + " ER";
        }
        if (rest == "i" && (initial == "z" || initial == "c" || initial == "s")) return std::string(phones) + " IH";
        const auto f = Finals().find(rest);
        if (f != Finals().end()) return std::string(phones) + " " + f->second;
    }
    const auto f = Finals().find(s);
    return f == Finals().end() ? "" : f->second;
}

// Builds a grammar that accepts one or more syllables of the inventory in any order. It says
// nothing about which syllable is likely after which, so the recogniser has to decide by the sound
// alone. The set removes repeats and fixes the order of the alternatives.
std::string SyllableLoopGrammar(const std::vector<std::string> &syllables)
{
    std::ostringstream out;
    out << "#JSGF V1.0;\ngrammar syllables;\npublic <utterance> = <syllable>+;\n<syllable> = ";
    bool first = true;
    for (const std::string &s : std::set<std::string>(syllables.begin(), syllables.end())) {
        out << (first ? "" : " | ") << s;
        first = false;
    }
    out << ";\n";
    return out.str();
}

// ---- The recogniser ---------------------------------------------------------------

std::string RecogniserModel() { return std::string(kModelDir) + "/en-us"; }
std::string RecogniserDictionary() { return std::string(kModelDir) + "/cmudict-en-us.dict"; }

// Returns the first thing missing, or an empty string when the recogniser, its model, its
// dictionary and espeak-ng are all there. The mdef file stands for the model's whole directory.
std::string RecogniserMissing()
{
    if (!HaveProgram(kRecogniser)) return kRecogniser;
    if (access((RecogniserModel() + "/mdef").c_str(), R_OK) != 0) return RecogniserModel() + " (pocketsphinx-en-us)";
    if (access(RecogniserDictionary().c_str(), R_OK) != 0) return RecogniserDictionary();
    if (!HaveProgram(kEspeak)) return kEspeak;  // the dictionary's guesses
    return "";
}

// Runs the recogniser on one wave and splits what it prints into words. *words is replaced only
// when the run succeeds; an empty list with a true result means that nothing was recognised, which
// the caller has to count as missing words and not as an error.
bool Recognise(const Recogniser &r, const std::string &wavPath, std::vector<std::string> *words, std::string *error)
{
    std::vector<std::string> args = {kRecogniser, "-infile", wavPath, "-hmm", r.model, "-dict", r.dict,
                                     "-logfn", "/dev/null"};
    // A grammar takes precedence over a language model. PrepareChinese relies on this: its domain
    // recogniser leaves the grammar path empty so that the bigram model is used.
    if (!r.jsgf.empty()) {
        args.insert(args.end(), {"-jsgf", r.jsgf});
    } else {
        args.insert(args.end(), {"-lm", r.lm});
    }
    const std::string out = wavPath + ".hyp";
    const int status = RunProgram(args, out);
    bool ok = false;
    const std::string text = ReadFile(out, &ok);
    std::remove(out.c_str());
    if (status != 0 || !ok) {
        *error = std::string(kRecogniser) + " failed on " + wavPath + " (exit " + std::to_string(status) + ")";
        return false;
    }
    words->clear();
    std::istringstream in(text);
    for (std::string w; in >> w;) {
        // Fillers and alternatives as the recogniser may print them.
        if (w.front() == '<' || w.front() == '[' || w.front() == '+') continue;
        const size_t paren = w.find('(');
        // An alternative pronunciation may be printed as word(2). Without the cut it would never
        // equal the reference word and would count as an error.
        if (paren != std::string::npos && paren > 0) w.resize(paren);
        words->push_back(w);
    }
    return true;
}

// ---- Prompts ----------------------------------------------------------------------

std::vector<std::string> CityRoadNames(const std::string &sourceDir, size_t count, std::string *error)
{
    // Unpacks the map extract and picks the road names that occur on the most features, up to
    // count. It searches the text for fixed patterns instead of parsing JSON, so it depends on
    // keys and values written without blanks around the colon.
    const std::string path = sourceDir + "/data/osm/gothenburg-west-roads.geojson.gz";
    gzFile f = gzopen(path.c_str(), "rb");
    if (f == nullptr) {
        *error = "cannot open " + path;
        return {};
    }
    std::string json;
    char buffer[1 << 16];
    // gzread returns 0 at the end and a negative number on an error, and both end the loop;
    // whatever was read until then is used.
    for (int n; (n = gzread(f, buffer, sizeof buffer)) > 0;) json.append(buffer, static_cast<size_t>(n));
    gzclose(f);
    // Each feature's properties are one flat object of string values: the
    // text from its brace to the next closing one.
    std::map<std::string, int> uses;
    const std::string open = "\"properties\":{";
    for (size_t at = json.find(open); at != std::string::npos; at = json.find(open, at + 1)) {
        const size_t end = json.find('}', at);
        if (end == std::string::npos) break;
        const std::string props = json.substr(at, end - at);
        if (props.find("\"highway\":\"") == std::string::npos) continue;
        const size_t name = props.find("\"name\":\"");
        if (name == std::string::npos) continue;
        // Skips the eight characters of the key, colon and opening quote, so the value starts
        // right here.
        const size_t from = name + 8;
        const size_t to = props.find('"', from);
        if (to == std::string::npos) continue;
        const std::string value = props.substr(from, to - from);
        const bool digits = std::any_of(value.begin(), value.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        // Leaves out names of one or two bytes, names with digits and names with a backslash; the
        // last would need JSON unescaping, and its first escaped quote would already have cut the
        // value short.
        if (value.size() <= 2 || digits || value.find('\\') != std::string::npos) continue;
        ++uses[value];
    }
    std::vector<std::pair<int, std::string>> ranked;
    // Negating the count makes an ordinary ascending sort put the most used name first, with ties
    // in byte order. With A used 5 times, B 7 and C 5, a count of 2 gives B and A, the same on
    // every run.
    for (const auto &[name, n] : uses) ranked.emplace_back(-n, name);
    std::sort(ranked.begin(), ranked.end());
    std::vector<std::string> out;
    for (size_t i = 0; i < ranked.size() && i < count; ++i) out.push_back(ranked[i].second);
    if (out.empty()) *error = path + " names no roads";
    return out;
}

namespace {

// Distances as guidance words them (metres below 1 km, tens and whole
// hundreds; kilometres with one decimal).
const char *const kDistances[] = {"50 metres",  "300 metres", "100 metres", "2 kilometres", "80 metres",
                                  "500 metres", "20 metres",  "1.5 kilometres", "200 metres", "40 metres",
                                  "600 metres", "30 metres",  "800 metres", "3 kilometres", "60 metres",
                                  "400 metres", "2.2 kilometres"};

// One phrase of the configuration filled: \D the distance, \A the action,
// the at-texts ($S $R $F) " onto <road>" or nothing, the journey point \P
// nothing; markup ([lc], [dir], [dis], [nearby]) and NSA dropped.
std::string Fill(std::string phrase, const std::string &distance, const std::string &action, const std::string &road)
{
    // Searches from the beginning after each replacement, so the inserted text must not contain
    // the marker it replaces, or the loop would not end.
    auto replace = [&phrase](const std::string &from, const std::string &to) {
        for (size_t at; (at = phrase.find(from)) != std::string::npos;) phrase.replace(at, from.size(), to);
    };
    replace("\\D", distance);
    replace("\\A", action);
    replace("\\P", "");
    replace("\\S", action);
    replace("NSA", "");
    for (const char *at : {"$S", "$R", "$F"}) replace(at, road.empty() ? "" : "onto " + road);
    // Removes whole bracketed marks with their brackets. A bracket that is never closed takes the
    // rest of the phrase with it, which also makes the loop end.
    for (size_t open; (open = phrase.find('[')) != std::string::npos;) {
        const size_t close = phrase.find(']', open);
        phrase.erase(open, close == std::string::npos ? std::string::npos : close - open + 1);
    }
    // Blanks the empty parts left, and a capital first letter.
    std::string out;
    for (char c : phrase) {
        // Since blanks are never doubled here, the next test needs to take back just one before a
        // comma or full stop.
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        if ((c == ',' || c == '.') && !out.empty() && out.back() == ' ') out.pop_back();
        out += c;
    }
    out = Trim(out);
    // A phrase that began with an empty distance starts with its comma: ", turn left" becomes
    // "turn left" here, then "Turn left" and finally "Turn left." with the stop added at the end.
    if (!out.empty() && out.front() == ',') out = Trim(out.substr(1));
    if (!out.empty()) out[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(out[0])));
    return out + ".";
}

}  // namespace

// Reads the phrases and actions of the sound configuration, fills them with roads, distances and
// maneuver words, and gives three lists: turn prompts, the other prompts, and sentences for the
// language model. The choices go by fixed strides and running counters and not by chance, so the
// same data gives the same prompts.
bool MakeEnglishPrompts(const std::string &sourceDir, EnglishPrompts *out, std::string *error)
{
    const std::string path = sourceDir + "/data/sound/soundcfg.txt";
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    // phrase <name> "<zh>" "<en>"; action <id> type <t> image <i> zh "<zh>" en "<en>"
    std::map<std::string, std::string> phrases;
    // The listed actions by the phrase that speaks them: the approach to a
    // way point or the destination (types 4 and 6), a turn on the same road
    // (type 2) at the maneuver, the rest (start, arrivals) on their own.
    std::vector<std::string> approached, sameRoadTurns, onTheirOwn;
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> quoted;
        // Collects the quoted strings of the line. Moving a to the closing quote makes the next
        // search start behind it, so the text between two strings is not taken for a string. For
        // both kinds of line the second string is the English one.
        for (size_t a = line.find('"'); a != std::string::npos; a = line.find('"', a + 1)) {
            const size_t b = line.find('"', a + 1);
            if (b == std::string::npos) break;
            quoted.push_back(line.substr(a + 1, b - a - 1));
            a = b;
        }
        std::istringstream words(line);
        std::string keyword, name;
        words >> keyword >> name;
        if (keyword == "phrase" && quoted.size() == 2) phrases[name] = quoted[1];
        if (keyword == "action" && quoted.size() == 2) {
            std::string typeWord;
            int type = -1;
            words >> typeWord >> type;
            if (type == maneuvercodes::kActionTypeWayPoint || type == maneuvercodes::kActionTypeDestination) {
                approached.push_back(quoted[1]);
            } else if (type == maneuvercodes::kActionTypeTurn) {
                sameRoadTurns.push_back(quoted[1]);
            } else {
                onTheirOwn.push_back(quoted[1]);
            }
        }
    }
    // Checked before any use, because the later phrases[...] lookups would silently create an
    // empty phrase for a missing name and the prompts would lose their words.
    for (const char *needed : {"turn.far", "turn.near", "turn.now", "follow.then", "approach", "arrive", "toll",
                               "service", "facility", "single"}) {
        if (phrases.count(needed) == 0) {
            *error = path + " has no phrase " + needed;
            return false;
        }
    }
    std::vector<std::string> roads = CityRoadNames(sourceDir, 30, error);
    if (roads.empty()) return false;

    std::vector<std::string> turns;   // the maneuver table's action words
    for (const auto &row : navi::maneuvercodes::kManeuvers) {
        // Keeps each action word once, in the order of the table; several maneuvers may share the
        // same words.
        if (std::find(turns.begin(), turns.end(), row.textEn) == turns.end()) turns.push_back(row.textEn);
    }
    std::vector<std::string> facilities;
    for (const auto &row : navi::maneuvercodes::kFacilities) facilities.push_back(row.textEn);

    const size_t nd = std::size(kDistances), nr = roads.size(), nt = turns.size();
    *out = EnglishPrompts{};
    // Turn prompts: far and near with a road, at the maneuver with the next
    // one following.
    for (size_t i = 0; i < 24; ++i) {
        // The stride of 7 spreads the 24 prompts over the action words instead of taking the first
        // ones, while roads and distances go round at their own lengths.
        const std::string &turn = turns[(i * 7) % nt];
        const std::string &road = roads[i % nr];
        const std::string distance = kDistances[i % nd];
        // The 24 prompts fall into threes: far, near, and at the maneuver with a follow-on, so
        // there are 8 of each.
        if (i % 3 == 2) {
            out->turns.push_back(Fill(phrases["turn.now"] + phrases["follow.then"], distance, turn, road));
            // the follow-on's own action
            const std::string next = turns[(i * 5 + 3) % nt];
            std::string &p = out->turns.back();
            // Fill has put the same action in both halves of the joined phrase. The last
            // occurrence is exchanged for the next action, but only when it lies behind the first
            // comma; a phrase without a comma stays as it is, since find then returns the largest
            // value.
            const size_t then = p.rfind(turn);
            if (then != std::string::npos && then > p.find(',')) p.replace(then, turn.size(), next);
        } else {
            out->turns.push_back(Fill(phrases[i % 3 == 0 ? "turn.far" : "turn.near"], distance, turn, road));
        }
    }
    // The other phrases: approaches to the way points and the destination,
    // the toll gate, the service area, the facilities, a single place, the
    // arrival words and turns spoken at the maneuver without a road.
    size_t k = 0;
    for (const std::string &action : approached) {
        out->phrases.push_back(Fill(phrases["approach"], kDistances[k++ % nd], action, ""));
    }
    for (const std::string &action : onTheirOwn) out->phrases.push_back(Fill(phrases["arrive"], "", action, ""));
    for (const std::string &action : sameRoadTurns) out->phrases.push_back(Fill(phrases["turn.now"], "", action, ""));
    // The table's order matters here: the first facility goes with the toll phrase, the second
    // with the service phrase, the last with the single phrase, and those between with the general
    // one.
    out->phrases.push_back(Fill(phrases["toll"], kDistances[k++ % nd], facilities[0], ""));
    out->phrases.push_back(Fill(phrases["service"], kDistances[k++ % nd], facilities[1], ""));
    for (size_t f = 2; f + 1 < facilities.size(); ++f) {
        out->phrases.push_back(Fill(phrases["facility"], kDistances[k++ % nd], facilities[f], ""));
    }
    out->phrases.push_back(Fill(phrases["single"], "", facilities.back(), ""));
    // Tops the list up to 28 with every third action word, skipping sentences that are already in
    // it.
    for (size_t i = 0; i < nt && out->phrases.size() < 28; i += 3) {
        const std::string p = Fill(phrases["turn.now"], "", turns[i], "");
        if (std::find(out->phrases.begin(), out->phrases.end(), p) == out->phrases.end()) out->phrases.push_back(p);
    }

    // The model's sentences: each phrase with each action word, distances
    // and roads taken in turn, and every road after each at-text phrase.
    auto add = [out](const std::string &text) { out->modelSentences.push_back(EnglishWords(text)); };
    size_t d = 0, r = 0;
    for (const char *name : {"turn.far", "turn.near", "turn.now"}) {
        for (const std::string &turn : turns) {
            // Each action word gives nine sentences per phrase: three rounds of with a road, with
            // a road and a follow-on, and with no road. The running counters give each round other
            // distances and roads.
            for (int rep = 0; rep < 3; ++rep) {
                add(Fill(phrases[name], kDistances[d++ % nd], turn, roads[r++ % nr]));
                add(Fill(phrases[name] + phrases["follow.then"], kDistances[d++ % nd], turn, roads[r++ % nr]));
                add(Fill(phrases[name], kDistances[d++ % nd], turn, ""));
            }
        }
        for (const std::string &road : roads) add(Fill(phrases[name], kDistances[d++ % nd], turns[r++ % nt], road));
    }
    for (const std::string &action : approached) {
        for (int rep = 0; rep < 3; ++rep) add(Fill(phrases["approach"], kDistances[d++ % nd], action, ""));
    }
    for (const std::string &action : onTheirOwn) add(Fill(phrases["arrive"], "", action, ""));
    for (const std::string &action : sameRoadTurns) {
        add(Fill(phrases["turn.now"], "", action, ""));
        for (int rep = 0; rep < 2; ++rep) add(Fill(phrases["turn.far"], kDistances[d++ % nd], action, roads[r++ % nr]));
    }
    for (const std::string &facility : facilities) {
        for (const char *name : {"toll", "service", "facility", "single"}) {
            add(Fill(phrases[name], kDistances[d++ % nd], facility, ""));
        }
    }
    // The prompts themselves must be among the model's sentences. PrepareEnglish takes the
    // dictionary's words from these sentences alone, so a prompt word absent from them could never
    // be recognised.
    for (const auto &p : out->turns) add(p);
    for (const auto &p : out->phrases) add(p);
    return true;
}

// Writes the digits of a text as Chinese numerals and copies everything else. Numbers of up to
// four digits are read with their units, longer ones digit by digit, and a decimal part digit by
// digit after 点: 2.2 becomes 二点二.
std::string ChineseNumerals(const std::string &utf8)
{
    static const char *const kDigit[] = {"零", "一", "二", "三", "四", "五", "六", "七", "八", "九"};
    auto integer = [](long n) {
        if (n == 0) return std::string(kDigit[0]);
        static const char *const kUnit[] = {"", "十", "百", "千"};
        std::string out;
        bool zero = false;
        const std::string digits = std::to_string(n);
        for (size_t i = 0; i < digits.size(); ++i) {
            const int v = digits[i] - '0';
            const size_t place = digits.size() - 1 - i;
            if (place > 3) return std::string();  // beyond the prompts' numbers
            if (v == 0) {
                zero = true;
                continue;
            }
            // A run of zeros is read as one 零, and only when a later digit follows: 1005 becomes
            // 一千零五, while 500 is just 五百.
            if (zero && !out.empty()) out += kDigit[0];
            zero = false;
            // 10-19 read 十, 十一...: no leading 一.
            if (!(v == 1 && place == 1 && i == 0)) out += kDigit[v];
            out += kUnit[place];
        }
        return out;
    };
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        if (!std::isdigit(static_cast<unsigned char>(utf8[i]))) {
            out += utf8[i++];
            continue;
        }
        size_t j = i;
        while (j < utf8.size() && std::isdigit(static_cast<unsigned char>(utf8[j]))) ++j;
        const std::string whole = utf8.substr(i, j - i);
        std::string written = whole.size() <= 4 ? integer(std::stol(whole)) : std::string();
        if (written.empty()) {
            for (char c : whole) written += kDigit[c - '0'];
        }
        // The point counts as decimal only with a digit right behind it, so a full stop after a
        // number is copied as it is.
        if (j + 1 < utf8.size() && utf8[j] == '.' && std::isdigit(static_cast<unsigned char>(utf8[j + 1]))) {
            written += "点";
            ++j;
            while (j < utf8.size() && std::isdigit(static_cast<unsigned char>(utf8[j]))) written += kDigit[utf8[j++] - '0'];
        }
        out += written;
        i = j;
    }
    return out;
}

namespace {

// ICU's Han-Latin of one character with the tone as a number ("qian2",
// "lü4"); empty for a character that is not Han.
std::string HanPinyin(UChar32 c)
{
    const bool han = (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF);
    if (!han) return "";
    UErrorCode status = U_ZERO_ERROR;
    // Created on the first call and kept, as the transliterator is built from rule sets and would
    // be costly to make for each character. If creation fails the pointer stays null, and every
    // later call gives an empty string too.
    static std::unique_ptr<icu::Transliterator> pinyin(
        icu::Transliterator::createInstance("Han-Latin; Latin-NumericPinyin", UTRANS_FORWARD, status));
    if (!pinyin) return "";
    icu::UnicodeString one(c);
    pinyin->transliterate(one);
    std::string latin;
    one.toUTF8String(latin);
    return latin;
}

// The code points of UTF-8 text.
std::vector<UChar32> CodePoints(const std::string &utf8)
{
    std::vector<UChar32> out;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
    for (int32_t i = 0; i < text.length();) {
        const UChar32 c = text.char32At(i);
        // Advances by one or two UTF-16 units, so a character outside the basic plane is taken as
        // one and not as two halves.
        i += U16_LENGTH(c);
        out.push_back(c);
    }
    return out;
}

}  // namespace

// Gives one syllable per Han character, without tones and with ü as v, which is the spelling
// PinyinPhones expects. Other characters, including digits and punctuation, give nothing.
// Characters are read one by one, so one with several readings gets the same syllable in every
// word.
std::vector<std::string> HanSyllables(const std::string &utf8)
{
    std::vector<std::string> out;
    for (UChar32 c : CodePoints(utf8)) {
        const std::string latin = HanPinyin(c);
        std::string syllable;
        for (size_t k = 0; k < latin.size();) {
            if (latin.compare(k, 2, "\xc3\xbc") == 0) {  // ü
                syllable += 'v';
                k += 2;
            } else if (std::isalpha(static_cast<unsigned char>(latin[k]))) {
                syllable += static_cast<char>(std::tolower(static_cast<unsigned char>(latin[k++])));
            } else {
                ++k;  // the tone number
            }
        }
        if (!syllable.empty()) out.push_back(syllable);
    }
    return out;
}

// Turns Chinese text into numbered syllables separated by blanks, keeping the pauses: commas and
// semicolons become ", " and sentence ends become ". ". All other characters are dropped, so
// numbers have to be written as numerals before, as ChinesePrompts does.
std::string TonedPinyin(const std::string &utf8)
{
    std::string out;
    for (UChar32 c : CodePoints(utf8)) {
        std::string latin = HanPinyin(c);
        if (!latin.empty()) {
            for (size_t at; (at = latin.find("\xc3\xbc")) != std::string::npos;) latin.replace(at, 2, "v");
            // The marks below bring their own blank, so a blank is added only when the text does
            // not already end in one.
            out += (out.empty() || out.back() == ' ' ? "" : " ") + latin;
        } else if (c == 0xFF0C || c == 0x3001 || c == ',' || c == 0xFF1B || c == ';') {
            out += ", ";
        } else if (c == 0x3002 || c == '.' || c == 0xFF01 || c == 0xFF1F) {
            out += ". ";
        }
    }
    return Trim(out);
}

bool ChinesePrompts(const std::string &sourceDir, std::vector<std::string> *out, std::string *error)
{
    const std::string path = sourceDir + "/data/speech/voice-check-zh.txt";
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    out->clear();
    for (std::string line; std::getline(in, line);) {
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        // The numerals are written out here, before the text is spoken and before HanSyllables
        // makes the reference, so both start from the same words and digits do not drop out of the
        // reference.
        out->push_back(ChineseNumerals(line));
    }
    if (out->empty()) *error = path + " holds no prompts";
    return !out->empty();
}

// ---- Scores -----------------------------------------------------------------------

bool ScoreVoice(const Setup &setup, const Voice &voice, const std::vector<std::string> &texts,
                const std::vector<std::vector<std::string>> &references, const Recogniser &recogniser,
                const std::string &workDir, Score *out, std::string *error)
{
    // Speaks every text, brings the waves to the recogniser's rate, joins them and recognises them
    // in one run, so the acoustic model is loaded once. The counts go to *out as they are; a rate
    // of errors is for the caller to work out.
    std::vector<Wave> waves;
    std::string tag;
    // The voice's name becomes part of file names, so blanks and other signs turn into hyphens:
    // "ours Catherine" gives ours-Catherine-0.wav and so on. Voices whose names differ only in
    // such signs would share files.
    for (char c : voice.name) tag += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    std::vector<std::string> wavs;
    for (size_t i = 0; i < texts.size(); ++i) wavs.push_back(workDir + "/" + tag + "-" + std::to_string(i) + ".wav");
    if (!SpeakAll(setup, voice, texts, wavs, error)) return false;
    for (size_t i = 0; i < texts.size(); ++i) {
        const std::string &wav = wavs[i];
        Wave w;
        if (!ReadWave(wav, &w, error)) return false;
        if (w.samples.empty()) {
            *error = voice.name + " gave no sound for: " + texts[i];
            return false;
        }
        // All waves have one rate before the joining, so Join's own conversion to the first wave's
        // rate has nothing left to do.
        waves.push_back(Resample(w, kRecogniserRate));
        std::remove(wav.c_str());
    }
    const std::string joined = workDir + "/" + tag + "-all.wav";
    if (!WriteWave(joined, Join(waves, kGapMs), error)) return false;
    *out = Score{};
    out->voice = voice.name;
    if (!Recognise(recogniser, joined, &out->heard, error)) return false;
    std::vector<std::string> reference;
    // The prompts' references are put end to end in the order in which they were spoken, since the
    // recognised words come as one list without marks between the prompts.
    for (const auto &r : references) reference.insert(reference.end(), r.begin(), r.end());
    out->referenceWords = reference.size();
    out->edits = EditDistance(reference, out->heard);
    return true;
}

// Makes the prompts and their reference words, then writes the dictionary and the bigram model
// into workDir. The vocabulary comes from the model's sentences, which include all prompts, so
// both files cover every word of the references. It fails if a single word has no pronunciation;
// words with a guessed one are listed in out->guessed.
bool PrepareEnglish(const std::string &sourceDir, const std::string &workDir, EnglishRun *out, std::string *error)
{
    EnglishPrompts prompts;
    if (!MakeEnglishPrompts(sourceDir, &prompts, error)) return false;
    *out = EnglishRun{};
    out->texts = prompts.turns;
    out->texts.insert(out->texts.end(), prompts.phrases.begin(), prompts.phrases.end());
    std::vector<std::string> vocabulary;
    for (const std::string &t : out->texts) out->references.push_back(EnglishWords(t));
    for (const auto &s : prompts.modelSentences) vocabulary.insert(vocabulary.end(), s.begin(), s.end());
    Pronunciations known;
    if (!known.load(RecogniserDictionary(), error)) return false;
    std::vector<std::string> missing;
    const std::string dict = DictionaryFor(vocabulary, known, &out->guessed, &missing);
    if (!missing.empty()) {
        *error = "no pronunciation for " + missing.front();
        return false;
    }
    out->recogniser.model = RecogniserModel();
    out->recogniser.dict = workDir + "/prompts.dict";
    out->recogniser.lm = workDir + "/prompts.arpa";
    if (!WriteFile(out->recogniser.dict, dict) || !WriteFile(out->recogniser.lm, ArpaBigram(prompts.modelSentences))) {
        *error = "cannot write the recogniser's data in " + workDir;
        return false;
    }
    return true;
}

// Prepares two recognisers over the same model and dictionary: one with the free syllable loop,
// one (domain) with bigrams from the prompts' own syllables. Comparing them shows how much of a
// result rests on the expected order of syllables and how much on the sound.
bool PrepareChinese(const std::string &sourceDir, const std::string &workDir, ChineseRun *out, std::string *error)
{
    *out = ChineseRun{};
    if (!ChinesePrompts(sourceDir, &out->texts, error)) return false;
    std::vector<std::string> inventory;
    for (const std::string &t : out->texts) {
        out->references.push_back(HanSyllables(t));
        // A text without syllables would add sound but no reference words, and its recognised
        // syllables would all count as errors, so the preparation stops instead.
        if (out->references.back().empty()) {
            *error = "ICU's Han-Latin gives no syllables for " + t;
            return false;
        }
        inventory.insert(inventory.end(), out->references.back().begin(), out->references.back().end());
    }
    std::ostringstream dict;
    for (const std::string &s : std::set<std::string>(inventory.begin(), inventory.end())) {
        const std::string phones = PinyinPhones(s);
        if (phones.empty()) {
            *error = "no phones for the syllable " + s;
            return false;
        }
        dict << s << ' ' << phones << '\n';
    }
    out->recogniser.model = RecogniserModel();
    out->recogniser.dict = workDir + "/syllables.dict";
    out->recogniser.jsgf = workDir + "/syllables.gram";
    out->domain.model = out->recogniser.model;
    out->domain.dict = out->recogniser.dict;
    out->domain.lm = workDir + "/syllables.arpa";
    if (!WriteFile(out->recogniser.dict, dict.str()) || !WriteFile(out->recogniser.jsgf, SyllableLoopGrammar(inventory)) ||
        !WriteFile(out->domain.lm, ArpaBigram(out->references))) {
        *error = "cannot write the recogniser's data in " + workDir;
        return false;
    }
    return true;
}

// ---- Pitch and tones --------------------------------------------------------------

std::vector<double> PitchTrack(const Wave &wave)
{
    // Follows the YIN method: for each 40 ms frame, one every 10 ms, it looks for the lag at which
    // the wave best matches itself. The result has one value per frame, in Hz, with 0 for frames
    // that are silent or not periodic. ReadContour relies on the zeros.
    constexpr double kFrameS = 0.040, kHopS = 0.010, kMinHz = 70, kMaxHz = 500;
    // YIN's threshold on the cumulative-mean-normalised difference: below it
    // a lag is taken as the period.
    constexpr double kThreshold = 0.15, kFallback = 0.35;
    constexpr double kSilenceDb = 35;
    std::vector<double> track;
    if (wave.rate <= 0) return track;
    const size_t frame = static_cast<size_t>(kFrameS * wave.rate);
    const size_t hop = static_cast<size_t>(kHopS * wave.rate);
    const size_t minLag = static_cast<size_t>(wave.rate / kMaxHz);
    const size_t maxLag = static_cast<size_t>(wave.rate / kMinHz);
    // The compared stretch plus the longest lag fill just one frame. At 16000 Hz a frame is 640
    // samples, the lags run from 32 to 228 and the window is 412, so the comparisons stay inside
    // the frame.
    const size_t window = frame - maxLag > minLag ? frame - maxLag : minLag;
    if (wave.samples.size() < frame + 1 || hop == 0) return track;
    std::vector<double> energy;
    for (size_t at = 0; at + frame <= wave.samples.size(); at += hop) {
        double e = 0;
        for (size_t i = 0; i < frame; ++i) e += static_cast<double>(wave.samples[at + i]) * wave.samples[at + i];
        energy.push_back(e / frame);
    }
    const double loudest = *std::max_element(energy.begin(), energy.end());
    std::vector<double> d(maxLag + 2);
    size_t index = 0;
    for (size_t at = 0; at + frame <= wave.samples.size(); at += hop, ++index) {
        // Frames more than 35 dB below the loudest frame count as silence. The threshold is
        // relative, so a quiet recording is treated like a loud one. An all-zero wave is caught
        // first, before it becomes a divisor.
        if (loudest <= 0 || 10 * std::log10(std::max(energy[index], 1e-9) / loudest) < -kSilenceDb) {
            track.push_back(0);
            continue;
        }
        // Difference function and its cumulative-mean normalisation.
        double running = 0;
        d[0] = 1;
        size_t chosen = 0;
        for (size_t lag = 1; lag <= maxLag && at + lag + window <= wave.samples.size(); ++lag) {
            double diff = 0;
            for (size_t i = 0; i < window; ++i) {
                const double delta = static_cast<double>(wave.samples[at + i]) - wave.samples[at + i + lag];
                diff += delta * delta;
            }
            running += diff;
            // Dividing by the mean of all differences up to this lag starts the curve near 1 and
            // lets it fall only at real repeats, so very short lags, where any wave resembles
            // itself, are not taken for a period. The running sum needs every lag from 1, even
            // those below minLag.
            d[lag] = running > 0 ? diff * static_cast<double>(lag) / running : 1;
        }
        // The first dip under the threshold; failing one, the deepest dip
        // when it is still clearly periodic (YIN's fallback).
        size_t deepest = minLag;
        for (size_t lag = minLag; lag + 1 <= maxLag; ++lag) {
            if (d[lag] < d[deepest]) deepest = lag;
            // Taking the first dip rather than the deepest avoids octave errors, because twice the
            // period matches just as well. Having crossed the threshold, the inner loop walks on
            // down to the bottom of the dip.
            if (d[lag] < kThreshold) {
                while (lag + 1 <= maxLag && d[lag + 1] < d[lag]) ++lag;
                chosen = lag;
                break;
            }
        }
        if (chosen == 0 && d[deepest] < kFallback) chosen = deepest;
        if (chosen == 0) {
            track.push_back(0);
            continue;
        }
        // Parabolic interpolation around the chosen lag.
        double lag = static_cast<double>(chosen);
        if (chosen > 1 && chosen + 1 <= maxLag) {
            const double a = d[chosen - 1], b = d[chosen], c = d[chosen + 1];
            const double denom = a - 2 * b + c;
            // Moves the lag to the lowest point of the parabola through the three values. With
            // 0.20, 0.10 and 0.16 around lag 80 the shift is 0.5 x 0.04 / 0.16 = 0.125, which at
            // 16000 Hz gives 199.7 Hz instead of 200. A denominator near zero means a flat curve
            // with no lowest point.
            if (std::abs(denom) > 1e-12) lag += 0.5 * (a - c) / denom;
        }
        track.push_back(wave.rate / lag);
    }
    return track;
}

// Reduces a syllable's pitch track to the few numbers ToneOf decides on, in semitones relative to
// referenceHz: 12 is an octave above the reference, 0 the reference itself. Levels are relative so
// that high and low voices can be judged by the same limits.
Contour ReadContour(const std::vector<double> &track, double referenceHz)
{
    Contour c;
    // The syllable's voiced stretch: the longest run of voiced frames, gaps
    // of up to kBridge unvoiced frames (a glottal irregularity, a weak
    // nasal) taken into it.
    constexpr size_t kBridge = 3;
    size_t bestFrom = 0, bestTo = 0;
    for (size_t i = 0; i < track.size();) {
        if (track[i] <= 0) {
            ++i;
            continue;
        }
        size_t j = i, lastVoiced = i;
        while (j < track.size() && j - lastVoiced <= kBridge) {
            if (track[j] > 0) lastVoiced = j;
            ++j;
        }
        // Lengths are compared from the first to the last voiced frame of a run. The comparison is
        // strict, so of two runs of the same length the earlier one stays.
        if (lastVoiced + 1 - i > bestTo - bestFrom) {
            bestFrom = i;
            bestTo = lastVoiced + 1;
        }
        i = lastVoiced + 1;
    }
    std::vector<double> st;
    for (size_t i = bestFrom; i < bestTo; ++i)
        if (track[i] > 0) st.push_back(12 * std::log2(track[i] / referenceHz));
    constexpr size_t kMinFrames = 5;
    // With fewer than five voiced frames, or no usable reference, the contour goes back without
    // voiced being set. The semitones computed above from a bad reference are dropped here and
    // never used.
    if (st.size() < kMinFrames || referenceHz <= 0) return c;
    // Median of three against single-frame octave slips.
    std::vector<double> smooth(st.size());
    for (size_t i = 0; i < st.size(); ++i) {
        double a = st[i > 0 ? i - 1 : i], b = st[i], e = st[i + 1 < st.size() ? i + 1 : i];
        // The median of three without sorting: for 0, 12 and 0.5 it gives 0.5, so a single frame
        // that jumped an octave disappears. At both ends the missing neighbour is the value
        // itself, which leaves the end values unchanged.
        smooth[i] = std::max(std::min(a, b), std::min(std::max(a, b), e));
    }
    // Start and end as the mean of the first and last fifth (the edges
    // carry the consonant's and the decay's perturbation).
    const size_t fifth = std::max<size_t>(1, smooth.size() / 5);
    // Rounded up, so with an odd count the middle frame belongs to the first half: 5 frames give
    // 3.
    const size_t half = (smooth.size() + 1) / 2;
    c.voiced = true;
    c.start = std::accumulate(smooth.begin(), smooth.begin() + static_cast<long>(fifth), 0.0) / fifth;
    c.end = std::accumulate(smooth.end() - static_cast<long>(fifth), smooth.end(), 0.0) / fifth;
    c.mean = std::accumulate(smooth.begin(), smooth.end(), 0.0) / smooth.size();
    const auto low = std::min_element(smooth.begin(), smooth.end());
    c.low = *low;
    // Position of the lowest point from 0 at the first frame to 1 at the last: index 5 of 11
    // frames gives 0.5.
    c.lowAt = smooth.size() > 1 ? static_cast<double>(low - smooth.begin()) / (smooth.size() - 1) : 0;
    c.firstHalfHigh = *std::max_element(smooth.begin(), smooth.begin() + static_cast<long>(half));
    c.firstHalfLow = *std::min_element(smooth.begin(), smooth.begin() + static_cast<long>(half));
    return c;
}

// Returns the Mandarin tone 1 to 4, or 0 when the contour is not voiced. The tests run in order
// and the first match wins, so a dip is looked for before a fall or a rise, either of which could
// also match one half of it.
int ToneOf(const Contour &c)
{
    if (!c.voiced) return 0;
    // In semitones. A listener hears a dip whose lowest point lies well
    // inside the syllable and below both ends as tone 3; a fall of some 3
    // semitones or more from the first half's top to a low end as tone 4; a
    // rise of 2 or more from the first half's bottom to the end as tone 2;
    // a level contour as tone 1 when it is high and tone 3 when it is low.
    constexpr double kFall = 3.0, kRise = 2.0, kDip = 1.0;
    // Example: start 0, lowest point -3 at 0.5 and end 1 make a dip, as -3 is more than 1 below
    // both ends.
    const bool dips = c.lowAt > 0.2 && c.lowAt < 0.8 && c.low < c.start - kDip && c.low < c.end - kDip;
    if (dips) return 3;
    // Example: a first half reaching 4 and an end of -2 is a fall of 6, and the lowest point in
    // the last fifth shows that the pitch was still falling at the end.
    if (c.firstHalfHigh - c.end >= kFall && c.lowAt >= 0.8) return 4;
    if (c.end - c.firstHalfLow >= kRise && c.lowAt <= 0.5) return 2;
    // Neither fall nor rise is left here, so the mean against the reference pitch decides alone;
    // the reference therefore has to lie in the middle of the speaker's range for high and low to
    // come out right.
    return c.mean >= 0 ? 1 : 3;
}

}  // namespace navi::listen
