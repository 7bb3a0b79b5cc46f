// Shared by the maneuver and turn-text suites: a configuration with the
// engine phrases in a temporary folder (the language switchable), UTF-16
// helpers, and a hand-made route of route list records served in place of
// the kernel's road data.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Engine/frame/config/cfg.h"
#include "Engine/frame/config/gparam.h"
#include "Engine/guide/middle/gud.h"
#include "Engine/guide/middle/gud_state.h"
#include "tests/fakes/fake_recorder.h"
#include "tools/configwriter/configwriter.h"

namespace navi::test::gudc {

inline std::u16string u16(const GCHAR *s)
{
    std::u16string out;
    for (; s != nullptr && *s != 0; ++s) out.push_back(static_cast<char16_t>(*s));
    return out;
}

// The configuration (with its phrase file) of a temporary application folder.
class ConfigFolder {
public:
    ConfigFolder()
    {
        char pattern[] = "/tmp/navi-gudc-XXXXXX";
        if (mkdtemp(pattern) != nullptr) top_ = pattern;
        root_ = top_ + "/app/";
        std::filesystem::create_directories(root_);
        ok_ = navi::configwriter::writeConfigSet(root_, navi::configwriter::defaultConfig());
        root16_.assign(root_.begin(), root_.end());
        CFG_Cleanup();
        ok_ = ok_ && CFG_Startup(reinterpret_cast<const GCHAR *>(root16_.c_str())) == 0;
    }
    ~ConfigFolder()
    {
        CFG_Cleanup();
        std::error_code ignored;
        std::filesystem::remove_all(top_, ignored);
    }
    ConfigFolder(const ConfigFolder &) = delete;
    ConfigFolder &operator=(const ConfigFolder &) = delete;

    bool ok() const { return ok_; }
    static void setLanguage(int32_t language) { ASSERT_EQ(CFG_SetParam(G_SYS_LANGUAGE, &language), 0); }

private:
    std::string top_;
    std::string root_;
    std::u16string root16_;
    bool ok_ = false;
};

// One road of a hand-made route: its record and the seconds from the car.
struct Rec {
    std::u16string name;
    std::u16string next;
    int32_t code = 0;
    uint32_t image = 0;
    int32_t length = 0;
    uint8_t attr = 0;
    uint8_t nextKind = 1;
    uint8_t nextClass = 6;
    int32_t side = 0;
    int32_t seconds = 0;
    int32_t spNames = -1;
};

// Route list records in the kernel's form built from Recs (record number =
// index), with time and traffic arrays and a car record.
struct HandRoute {
    std::vector<Rec> recs;
    std::vector<tagVMROUTELISTREC> records;
    std::vector<int32_t> times;
    std::vector<tagGUDTMCPAIR> tmc;
    tagVMCURCARINFO car{};

    void build(int32_t carRoad, int32_t driven)
    {
        records.assign(recs.size(), tagVMROUTELISTREC{});
        times.assign(recs.size(), 0);
        tmc.assign(recs.size(), tagGUDTMCPAIR{});
        int32_t total = 0;
        for (const Rec &r : recs) total += r.length;
        int32_t from = 0;
        for (size_t i = 0; i < recs.size(); ++i) {
            tagVMROUTELISTREC &o = records[i];
            std::memset(&o, 0, sizeof o);
            from += recs[i].length;
            o.stRoadID.unMeshID = static_cast<uint32_t>(100 + i);
            o.nFromPrev = recs[i].length;
            o.nFromStart = from;
            o.nRemain = total - from;
            o.ucAttr = recs[i].attr;
            o.ucClass = 6;
            o.ucOwnClass = i == 0 ? 0 : 6;
            o.ucNextClass = recs[i].nextClass;
            o.ucNextKind = recs[i].nextKind;
            o.pszName = recs[i].name.empty() ? nullptr : reinterpret_cast<const GCHAR *>(recs[i].name.c_str());
            o.pszNextName = recs[i].next.empty() ? nullptr : reinterpret_cast<const GCHAR *>(recs[i].next.c_str());
            o.nSpNames = recs[i].spNames;
            o.nCode = recs[i].code;
            o.unImage = recs[i].image;
            o.nRecord = static_cast<int32_t>(i);
            o.nX = 1000 + static_cast<int32_t>(i) * 10;
            o.nY = 2000;
            o.nHeadingOrSide = recs[i].side;
            times[i] = recs[i].seconds;
        }
        car = tagVMCURCARINFO{};
        car.nRoad = carRoad;
        car.nDriven = driven;
    }

    void fill(tagGUDROADDATA *out)
    {
        std::memset(out, 0, sizeof *out);
        out->pRoute = this;
        out->pstRecords = records.data();
        out->lCount = static_cast<int32_t>(records.size());
        out->plTimes = times.data();
        out->lTimeCount = static_cast<int32_t>(times.size());
        out->pstTmc = tmc.data();
        out->lTmcCount = static_cast<int32_t>(tmc.size());
        out->stCar = car;
    }
};

}  // namespace navi::test::gudc
