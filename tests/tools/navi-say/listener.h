// A listener made of a speech recogniser: how much of what a voice says a
// recogniser hears, for navi-say's voices against the peer voices
// (espeak-ng, festival's kal_diphone), and a pitch tracker of its own for
// the Mandarin tones. Shared by the intelligibility test
// (test_navi_say_listen.cpp) and the benchmark (bench/bench_say_listen.cpp);
// it calls only programs (navi-say, espeak-ng, text2wave,
// pocketsphinx_continuous) and links none of them.
//
// The parts:
//  - waves: 16-bit mono RIFF files read through one checked reader, written
//    canonically, resampled by a windowed sinc;
//  - voices: one text spoken into a wave file by a whole process of the
//    voice's program;
//  - English words: a prompt text as the words a listener hears (lower case,
//    the map's accented letters folded, numbers and ordinals as words);
//  - the recogniser's data: a word bigram model written as ARPA text
//    (Witten-Bell discounting, backing off to add-one unigrams), a
//    pronouncing dictionary (the recogniser's own dictionary, espeak-ng's
//    IPA mapped to the recogniser's phones for words it lacks), and for
//    Chinese a JSGF loop over toneless pinyin syllables whose pronunciations
//    are pinyin mapped to the same English phones;
//  - scoring: word-level edit distance;
//  - prompts: the sound configuration's English phrases (data/sound/soundcfg.txt)
//    filled with the maneuver table's action words, distances and the
//    sample city's road names (from the map source, data/osm), and the
//    Chinese check prompts (data/speech/voice-check-zh.txt) with their
//    numbers written in characters, whose reference syllables come from
//    ICU's Han-Latin;
//  - tones: a YIN pitch tracker and a contour reading of one syllable.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace navi::listen {

// ---- Waves ------------------------------------------------------------------------

struct Wave {
    int rate = 0;
    std::vector<int16_t> samples;
    double seconds() const { return rate > 0 ? static_cast<double>(samples.size()) / rate : 0; }
};

// Reads a RIFF file of 16-bit PCM, mono or the first channel of several.
// False with a reason for a missing, truncated or other-format file. A data
// chunk whose size runs past the end (a stream writer's placeholder) is read
// to the end of the file.
bool ReadWave(const std::string &path, Wave *out, std::string *error);
bool WriteWave(const std::string &path, const Wave &wave, std::string *error);

// The wave at another rate: a Kaiser-windowed sinc low-passed below the
// lower Nyquist frequency. The same wave when the rates agree.
Wave Resample(const Wave &in, int rate);

// The waves one after the other with gapMs of silence between them, at the
// first wave's rate (each resampled to it).
Wave Join(const std::vector<Wave> &waves, int gapMs);

// ---- Programs ---------------------------------------------------------------------

// Whether a program is on PATH (or, with a slash, exists and is executable).
bool HaveProgram(const std::string &name);

// Runs a program (no shell) with stdout into outFile (or /dev/null) and
// stderr discarded; its exit status, -1 when it could not run or was killed.
int RunProgram(const std::vector<std::string> &args, const std::string &outFile = "");

// ---- Voices -----------------------------------------------------------------------

enum class VoiceKind { Ours, Espeak, Festival };

struct Voice {
    std::string name;      // as the tables print it
    VoiceKind kind = VoiceKind::Ours;
    int role = 0;          // ours: navi-say's --role
    std::string variant;   // espeak-ng: its voice (en-us, cmn)
};

// Where navi-say and its data set are.
struct Setup {
    std::string sayExe;
    std::string dataDir;
};

// The voices of the tables: ours (Catherine, role 20; XiaoYan, role 3)
// and the peers.
Voice Catherine();
Voice XiaoYan();
Voice EspeakEnglish();
Voice EspeakMandarin();   // cmn-latn-pinyin, given ICU's pinyin of the text
Voice KalDiphone();

// The program a voice needs; empty when it is on hand, else its name.
std::string MissingProgram(const Setup &setup, const Voice &voice);

