// Build-time generator of the surname and Taiwan reading rows of the Chinese
// syllable tables (sy_cn_syllables.h):
//   sy_cn_tables_gen surnames surnames.txt sy_cn_surnames.inc
//   sy_cn_tables_gen taiwan taiwan.txt sy_cn_taiwan.inc
// Input lines "字 pinyin<tone digit>" (UTF-8, '#' starts a comment). The
// character goes to its two-byte GBK code through ICU, the pinyin (u-umlaut
// written "v") to its row of the Mandarin table. Output one line a row:
//   SY_CN_SURNAME(gbk, packed)   packed = n | digit << 9, n the number whose
//                                unpacking (sySyl_SurnameCode) gives row + 1
//   SY_CN_TAIWAN(gbk, code)      code = (row + 1) << 4 | digit
#include <cstring>

#include "speech/engine/data/sy_gen_util.h"

namespace {

struct Row {
    const char *form;
    unsigned initial, final_;
};

const Row kMandarin[] = {
#define SY_CN_MANDARIN(form, initial, final_) {form, initial, final_},
#define SY_CN_CANTONESE(form, initial, final_)
#include "speech/engine/data/sy_cn_syllables_rows.inc"
#undef SY_CN_MANDARIN
#undef SY_CN_CANTONESE
};

// The character's GBK code and the reading's row and digit, from a line.
bool parse(const std::string &line, unsigned *gbk, unsigned *row, unsigned *digit)
{
    std::istringstream words(line.substr(0, line.find('#')));
    std::string character, reading, extra, bytes;
    if (!(words >> character >> reading) || (words >> extra) || !syGen_Convert("GBK", character, &bytes) ||
        bytes.size() != 2 || static_cast<unsigned char>(bytes[0]) < 0x81 || reading.size() < 2)
        return false;
    const char last = reading.back();
    if (last < '1' || last > '5')
        return false;
    *digit = static_cast<unsigned>(last - '0');
    const std::string form = reading.substr(0, reading.size() - 1);
    *gbk = static_cast<unsigned>(static_cast<unsigned char>(bytes[0])) << 8 | static_cast<unsigned char>(bytes[1]);
    for (unsigned i = 0; i < sizeof kMandarin / sizeof kMandarin[0]; ++i) {
        if (form == kMandarin[i].form) {
            *row = i;
            return true;
        }
    }
    return false;
}

void emitHex(std::ostringstream &text, const char *macro, unsigned a, unsigned b)
{
    char line[64];
    std::snprintf(line, sizeof line, "%s(0x%04X, 0x%04X)\n", macro, a, b);
    text << line;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "surnames") == 0) {
        return syGen_Main(argc - 1, argv + 1, "sy_cn_tables_gen surnames", "surnames.txt", "sy_cn_surnames.inc",
                          "expected a character and its pinyin with a tone digit 1..5, on a row a packed"
                          " surname reading reaches (not the 82nd or the 190th)",
                          [](const std::string &line, std::ostringstream &text) {
                              unsigned gbk = 0, row = 0, digit = 0;
                              if (!parse(line, &gbk, &row, &digit))
                                  return false;
                              const unsigned number = row + 1;
                              unsigned n = 0;
                              if (number <= 81)
                                  n = number - 1;
                              else if (number >= 83 && number <= 189)
                                  n = number - 2;
                              else if (number >= 191)
                                  n = number - 3;
                              else
                                  return false;
                              if (n > 0x1FF)
                                  return false;
                              emitHex(text, "SY_CN_SURNAME", gbk, n | digit << 9);
                              return true;
                          });
    }
    if (argc == 4 && std::strcmp(argv[1], "taiwan") == 0) {
        return syGen_Main(argc - 1, argv + 1, "sy_cn_tables_gen taiwan", "taiwan.txt", "sy_cn_taiwan.inc",
                          "expected a character and its pinyin with a tone digit 1..5",
                          [](const std::string &line, std::ostringstream &text) {
                              unsigned gbk = 0, row = 0, digit = 0;
                              if (!parse(line, &gbk, &row, &digit))
                                  return false;
                              emitHex(text, "SY_CN_TAIWAN", gbk, (row + 1) << 4 | digit);
                              return true;
                          });
    }
    std::cerr << "usage: sy_cn_tables_gen surnames|taiwan input output\n";
    return 1;
}
