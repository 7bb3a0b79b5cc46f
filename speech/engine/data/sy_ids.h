/* Resource identifiers of the speech engine: every section and speaker
 * identifier the engine looks up in its voice packs, defined once here and
 * shared by the engine, the pack writer (tools/irf) and the voice trainer.
 *
 * An identifier is 16 bytes, stored in a pack as d1 (u32 LE), d2 (u16 LE),
 * d3 (u16 LE), then d4's 8 bytes in order, and compared field by field
 * (syId_Equal). The text form 8-4-4-16 (or 8-4-4-4-12) hex digits maps to
 * d1, d2, d3 and the d4 bytes in order. C-compatible. */
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct syResId {
    uint32_t d1;
    uint16_t d2;
    uint16_t d3;
    uint8_t d4[8];
} syResId;

/* Bytes of an identifier in a pack. */
#define SY_RES_ID_BYTES 16u

/* Speakers 1-25 and 99, selected by speaker number. */
extern const syResId syId_Speaker1;
extern const syResId syId_Speaker2;
extern const syResId syId_Speaker3;
extern const syResId syId_Speaker4;
extern const syResId syId_Speaker5;
extern const syResId syId_Speaker6;
extern const syResId syId_Speaker7;
extern const syResId syId_Speaker8;
extern const syResId syId_Speaker9;
extern const syResId syId_Speaker10;
extern const syResId syId_Speaker11;
extern const syResId syId_Speaker12;
extern const syResId syId_Speaker13;
extern const syResId syId_Speaker14;
extern const syResId syId_Speaker15;
extern const syResId syId_Speaker16;
extern const syResId syId_Speaker17;
extern const syResId syId_Speaker18;
extern const syResId syId_Speaker19;
extern const syResId syId_Speaker20;
extern const syResId syId_Speaker21;
extern const syResId syId_Speaker22;
extern const syResId syId_Speaker23;
extern const syResId syId_Speaker24;
extern const syResId syId_Speaker25;
extern const syResId syId_Speaker99;

/* Sections of a voice sub-pack (the section carrying a speaker's identifier). */
extern const syResId syId_VoiceDuration;
extern const syResId syId_VoicePitch;
extern const syResId syId_VoiceSpectrum;
extern const syResId syId_VoiceModel5;
extern const syResId syId_VoiceNoSpectrum;
extern const syResId syId_LetterSounds;

/* Sections of a pack. */
extern const syResId syId_RulesMode0;
extern const syResId syId_RulesMode1;
extern const syResId syId_RulesMode2;
extern const syResId syId_UserDictMode1;
extern const syResId syId_UserDictMode2;
extern const syResId syId_MapperMain0;
extern const syResId syId_MapperMain1;
extern const syResId syId_MapperMain2;
extern const syResId syId_MapperMain3;
extern const syResId syId_MapperMain4;
extern const syResId syId_MapperMain5;
extern const syResId syId_MapperVariant0;
extern const syResId syId_MapperVariant1;
extern const syResId syId_MapperVariant2;
extern const syResId syId_MapperVariant3;
extern const syResId syId_MapperVariant4;
extern const syResId syId_MapperVariant5;
extern const syResId syId_MapperGeneral;
extern const syResId syId_GbkTwoByte;
extern const syResId syId_Gb18030Ranges;
extern const syResId syId_Big5TwoByte;
extern const syResId syId_Big5Extension;
extern const syResId syId_Announcement;
extern const syResId syId_AnnouncementKey;
extern const syResId syId_Readings0;
extern const syResId syId_Readings1;
extern const syResId syId_Readings2;
extern const syResId syId_Readings3;
extern const syResId syId_Readings4;
extern const syResId syId_Readings5;
extern const syResId syId_CantoneseMarker;
extern const syResId syId_LexiconCantonese;
extern const syResId syId_LexiconMandarin;
extern const syResId syId_PolyphonesMandarin;
extern const syResId syId_PolyphonesCantonese;
extern const syResId syId_Rhythm;
extern const syResId syId_MergeRules;
extern const syResId syId_EnWordDict;
extern const syResId syId_EnLtsTrees;
extern const syResId syId_EnLexiconIndex;
extern const syResId syId_EnLexiconEntries;
extern const syResId syId_PosCube;
extern const syResId syId_PosBigrams;
extern const syResId syId_ZhBreakTree;
extern const syResId syId_ZhLengthCosts;
extern const syResId syId_EnSyllableLabels;
extern const syResId syId_EnPhraseLabels;
extern const syResId syId_SoundLexicon;
extern const syResId syId_SoundData;

/* Identifiers this system made for itself: the English letter-to-sound trees
 * (one per letter, plus the stress tree), the English phrase-break section
 * and the extra speakers 26-50. */
extern const syResId syId_EnLtsA;
extern const syResId syId_EnLtsB;
extern const syResId syId_EnLtsC;
extern const syResId syId_EnLtsD;
extern const syResId syId_EnLtsE;
extern const syResId syId_EnLtsF;
extern const syResId syId_EnLtsG;
extern const syResId syId_EnLtsH;
extern const syResId syId_EnLtsI;
extern const syResId syId_EnLtsJ;
extern const syResId syId_EnLtsK;
extern const syResId syId_EnLtsL;
extern const syResId syId_EnLtsM;
extern const syResId syId_EnLtsN;
extern const syResId syId_EnLtsO;
extern const syResId syId_EnLtsP;
extern const syResId syId_EnLtsQ;
extern const syResId syId_EnLtsR;
extern const syResId syId_EnLtsS;
extern const syResId syId_EnLtsT;
extern const syResId syId_EnLtsU;
extern const syResId syId_EnLtsV;
extern const syResId syId_EnLtsW;
extern const syResId syId_EnLtsX;
extern const syResId syId_EnLtsY;
extern const syResId syId_EnLtsZ;
extern const syResId syId_EnLtsStress;
/* The letter trees' identifiers by letter ("a" 0 .. "z" 25), then the
 * stress tree's (26). */
#define SY_ID_EN_LTS_TREE_IDS 27
extern const syResId *const syId_EnLtsTreeIds[SY_ID_EN_LTS_TREE_IDS];
extern const syResId syId_EnPhraseBreak;
extern const syResId syId_EnBreakTree; /* the phrase-break section's decision tree */
extern const syResId syId_Speaker26;
extern const syResId syId_Speaker27;
extern const syResId syId_Speaker28;
extern const syResId syId_Speaker29;
extern const syResId syId_Speaker30;
extern const syResId syId_Speaker31;
extern const syResId syId_Speaker32;
extern const syResId syId_Speaker33;
extern const syResId syId_Speaker34;
extern const syResId syId_Speaker35;
extern const syResId syId_Speaker36;
extern const syResId syId_Speaker37;
extern const syResId syId_Speaker38;
extern const syResId syId_Speaker39;
extern const syResId syId_Speaker40;
extern const syResId syId_Speaker41;
extern const syResId syId_Speaker42;
extern const syResId syId_Speaker43;
extern const syResId syId_Speaker44;
extern const syResId syId_Speaker45;
extern const syResId syId_Speaker46;
extern const syResId syId_Speaker47;
extern const syResId syId_Speaker48;
extern const syResId syId_Speaker49;
extern const syResId syId_Speaker50;

#ifdef __cplusplus
}
#endif