// Speaks text into a wave file by one process of the voice's program.
// Peers get the text with the map's accented letters folded (festival
// reads bytes as Latin-1, espeak-ng's English voice would read them as
// foreign letters); ours gets it as the map writes it, which its intake
// folds the same way.
bool Speak(const Setup &setup, const Voice &voice, const std::string &text, const std::string &wavPath,
           std::string *error);

// Speaks each text into its wave file: festival in one process for all
// (its start takes seconds), the others a process per text, three at a
// time.
bool SpeakAll(const Setup &setup, const Voice &voice, const std::vector<std::string> &texts,
              const std::vector<std::string> &wavPaths, std::string *error);

// ---- Words ------------------------------------------------------------------------

// Å, Ä, Ö, É, Ü and their small forms as plain letters (what the engine's
// intake does with the map's names); everything else unchanged.
std::string FoldAccents(const std::string &utf8);

// A number as English words: 300 "three hundred", 2.2 "two point two",
// 1250 "one thousand two hundred fifty" (no "and": the distances the
// prompts use need none).
std::vector<std::string> NumberWords(const std::string &digits);

// A prompt as the words a listener hears: lower case, accents folded,
// numbers and ordinals (1st, 2nd...) as words, split at everything but
// letters and apostrophes ("U-turn" is "u turn").
std::vector<std::string> EnglishWords(const std::string &text);

// Word-level edit distance (substitutions, insertions, deletions count 1).
size_t EditDistance(const std::vector<std::string> &reference, const std::vector<std::string> &heard);

// ---- The recogniser's data --------------------------------------------------------

// A bigram model in ARPA text over the sentences (each a list of words;
// <s> and </s> are added): unigrams add-one over the vocabulary and </s>,
// bigrams Witten-Bell discounted with back-off weights that give each
// history's left mass to the unigrams of the words not seen after it.
std::string ArpaBigram(const std::vector<std::vector<std::string>> &sentences);

// The recogniser's pronouncing dictionary: word -> pronunciations (phones
// separated by blanks).
class Pronunciations {
public:
    // Reads a dictionary in the recogniser's format ("word PH ON ES",
    // alternatives as "word(2) ..."); false when it cannot be read.
    bool load(const std::string &path, std::string *error);
    const std::vector<std::string> *find(const std::string &word) const;
    size_t size() const { return words_.size(); }

private:
    std::map<std::string, std::vector<std::string>> words_;
};

// espeak-ng's en-us IPA for one word mapped to the recogniser's English
// phones ("vasagatan" -> "V AE S AH G AE T AH N"); empty when espeak-ng
// gives nothing the map knows.
std::string GuessPronunciation(const std::string &word);

// The dictionary text for the words: the recogniser's own entries where it
// has them, else GuessPronunciation's; the words guessed go to *guessed,
// words without any pronunciation to *missing.
std::string DictionaryFor(const std::vector<std::string> &words, const Pronunciations &known,
                          std::vector<std::string> *guessed, std::vector<std::string> *missing);

// Toneless pinyin ("qian", "lv" for lü) mapped to the English phones
// (initials and finals each to the nearest English sounds; see the table in
// listener.cpp); empty for a string that is not a syllable.
std::string PinyinPhones(const std::string &syllable);

// A JSGF grammar of any sequence of the syllables (one rule, a loop).
std::string SyllableLoopGrammar(const std::vector<std::string> &syllables);

// ---- The recogniser ---------------------------------------------------------------

struct Recogniser {
    std::string model;   // the acoustic model folder (-hmm)
    std::string dict;
    std::string lm;      // either a language model (-lm) ...
    std::string jsgf;    // ... or a grammar (-jsgf)
};

// The recogniser's acoustic model and dictionary of the installed package,
// and the program; empty when it is missing, else what is missing.
std::string RecogniserMissing();
std::string RecogniserModel();
std::string RecogniserDictionary();

// The words the recogniser hears in a 16 kHz mono wave file (every
// utterance of the file in order).
bool Recognise(const Recogniser &r, const std::string &wavPath, std::vector<std::string> *words, std::string *error);

// ---- Prompts ----------------------------------------------------------------------

// The sample city's road names from the map source (named ways with a
// highway tag, the most frequent first, ties by name): names of one or two
// letters (lane or building letters) and names with digits are left out.
std::vector<std::string> CityRoadNames(const std::string &sourceDir, size_t count, std::string *error);

