/*
 * Assembles the texts of a voice corpus from up to three kinds: navigation prompts, number phrases
 * and single syllables in carrier sentences. The tables are combined by fixed index steps, without
 * randomness, so the same options and prompt file give the same list in the same order.
 * buildCorpus gathers the chosen kinds and deals them out in turn, so that a small sentence limit
 * does not spend itself on the first kind alone.
 */
#include "tools/voicebuild/corpus.h"

#include <array>
#include <cstring>
#include <fstream>

#include "speech/engine/data/sy_cn_syllables.h"

namespace navi::voicebuild {

namespace {

// The action words and the phrase shapes of the sound configuration
// (data/sound/soundcfg.txt): "前方\D\A", "请\A", "，随后\D\A", "前方\D到达\A",
// "前方\D经过\S", "前方\D有\A", "前方经过\A".
const char *const kActions[] = {
    "左转", "右转", "靠左", "靠右", "稍向左转", "稍向右转", "向左前方行驶", "向右前方行驶",
    "掉头", "进入环岛", "驶出环岛", "进入匝道", "驶出", "直行", "进入隧道", "上桥",
};
// Picked by index modulo the table's length, so adding or removing an entry changes the pairings
// throughout promptTexts.
const char *const kDistances[] = {
    "50米", "80米", "100米", "150米", "200米", "300米", "500米", "650米", "1公里", "2公里", "2.5公里", "1.2公里",
};
const char *const kPlaces[] = {
    "目的地", "途经点", "收费站", "服务区", "加油站", "停车场", "无名路", "沈海高速", "外环高速", "人民路",
};
const char *const kFixed[] = {
    "模拟导航开始",
    "您已偏离路线，正在为您重新规划路线",
    "请沿当前道路继续行驶",
    "前方路口请注意变换车道",
    "前方有测速摄像头，请减速慢行",
    "您已到达目的地，本次导航结束",
    "前方收费站，请减速慢行",
    "预计十四点零五分到达目的地",
    "全程约一小时二十分钟",
    "前方第二个路口左转",
};

// Carriers around the placeholder "X": the tagged character stands where X is.
const char *const kCarriers[] = {"请读X这个字", "我说X一下", "下一个是X", "X字的读音"};
constexpr const char *kPlaceholder = "啊";

// A syllable of the inventory written in letters a..z only: not "ê", and not
// an r-suffixed form ("dianr"; "er" itself is a syllable).
bool plainLetters(const char *s)
{
    // The empty string is refused first, which makes s[n - 1] valid. Bytes of accented letters
    // fall outside a..z and reject the form.
    const size_t n = std::strlen(s);
    if (n == 0 || (s[n - 1] == 'r' && std::strcmp(s, "er") != 0))
        return false;
    for (; *s != 0; ++s)
        if (*s < 'a' || *s > 'z')
            return false;
    return true;
}

}  // namespace

std::vector<std::string> promptTexts()
{
    std::vector<std::string> out;
    const size_t na = std::size(kActions), nd = std::size(kDistances);
    // The offsets vary the pairings: i = 0 gives 50米 with 左转, then 左转 followed by 300米 and 靠右.
    // Offsets 3 and 9 are not multiples of the 16 actions, so a sentence never repeats its own
    // action; keep that when the table changes.
    for (size_t i = 0; i < na; ++i) {
        const std::string a = kActions[i];
        out.push_back("前方" + std::string(kDistances[i % nd]) + a);
        out.push_back("请" + a);
        out.push_back("请" + a + "，随后" + kDistances[(i + 5) % nd] + kActions[(i + 3) % na]);
        out.push_back("前方" + std::string(kDistances[(i + 7) % nd]) + a + "，随后" + kDistances[(i + 2) % nd] +
                      kActions[(i + 9) % na]);
    }
    for (size_t i = 0; i < std::size(kPlaces); ++i) {
        const std::string p = kPlaces[i];
        out.push_back("前方" + std::string(kDistances[(i + 4) % nd]) + "到达" + p);
        out.push_back("前方" + std::string(kDistances[(i + 1) % nd]) + "经过" + p);
        out.push_back("前方" + std::string(kDistances[(i + 6) % nd]) + "有" + p);
        out.push_back("前方经过" + p);
    }
    for (const char *f : kFixed)
        out.emplace_back(f);
    return out;
}

std::vector<std::string> numberTexts()
{
    std::vector<std::string> out;
    const int integers[] = {0, 1, 2, 7, 10, 11, 12, 19, 20, 25, 30, 47, 99, 100, 101, 110, 205, 350, 999,
                            1000, 1001, 1200, 2008, 3456, 10000, 20500, 100000, 123456};
    for (int n : integers)
        out.push_back("共有" + std::to_string(n) + "个");
    // Kept as strings because std::to_string would write 2.5 as 2.500000.
    const char *decimals[] = {"0.5", "1.2", "2.5", "3.14", "5.3", "10.05", "12.7", "99.9"};
    for (const char *d : decimals)
        out.push_back("数值是" + std::string(d));
    const int metres[] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 120, 150, 250, 400, 600, 750, 800, 900};
    for (int m : metres)
        out.push_back("还有" + std::to_string(m) + "米");
    const char *kilometres[] = {"1", "2", "3", "4.5", "6", "8.8", "15", "23", "40", "120"};
    for (const char *k : kilometres)
        out.push_back("全程" + std::string(k) + "公里");
    return out;
}

