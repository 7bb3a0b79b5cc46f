// The context questions' inventory and shared tables.
#include "speech/engine/data/sy_questions.h"

namespace {

// Parameter bytes of question ids 0..87: unit and syllable offsets (255 and
// 254 are -1 and -2), level pairs (low nibble the inner level, high nibble
// the outer one), levels.
constexpr uint8_t kParam[SY_QUESTION_COUNT] = {
    0,    0,                                 // 0, 1: vowel after a non-consonant; unit kind v places on
    255,  0,    1,                           // 2-4: unit code at p-1, p, p+1
    255,  0,    1,                           // 5-7: unit set at p-1, p, p+1
    254,  255,  0,    1,    2,               // 8-12: tone of s-2 .. s+2
    255,  0,    1,                           // 13-15: tone set of s-1, s, s+1
    0,    255,                               // 16, 17: tone pairs at s, s-1
    0,    0,                                 // 18: position class; 19: position in the syllable
    0x20, 0x42, 0xA2, 0xA4,                  // 20-23: position of a level unit in another
    4,    10,                                // 24, 25: syllables of the level unit
    0x40, 0x42, 0xA2, 0xA4,                  // 26-29: index from the start
    0x40, 0x42, 0xA2, 0xA4,                  // 30-33: index from the end
    0,    0,    0,                           // 34, 35: part of speech; 36: nucleus
    0,    0,    0,    0,                     // 37-40: breaks before and after
    0,    0,    0,    0,                     // 41-44: Latin syllables' nearest breaks
    10,   10,                                // 45, 46: sentence syllables
    254,  2,                                 // 47, 48: tone set of s-2, s+2
    0x40, 0xA0,                              // 49, 50: position of a level unit in another
    0x20, 0x20,                              // 51, 52: index from the start, from the end
    255,  0,    1,                           // 53-55: phones of a syllable
    255,  0,    1,                           // 56-58: prosodic word syllables
    0,    0,    0,    0,                     // 59-62: break ranges
    0x40, 0xA0, 0x42, 0xA2,                  // 63-66: relative position
    0,    0,    0,    0,                     // 67-70: stressed syllables
    0,    0,                                 // 71, 72: nucleus code, set
    254,  255,  0,    1,    2,               // 73-77: syllable labels
    254,  255,  0,    1,    2,               // 78-82: phrase label
    0x40, 0x40, 0x40, 0x40,                  // 83-86: labelled syllables
    0,                                       // 87: per-syllable byte, letter flag
};

// Tone sets 0..19, ended by 0.
constexpr uint8_t kToneSets[SY_TONE_SETS][5] = {
    {5, 6},   {5, 7},   {5, 8},   {6, 7},   {7, 8},   {8, 9},   {5, 6, 8}, {10, 11, 12, 13}, {2, 3},  {14, 15},
    {14, 16}, {15, 16}, {15, 18}, {16, 18}, {17, 18}, {17, 19}, {5, 10},   {6, 11},          {7, 12}, {8, 13},
};

// Part-of-speech ranges 0..11: lowest, highest.
constexpr uint8_t kPosRanges[SY_POS_RANGES][2] = {
    {21, 41}, {21, 23}, {24, 29}, {30, 33}, {35, 38}, {39, 41},
    {42, 52}, {42, 44}, {45, 49}, {50, 51}, {53, 54}, {77, 84},
};

}  // namespace

extern "C" {

uint8_t syQuestion_Param(uint32_t id)
{
    return id < SY_QUESTION_COUNT ? kParam[id] : 0u;
}

int32_t syToneSet_Contains(uint32_t set, uint32_t tone)
{
    if (set >= SY_TONE_SETS || tone == 0u)
        return 0;
    for (const uint8_t t : kToneSets[set])
        if (t == tone)
            return 1;
    return 0;
}

int32_t syPosRange_Contains(uint32_t range, uint32_t pos)
{
    if (range >= SY_POS_RANGES)
        return 0;
    return pos >= kPosRanges[range][0] && pos <= kPosRanges[range][1] ? 1 : 0;
}

uint32_t syQuestion_EnglishLevel(uint32_t nibble)
{
    switch (nibble) {
    case 0:
        return 1u;
    case 2:
    case 3:
    case 4:
    case 8:
    case 10:
        return nibble;
    default:
        return 0u;
    }
}

uint32_t syQuestion_PositionCode(int32_t atStart, int32_t atEnd)
{
    if (atStart != 0)
        return atEnd != 0 ? SY_POSITION_ALONE : SY_POSITION_FIRST;
    return atEnd != 0 ? SY_POSITION_LAST : SY_POSITION_MIDDLE;
}

}  // extern "C"
