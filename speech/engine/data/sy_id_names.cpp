// Names of the engine's resource identifiers (sy_id_names.h).
#include "speech/engine/data/sy_id_names.h"

#include <cstring>

namespace navi::speechdata {

namespace {

// Links the engine's resource identifiers with readable names, in both directions. A single table,
// built on the first call of allIdNames and shared from then on, serves both lookups: idName
// searches it by the contents of an identifier, idByName by the text of a name. Both walk it from
// the front and stop at the first match, so identifiers and names should each be unique in it. A
// miss is reported through an empty result, not an error. An identifier without a row is unknown
// in both directions.
bool sameId(const syResId &a, const syResId &b)
{
    // Comparing field by field leaves out any padding between the fields, whose bytes need not
    // agree in equal identifiers. The size is taken from the array member itself, so it covers the
    // whole of d4.
    return a.d1 == b.d1 && a.d2 == b.d2 && a.d3 == b.d3 && std::memcmp(a.d4, b.d4, sizeof a.d4) == 0;
}

}  // namespace

// Hands out the table itself and not a copy, so the reference stays good until the program's
// static objects are destroyed. The order is that of the rows below: speakers 26 to 50 come at the
// very end, not after speaker 25, so code that lists the names must not expect them sorted.
const std::vector<IdName> &allIdNames()
{
    // A static local is initialised once, even when several threads make the first call together.
    // The rows keep the addresses of the identifiers, not their values.
    static const std::vector<IdName> names = {
        {&syId_Speaker1, "speaker-1"},
        {&syId_Speaker2, "speaker-2"},
        {&syId_Speaker3, "speaker-3"},
        {&syId_Speaker4, "speaker-4"},
        {&syId_Speaker5, "speaker-5"},
        {&syId_Speaker6, "speaker-6"},
        {&syId_Speaker7, "speaker-7"},
        {&syId_Speaker8, "speaker-8"},
        {&syId_Speaker9, "speaker-9"},
        {&syId_Speaker10, "speaker-10"},
        {&syId_Speaker11, "speaker-11"},
        {&syId_Speaker12, "speaker-12"},
        {&syId_Speaker13, "speaker-13"},
        {&syId_Speaker14, "speaker-14"},
        {&syId_Speaker15, "speaker-15"},
        {&syId_Speaker16, "speaker-16"},
        {&syId_Speaker17, "speaker-17"},
        {&syId_Speaker18, "speaker-18"},
        {&syId_Speaker19, "speaker-19"},
        {&syId_Speaker20, "speaker-20"},
        {&syId_Speaker21, "speaker-21"},
        {&syId_Speaker22, "speaker-22"},
        {&syId_Speaker23, "speaker-23"},
        {&syId_Speaker24, "speaker-24"},
        {&syId_Speaker25, "speaker-25"},
        {&syId_Speaker99, "speaker-99"},
        {&syId_VoiceDuration, "voice-duration"},
        {&syId_VoicePitch, "voice-pitch"},
        {&syId_VoiceSpectrum, "voice-spectrum"},
        {&syId_VoiceModel5, "voice-model5"},
        {&syId_VoiceNoSpectrum, "voice-no-spectrum"},
        {&syId_LetterSounds, "letter-sounds"},
        {&syId_RulesMode0, "rules-mode0"},
        {&syId_RulesMode1, "rules-mode1"},
        {&syId_RulesMode2, "rules-mode2"},
        {&syId_UserDictMode1, "user-dict-mode1"},
        {&syId_UserDictMode2, "user-dict-mode2"},
        {&syId_MapperMain0, "mapper-main0"},
        {&syId_MapperMain1, "mapper-main1"},
        {&syId_MapperMain2, "mapper-main2"},
        {&syId_MapperMain3, "mapper-main3"},
        {&syId_MapperMain4, "mapper-main4"},
        {&syId_MapperMain5, "mapper-main5"},
        {&syId_MapperVariant0, "mapper-variant0"},
        {&syId_MapperVariant1, "mapper-variant1"},
        {&syId_MapperVariant2, "mapper-variant2"},
        {&syId_MapperVariant3, "mapper-variant3"},
        {&syId_MapperVariant4, "mapper-variant4"},
        {&syId_MapperVariant5, "mapper-variant5"},
        {&syId_MapperGeneral, "mapper-general"},
        {&syId_GbkTwoByte, "gbk-two-byte"},
        {&syId_Gb18030Ranges, "gb18030-ranges"},
        {&syId_Big5TwoByte, "big5-two-byte"},
        {&syId_Big5Extension, "big5-extension"},
        {&syId_Announcement, "announcement"},
        {&syId_AnnouncementKey, "announcement-key"},
        {&syId_Readings0, "readings0"},
        {&syId_Readings1, "readings1"},
        {&syId_Readings2, "readings2"},
        {&syId_Readings3, "readings3"},
        {&syId_Readings4, "readings4"},
        {&syId_Readings5, "readings5"},
        {&syId_CantoneseMarker, "cantonese-marker"},
        {&syId_LexiconCantonese, "lexicon-cantonese"},
        {&syId_LexiconMandarin, "lexicon-mandarin"},
        {&syId_PolyphonesMandarin, "polyphones-mandarin"},
        {&syId_PolyphonesCantonese, "polyphones-cantonese"},
        {&syId_Rhythm, "rhythm"},
        {&syId_MergeRules, "merge-rules"},
        {&syId_EnWordDict, "en-word-dict"},
        {&syId_EnLtsTrees, "en-lts-trees"},
        {&syId_EnLexiconIndex, "en-lexicon-index"},
        {&syId_EnLexiconEntries, "en-lexicon-entries"},
        {&syId_PosCube, "pos-cube"},
        {&syId_PosBigrams, "pos-bigrams"},
        {&syId_ZhBreakTree, "zh-break-tree"},
        {&syId_ZhLengthCosts, "zh-length-costs"},
        {&syId_EnSyllableLabels, "en-syllable-labels"},
        {&syId_EnPhraseLabels, "en-phrase-labels"},
        {&syId_SoundLexicon, "sound-lexicon"},
        {&syId_SoundData, "sound-data"},
        {&syId_EnLtsA, "en-lts-a"},
        {&syId_EnLtsB, "en-lts-b"},
        {&syId_EnLtsC, "en-lts-c"},
        {&syId_EnLtsD, "en-lts-d"},
        {&syId_EnLtsE, "en-lts-e"},
        {&syId_EnLtsF, "en-lts-f"},
        {&syId_EnLtsG, "en-lts-g"},
        {&syId_EnLtsH, "en-lts-h"},
        {&syId_EnLtsI, "en-lts-i"},
        {&syId_EnLtsJ, "en-lts-j"},
        {&syId_EnLtsK, "en-lts-k"},
        {&syId_EnLtsL, "en-lts-l"},
        {&syId_EnLtsM, "en-lts-m"},
        {&syId_EnLtsN, "en-lts-n"},
        {&syId_EnLtsO, "en-lts-o"},
        {&syId_EnLtsP, "en-lts-p"},
        {&syId_EnLtsQ, "en-lts-q"},
        {&syId_EnLtsR, "en-lts-r"},
        {&syId_EnLtsS, "en-lts-s"},
        {&syId_EnLtsT, "en-lts-t"},
        {&syId_EnLtsU, "en-lts-u"},
        {&syId_EnLtsV, "en-lts-v"},
        {&syId_EnLtsW, "en-lts-w"},
        {&syId_EnLtsX, "en-lts-x"},
        {&syId_EnLtsY, "en-lts-y"},
        {&syId_EnLtsZ, "en-lts-z"},
        {&syId_EnLtsStress, "en-lts-stress"},
        {&syId_EnPhraseBreak, "en-phrase-break"},
        {&syId_EnBreakTree, "en-break-tree"},
        {&syId_Speaker26, "speaker-26"},
        {&syId_Speaker27, "speaker-27"},
        {&syId_Speaker28, "speaker-28"},
        {&syId_Speaker29, "speaker-29"},
        {&syId_Speaker30, "speaker-30"},
        {&syId_Speaker31, "speaker-31"},
        {&syId_Speaker32, "speaker-32"},
        {&syId_Speaker33, "speaker-33"},
        {&syId_Speaker34, "speaker-34"},
        {&syId_Speaker35, "speaker-35"},
        {&syId_Speaker36, "speaker-36"},
        {&syId_Speaker37, "speaker-37"},
        {&syId_Speaker38, "speaker-38"},
        {&syId_Speaker39, "speaker-39"},
        {&syId_Speaker40, "speaker-40"},
        {&syId_Speaker41, "speaker-41"},
        {&syId_Speaker42, "speaker-42"},
        {&syId_Speaker43, "speaker-43"},
        {&syId_Speaker44, "speaker-44"},
        {&syId_Speaker45, "speaker-45"},
        {&syId_Speaker46, "speaker-46"},
        {&syId_Speaker47, "speaker-47"},
        {&syId_Speaker48, "speaker-48"},
        {&syId_Speaker49, "speaker-49"},
        {&syId_Speaker50, "speaker-50"},
    };
    return names;
}

// Works for a copy of an identifier as well as for the engine's own object, as the address plays
// no part.
std::string_view idName(const syResId &id)
{
    for (const IdName &entry : allIdNames()) {
        if (sameId(*entry.id, id))
            return entry.name;
    }
    // No row has an empty name, so an empty view can only mean that the identifier is not listed.
    // Its data pointer is null, so test it with empty() before using it as a C string.
    return {};
}

// The result is a copy of the identifier, at an address of its own. Code that tells identifiers
// apart by address will not recognise it; comparison by contents will.
std::optional<syResId> idByName(std::string_view name)
{
    for (const IdName &entry : allIdNames()) {
        // The whole name has to agree, including case: "speaker-2" does not find "speaker-25", and
        // "Speaker-2" finds nothing.
        if (entry.name == name)
            return *entry.id;
    }
    // An empty name ends here too, since no row carries one.
    return std::nullopt;
}

}  // namespace navi::speechdata
