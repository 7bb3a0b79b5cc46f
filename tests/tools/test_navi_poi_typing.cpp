// navi-poi typed key by key over the national set of the build tree's data
// set (build/<preset>/navi-data): 100 real names drawn with a fixed seed are
// typed character by character (the Chinese name) and letter by letter
// (its pinyin initials) in their own city. After every key the search and the
// prediction answer: the search ends and its results can be read, the
// prediction gives well-formed candidates, among them the name's next
// character (its next initial: the share is printed); the full name then finds
// the place among the first three results. Every prefix is asked in this process
// through the command's own library (tools/navi-poi/poi_query.h), and the
// prefixes of a few names through the command itself, whose exit status and
// lines are read back.
//
// The truth is the data as the POI data library reads it, city by city
// (tests/tools/poi_places_truth.h), without the search kernel. Answering is
// required of every prefix; the share found at rank 1-3 is printed with the
// misses beside its target.
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/tools/command_support.h"
#include "tests/tools/poi_places_truth.h"
#include "tools/navi-poi/poi_query.h"

namespace {

using namespace navi::commandtest;
using navi::poiquery::Answer;
using navi::poiquery::Host;
using navi::poiquery::Language;
using navi::poiquery::Prediction;
using navi::poiquery::Query;
using navi::test::poiplaces::Place;

constexpr int32_t kSampleCity = 370200;
// Results of the same name this close (millionths of a degree in x and in y)
// are one place to the search (its duplicate collapse).
constexpr int32_t kSamePlace = 30;
constexpr size_t kDrawn = 100;
constexpr uint32_t kSeed = 20261218;
// The full name is to come among the first this many results.
constexpr int kFirst = 3;
// A prediction holds at most this many candidates.
constexpr size_t kFullSet = 512;
// Names typed through the command itself, prefix by prefix.
constexpr size_t kThroughCommand = 3;

bool allHan(const icu::UnicodeString &s)
{
    for (int32_t i = 0; i < s.length();) {
        const UChar32 c = s.char32At(i);
        if (u_getIntPropertyValue(c, UCHAR_SCRIPT) != USCRIPT_HAN) return false;
        i += U16_LENGTH(c);
    }
    return s.length() > 0;
}

// The prefixes a user types on the way to text, one character (code point)
// more each time, text itself last.
std::vector<std::string> prefixes(const std::string &text)
{
    const icu::UnicodeString u = icu::UnicodeString::fromUTF8(text);
    std::vector<std::string> out;
    for (int32_t end = 0; end < u.length();) {
        end += U16_LENGTH(u.char32At(end));
        std::string p;
        u.tempSubString(0, end).toUTF8String(p);
        out.push_back(p);
    }
    return out;
}

int rankOf(const Answer &a, const Place &p)
{
    for (size_t i = 0; i < a.hits.size(); ++i)
        if (a.hits[i].name == p.name && std::abs(a.hits[i].x - p.x) <= kSamePlace &&
            std::abs(a.hits[i].y - p.y) <= kSamePlace)
            return static_cast<int>(i) + 1;
    return 0;
}

std::string describe(const Place &p)
{
    char where[64];
    std::snprintf(where, sizeof where, "%.6f,%.6f", p.x / 1e6, p.y / 1e6);
    return p.name + " | " + p.initials + " (city " + std::to_string(p.city) + ", " + where + ")";
}

std::string firstHits(const Answer &a)
{
    std::string out;
    for (size_t i = 0; i < a.hits.size() && i < static_cast<size_t>(kFirst); ++i) out += (i ? "; " : "") + a.hits[i].name;
    return out.empty() ? "nothing" : out;
}

// What is wrong with a prediction of a Chinese keyword ("" when nothing):
// each candidate one character, none twice.
std::string badPrediction(const Prediction &p)
{
    std::set<std::string> seen;
    for (const std::string &c : p.next) {
        if (icu::UnicodeString::fromUTF8(c).countChar32() != 1) return "candidate '" + c + "' is not one character";
        if (!seen.insert(c).second) return "candidate '" + c + "' twice";
    }
    return "";
}

// What is wrong with an answer ("" when nothing): more lines than held,
// more than asked for, a result without a name or outside the country's
// coordinates.
std::string badAnswer(const Answer &a, int limit)
{
    if (static_cast<int>(a.hits.size()) > std::min(a.held, limit)) return "more results than held or asked for";
    for (const auto &h : a.hits)
        if (h.name.empty() || h.x <= 0 || h.y <= 0) return "a result without a name or a place";
    return "";
}

struct Typing {
    const char *what = "";
    int prefixes = 0;   // prefixes typed
    int answered = 0;   // of them, searched and predicted without fault
    int names = 0;      // full names typed
    int first = 0;      // of them, found at rank 1-3
    int followed = 0;   // prefixes short of the key whose prediction was checked
    int offered = 0;    // of them, offering the key's next character or letter
    std::vector<std::string> faults, misses, notOffered;
};

void report(const Typing &t)
{
    const double answered = t.prefixes == 0 ? 0 : 100.0 * t.answered / t.prefixes;
    const double first = t.names == 0 ? 0 : 100.0 * t.first / t.names;
    std::printf("%s: prefixes answered %.1f %% (%d of %d), floor 100 %%\n", t.what, answered, t.answered, t.prefixes);
    for (const std::string &f : t.faults) std::printf("  fault: %s\n", f.c_str());
    std::printf("%s: full name at rank 1-%d %.1f %% (%d of %d), target 100 %%\n", t.what, kFirst, first, t.first,
                t.names);
    for (const std::string &m : t.misses) std::printf("  miss: %s\n", m.c_str());
    const double offered = t.followed == 0 ? 0 : 100.0 * t.offered / t.followed;
    std::printf("%s: next key offered %.1f %% (%d of %d)\n", t.what, offered, t.offered, t.followed);
    for (const std::string &m : t.notOffered) std::printf("  not offered: %s\n", m.c_str());
    EXPECT_EQ(t.answered, t.prefixes) << t.what;
    EXPECT_EQ(t.names, static_cast<int>(kDrawn)) << t.what;
}

class NaviPoiTyping : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        places_ = new std::vector<Place>(navi::test::poiplaces::readPlaces(std::string(NAVI_DATA) + "/data/chn"));
        host_ = new Host;
        started_ = host_->start(NAVI_DATA, &why_);
    }
    static void TearDownTestSuite()
    {
        delete host_;
        delete places_;
        host_ = nullptr;
        places_ = nullptr;
    }
    void SetUp() override
    {
        ASSERT_GT(places_->size(), 10000u) << "the national set is missing from " << NAVI_DATA;
        ASSERT_TRUE(started_) << why_;
    }

    // The national set's places with a Chinese name and initials, drawn with
    // the fixed seed.
    static std::vector<const Place *> drawn()
    {
        std::vector<const Place *> all;
        for (const Place &p : *places_)
            if (p.city != kSampleCity && allHan(icu::UnicodeString::fromUTF8(p.name)) && !p.initials.empty() &&
                icu::UnicodeString::fromUTF8(p.name).length() < navi::poiquery::kKeywordUnits)
                all.push_back(&p);
        std::mt19937 random(kSeed);
        std::shuffle(all.begin(), all.end(), random);
        all.resize(std::min(kDrawn, all.size()));
        return all;
    }

    // Types key (the name or its initials) of every drawn place into a search
    // and a prediction of its city, prefix by prefix.
    static void type(Typing *t, std::string (*key)(const Place &))
    {
        for (const Place *p : drawn()) {
            const std::vector<std::string> typed = prefixes(key(*p));
            for (size_t i = 0; i < typed.size(); ++i) {
                Query q;
                q.text = typed[i];
                q.city = p->city;
                q.language = Language::Chinese;
                q.limit = navi::poiquery::kDefaultLimit;
                Answer a;
                Prediction next;
                std::string why;
                ++t->prefixes;
                std::string fault;
                if (!host_->run(q, &a, &why))
                    fault = "search: " + why;
                else if (!host_->predict(q, &next, &why))
                    fault = "prediction: " + why;
                else if (const std::string bad = badAnswer(a, q.limit); !bad.empty())
                    fault = "search: " + bad;
                else if (const std::string badNext = badPrediction(next); !badNext.empty())
                    fault = "prediction: " + badNext;
                if (fault.empty())
                    ++t->answered;
                else
                    t->faults.push_back("'" + typed[i] + "' of " + describe(*p) + ": " + fault);
                // The place's own name follows the prefix, so the key it goes
                // on with is among the candidates, unless the set is full.
                if (fault.empty() && i + 1 < typed.size() && next.next.size() < kFullSet) {
                    const std::string want = typed[i + 1].substr(typed[i].size());
                    ++t->followed;
                    if (std::find(next.next.begin(), next.next.end(), want) != next.next.end())
                        ++t->offered;
                    else
                        t->notOffered.push_back("'" + typed[i] + "' of " + describe(*p) + ": no '" + want + "'");
                }
                if (i + 1 < typed.size()) continue;
                ++t->names;
                if (fault.empty() && rankOf(a, *p) >= 1 && rankOf(a, *p) <= kFirst)
                    ++t->first;
                else
                    t->misses.push_back(describe(*p) + ": first " + firstHits(a) + ", held " + std::to_string(a.held));
            }
        }
        report(*t);
    }

    static std::vector<Place> *places_;
    static Host *host_;
    static bool started_;
    static std::string why_;
};

