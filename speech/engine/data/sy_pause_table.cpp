// Pauses of the punctuation marks (sy_engine_data.h). The GBK code of each
// mark is written in hex with the mark itself in the comment; the data tests
// convert every mark from UTF-8 with ICU and compare.
#include "speech/engine/data/sy_engine_data.h"

extern "C" {

const syPauseRow syData_Pauses[] = {
    // Short pauses.
    {0xA1A2, 20, 0},   // 、
    {0xA1A4, 20, 0},   // ·
    {0xA3A8, 20, 0},   // （
    {0xA3A9, 20, 0},   // ）
    // End of a sentence.
    {0xA1A3, 300, 0},  // 。
    {0xA1AD, 300, 0},  // …
    {0xA3AE, 300, 0},  // ．
    {0xA3A1, 300, 0},  // ！
    {0xA3BF, 300, 0},  // ？
    // Inside a sentence.
    {0xA1AA, 240, 0},  // —
    {0xA1C3, 240, 0},  // ∶
    {0xA3AC, 240, 0},  // ，
    {0xA3AD, 240, 0},  // －
    {0xA3BA, 240, 0},  // ：
    {0xA3BB, 240, 0},  // ；
    {0x2020, 240, 0},  // two ASCII blanks
    // Separators: a pause only outside user mode 0.
    {0xA3AF, 20, 1},   // ／
    {0xA3DC, 20, 1},   // ＼
    {0xA3FC, 20, 1},   // ｜
};
const uint32_t syData_PauseCount = sizeof(syData_Pauses) / sizeof(syData_Pauses[0]);

}  // extern "C"