struct EnglishPrompts {
    std::vector<std::string> turns;     // turn prompts with distances and road names
    std::vector<std::string> phrases;   // the other phrases of the configuration
    // The model's sentences: every phrase with every action word and a
    // spread of distances and road names (the prompts among them).
    std::vector<std::vector<std::string>> modelSentences;
};

// From the sound configuration's English phrases (sourceDir/data/sound/soundcfg.txt);
// false with a reason when it or the map source cannot be read.
bool MakeEnglishPrompts(const std::string &sourceDir, EnglishPrompts *out, std::string *error);

// Arabic numbers in Chinese text as characters (50 "五十", 2.2 "二点二",
// 200 "二百"), so that every voice and the reference read the same characters.
std::string ChineseNumerals(const std::string &utf8);

// Toneless pinyin of each Han character of the text (ICU's Han-Latin, tones
// dropped, ü written v); other characters give nothing.
std::vector<std::string> HanSyllables(const std::string &utf8);

// The Han characters of the text as pinyin with tone numbers, one syllable
// a word ("qian2 fang1"), commas and full stops kept as phrase breaks: what
// espeak-ng's Mandarin voice reads (it does not read characters).
std::string TonedPinyin(const std::string &utf8);

// The Chinese check prompts (sourceDir/data/speech/voice-check-zh.txt, comments
// left out) with their numbers in characters.
bool ChinesePrompts(const std::string &sourceDir, std::vector<std::string> *out, std::string *error);

// ---- Scores over a set of prompts -------------------------------------------------

struct Score {
    std::string voice;
    size_t referenceWords = 0;
    size_t edits = 0;
    double rate() const { return referenceWords == 0 ? 1.0 : static_cast<double>(edits) / referenceWords; }
    std::vector<std::string> heard;
};

// Speaks every text with the voice, joins the waves at 16 kHz with 800 ms
// gaps and has the recogniser hear the whole; the edits of what it heard
// against the joined references. workDir holds the files.
bool ScoreVoice(const Setup &setup, const Voice &voice, const std::vector<std::string> &texts,
                const std::vector<std::vector<std::string>> &references, const Recogniser &recogniser,
                const std::string &workDir, Score *out, std::string *error);

// The English word error rate of each voice over the prompts, with the
// prompts' model and dictionary written into workDir.
struct EnglishRun {
    std::vector<std::string> texts;
    std::vector<std::vector<std::string>> references;
    Recogniser recogniser;
    std::vector<std::string> guessed;   // dictionary words from espeak-ng's IPA
};
bool PrepareEnglish(const std::string &sourceDir, const std::string &workDir, EnglishRun *out, std::string *error);

// The same for the Chinese prompts: the recogniser over the syllable loop
// (any syllable after any), and over a syllable bigram model of the
// prompts' references (the domain model, as the English one is).
struct ChineseRun {
    std::vector<std::string> texts;
    std::vector<std::vector<std::string>> references;
    Recogniser recogniser;
    Recogniser domain;
};
bool PrepareChinese(const std::string &sourceDir, const std::string &workDir, ChineseRun *out, std::string *error);

// ---- Pitch and tones --------------------------------------------------------------

// F0 in Hz every 10 ms (YIN over 40 ms frames, 70-500 Hz); 0 where a frame
// is unvoiced (aperiodic, or 35 dB below the loudest frame).
std::vector<double> PitchTrack(const Wave &wave);

// The voiced stretch of a syllable's track read as a contour, in semitones
// against a reference frequency: level at the start, end, mean, lowest
// point and where it lies (0..1 of the stretch), and the highest and lowest
// level of its first half.
struct Contour {
    bool voiced = false;
    double start = 0, end = 0, mean = 0, low = 0, lowAt = 0;
    double firstHalfHigh = 0, firstHalfLow = 0;
};
Contour ReadContour(const std::vector<double> &track, double referenceHz);

// The tone a listener would give the contour (1 high level, 2 rising, 3 low
// or dipping, 4 falling), given the speaker's median frequency as the
// reference; 0 when it is unvoiced.
int ToneOf(const Contour &c);

}  // namespace navi::listen