std::string syllableCarrier(uint32_t row, int digit)
{
    char form[SY_CN_FORM_BYTES];
    // The order matters: the row is checked before it is looked up, and form is read only after
    // the spelling succeeded. An empty result means there is no such carrier.
    if (digit < 1 || digit > 5 || row >= SY_CN_MANDARIN_ROWS || sySyl_SpellMandarin(row, form) == 0 ||
        !plainLetters(form))
        return {};
    // Row plus digit rotates the carriers: row 0 with digits 1 to 5 takes carriers 1, 2, 3, 0 and
    // 1.
    std::string carrier = kCarriers[(row + static_cast<uint32_t>(digit)) % std::size(kCarriers)];
    const size_t at = carrier.find('X');
    // For the form "ma" and digit 3, X becomes 啊［＝ma3］. Every carrier must contain an X, otherwise
    // find returns npos and replace throws.
    carrier.replace(at, 1, std::string(kPlaceholder) + "［＝" + form + std::to_string(digit) + "］");
    return carrier;
}

std::vector<std::string> syllableTexts()
{
    std::vector<std::string> out;
    // Each row is tried with all five digits; rows whose form cannot be written yield empty
    // strings and are skipped.
    for (uint32_t row = 0; row < SY_CN_MANDARIN_ROWS; ++row)
        for (int digit = 1; digit <= 5; ++digit) {
            std::string c = syllableCarrier(row, digit);
            if (!c.empty())
                out.push_back(std::move(c));
        }
    return out;
}

// Appends without clearing, which lets buildCorpus add the file's lines after the built-in
// prompts.
bool readPromptFile(const std::string &path, std::vector<std::string> *lines, std::string *error)
{
    std::ifstream in(path);
    if (!in) {
        *error = path + ": cannot be read";
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        // Only trailing spaces and carriage returns go, so a line of spaces counts as empty, while
        // a # after a leading space is kept as text.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        lines->push_back(line);
    }
    return true;
}

bool buildCorpus(const CorpusOptions &options, std::vector<std::string> *texts, std::string *error)
{
    std::vector<std::vector<std::string>> kinds;
    if (options.prompts) {
        std::vector<std::string> p = promptTexts();
        // A file that cannot be read returns before texts is cleared, so the caller's list is left
        // as it was.
        if (!options.promptFile.empty() && !readPromptFile(options.promptFile, &p, error))
            return false;
        kinds.push_back(std::move(p));
    }
    if (options.numbers)
        kinds.push_back(numberTexts());
    if (options.syllables)
        kinds.push_back(syllableTexts());
    texts->clear();
    const size_t limit = options.maxSentences == 0 ? SIZE_MAX : options.maxSentences;
    std::vector<size_t> next(kinds.size(), 0);
    bool more = true;
    // Each round takes one text from every kind that still has some: lists of 3, 1 and 2 come out
    // as A1 B1 C1 A2 C2 A3. The limit is tested inside the round too, so a limit of 4 stops after
    // A2. A round that adds nothing ends the loop, also when no kind was chosen.
    while (more && texts->size() < limit) {
        more = false;
        for (size_t k = 0; k < kinds.size() && texts->size() < limit; ++k) {
            if (next[k] >= kinds[k].size())
                continue;
            texts->push_back(std::string(kPromptLead) + kinds[k][next[k]++]);
            more = true;
        }
    }
    return true;
}

}  // namespace navi::voicebuild