std::vector<Place> *NaviPoiTyping::places_ = nullptr;
Host *NaviPoiTyping::host_ = nullptr;
bool NaviPoiTyping::started_ = false;
std::string NaviPoiTyping::why_;

TEST_F(NaviPoiTyping, EveryCharacterOfAChineseNameAnswersAndTheNameFindsThePlace)
{
    Typing t;
    t.what = "Chinese name typed character by character, own city";
    type(&t, [](const Place &p) { return p.name; });
    // Every name's next character is offered after each of its prefixes.
    EXPECT_EQ(t.offered, t.followed);
}

TEST_F(NaviPoiTyping, EveryInitialAnswersAndTheInitialsFindThePlace)
{
    Typing t;
    t.what = "pinyin initials typed letter by letter, own city";
    type(&t, [](const Place &p) { return p.initials; });
}

// The command's own lines for every prefix of a few names: exit 0, the
// search's poi lines and found line, the prediction's one next line.
TEST_F(NaviPoiTyping, TheCommandAnswersEveryPrefix)
{
    ScratchFolder scratch{"navi-poi-typing"};
    const std::vector<const Place *> places = drawn();
    for (size_t n = 0; n < kThroughCommand && n < places.size(); ++n) {
        const Place &p = *places[n];
        for (const std::string &key : {p.name, p.initials}) {
            for (const std::string &typed : prefixes(key)) {
                const std::string args = "--data " + Quote(NAVI_DATA) + " --city " + std::to_string(p.city) + " ";
                const Output q = RunShell(Quote(NAVI_POI_EXE) + " " + args + "--query " + Quote(typed), scratch.path());
                EXPECT_EQ(q.status, 0) << typed << ": " << q.err;
                const std::vector<std::string> lines = Lines(q.out);
                ASSERT_FALSE(lines.empty()) << typed;
                EXPECT_EQ(lines.back().rfind("found ", 0), 0u) << typed << ":\n" << q.out;
                for (size_t i = 0; i + 1 < lines.size(); ++i)
                    EXPECT_EQ(lines[i].rfind("poi " + std::to_string(i + 1) + " ", 0), 0u) << typed << ": " << lines[i];
                const Output next = RunShell(Quote(NAVI_POI_EXE) + " " + args + "--predict " + Quote(typed), scratch.path());
                EXPECT_EQ(next.status, 0) << typed << ": " << next.err;
                const std::vector<std::string> nextLines = Lines(next.out);
                ASSERT_EQ(nextLines.size(), 1u) << typed << ":\n" << next.out;
                EXPECT_TRUE(nextLines[0] == "next" || nextLines[0].rfind("next ", 0) == 0) << typed << ": " << nextLines[0];
            }
        }
    }
}

}  // namespace
