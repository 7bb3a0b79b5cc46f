// The syllable inventory (sy_syllables.h). Written by `tablegen --syllables`
// (tools/tablegen) from ICU's pinyin readings and kept as source; regenerate
// rather than edit.
#include "speech/engine/data/sy_syllables.h"

#include <string.h>

extern "C" {

// A table of syllable names indexed by id, with a lookup in each direction: an id is a row's
// position, so id to name is an index and name to id is a bisection over the same rows. Row order
// therefore carries two rules: it must stay ascending for the search, and moving or inserting a
// row renumbers the ids behind the reading values, where "a" (id 0) with tone 1 gives 17. The
// longest names have six letters, so zero bytes fill the rest of each row. The GBK entry comes
// last because 0xA8 is above every ASCII letter.
const char sySyllable_Names[SY_SYLLABLE_COUNT][SY_SYLLABLE_BYTES] = {
    "a", "ai", "an", "ang", "ao", "ba", "bai", "ban", "bang", "bao", "bei", "ben", "beng", "bi",
    "bian", "biao", "bie", "bin", "bing", "bo", "bu", "ca", "cai", "can", "cang", "cao", "ce",
    "cei", "cen", "ceng", "cha", "chai", "chan", "chang", "chao", "che", "chen", "cheng", "chi",
    "chong", "chou", "chu", "chua", "chuai", "chuan", "chuang", "chui", "chun", "chuo", "ci",
    "cong", "cou", "cu", "cuan", "cui", "cun", "cuo", "da", "dai", "dan", "dang", "dao", "de",
    "dei", "den", "deng", "di", "dia", "dian", "diao", "die", "din", "ding", "diu", "dong", "dou",
    "du", "duan", "dui", "dun", "duo", "e", "ei", "en", "eng", "er", "fa", "fan", "fang", "fei",
    "fen", "feng", "fiao", "fo", "fou", "fu", "ga", "gai", "gan", "gang", "gao", "ge", "gei", "gen",
    "geng", "gong", "gou", "gu", "gua", "guai", "guan", "guang", "gui", "gun", "guo", "ha", "hai",
    "han", "hang", "hao", "he", "hei", "hen", "heng", "hm", "hng", "hong", "hou", "hu", "hua",
    "huai", "huan", "huang", "hui", "hun", "huo", "ji", "jia", "jian", "jiang", "jiao", "jie",
    "jin", "jing", "jiong", "jiu", "ju", "juan", "jue", "jun", "ka", "kai", "kan", "kang", "kao",
    "ke", "kei", "ken", "keng", "kong", "kou", "ku", "kua", "kuai", "kuan", "kuang", "kui", "kun",
    "kuo", "la", "lai", "lan", "lang", "lao", "le", "lei", "leng", "li", "lia", "lian", "liang",
    "liao", "lie", "lin", "ling", "liu", "lo", "long", "lou", "lu", "luan", "lun", "luo", "lv",
    "lve", "m", "ma", "mai", "man", "mang", "mao", "me", "mei", "men", "meng", "mi", "mian", "miao",
    "mie", "min", "ming", "miu", "mo", "mou", "mu", "n", "na", "nai", "nan", "nang", "nao", "ne",
    "nei", "nen", "neng", "ng", "ni", "nian", "niang", "niao", "nie", "nin", "ning", "niu", "nong",
    "nou", "nu", "nuan", "nun", "nuo", "nv", "nve", "o", "ou", "pa", "pai", "pan", "pang", "pao",
    "pei", "pen", "peng", "pi", "pian", "piao", "pie", "pin", "ping", "po", "pou", "pu", "qi",
    "qia", "qian", "qiang", "qiao", "qie", "qin", "qing", "qiong", "qiu", "qu", "quan", "que",
    "qun", "ran", "rang", "rao", "re", "ren", "reng", "ri", "rong", "rou", "ru", "rua", "ruan",
    "rui", "run", "ruo", "sa", "sai", "san", "sang", "sao", "se", "sen", "seng", "sha", "shai",
    "shan", "shang", "shao", "she", "shei", "shen", "sheng", "shi", "shou", "shu", "shua", "shuai",
    "shuan", "shuang", "shui", "shun", "shuo", "si", "song", "sou", "su", "suan", "sui", "sun",
    "suo", "ta", "tai", "tan", "tang", "tao", "te", "teng", "ti", "tian", "tiao", "tie", "ting",
    "tong", "tou", "tu", "tuan", "tui", "tun", "tuo", "wa", "wai", "wan", "wang", "wei", "wen",
    "weng", "wo", "wong", "wu", "xi", "xia", "xian", "xiang", "xiao", "xie", "xin", "xing", "xiong",
    "xiu", "xu", "xuan", "xue", "xun", "ya", "yan", "yang", "yao", "ye", "yi", "yin", "ying", "yo",
    "yong", "you", "yu", "yuan", "yue", "yun", "za", "zai", "zan", "zang", "zao", "ze", "zei",
    "zen", "zeng", "zha", "zhai", "zhan", "zhang", "zhao", "zhe", "zhei", "zhen", "zheng", "zhi",
    "zhong", "zhou", "zhu", "zhua", "zhuai", "zhuan", "zhuang", "zhui", "zhun", "zhuo", "zi",
    "zong", "zou", "zu", "zuan", "zui", "zun", "zuo", "\xA8\xBA",
};

uint32_t sySyllable_Count(void)
{
    return SY_SYLLABLE_COUNT;
}

// The pointer leads into the constant table, so it stays valid for the whole run and must not be
// freed.
const char *sySyllable_Name(uint32_t id)
{
    // The id is unsigned, so a -1 from sySyllable_Find passed on here becomes 4294967295 and gives
    // NULL.
    return id < SY_SYLLABLE_COUNT ? sySyllable_Names[id] : NULL;
}

int32_t sySyllable_Find(const char *letters, uint32_t len)
{
    /* Every entry, "\xA8\xBA" included, ascends in unsigned byte order. */
    uint32_t low = 0, high = SY_SYLLABLE_COUNT;
    // A length of at most 7 keeps name[len] below inside the row. Zero bytes are refused because
    // they would match the padding: "a" plus a zero byte, with len 2, would otherwise be found as
    // "a".
    if (letters == NULL || len == 0u || len >= SY_SYLLABLE_BYTES || memchr(letters, 0, len) != NULL)
        return -1;
    // The candidates are the rows from low up to but not including high; 421 rows take at most
    // nine probes.
    while (low < high) {
        const uint32_t mid = low + (high - low) / 2u;
        const char *name = sySyllable_Names[mid];
        // memcmp compares unsigned bytes, the order of the table. A name shorter than len takes
        // part with its zero padding and so sorts lower: "ban" against "ba" gives a positive
        // result.
        int cmp = memcmp(letters, name, len);
        // For "ba" against "bai" the two bytes agree but name[2] is 'i', so the search goes on in
        // the lower half, where "ba" stands.
        if (cmp == 0 && name[len] != '\0')
            cmp = -1; /* letters is a proper prefix of name */
        if (cmp == 0)
            return (int32_t)mid;
        // Both branches drop mid from the range, so it shrinks on every pass and the loop ends.
        if (cmp < 0)
            high = mid;
        else
            low = mid + 1u;
    }
    // Callers must test for -1 before forming a reading value, since (-1 + 1) * 16 + tone would
    // leave just the tone.
    return -1;
}

}  // extern "C"
