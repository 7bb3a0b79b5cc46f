// Guidance module records for the preparation and data-access suites: the
// parameters, fixed texts and state that guide_Init would carve, owned by
// the test and hung on the module globals; the sound configuration of the
// maneuver-code table (the stand-in's, or the real one once it links).
#pragma once

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "Engine/data/dbl.h"
#include "Engine/guide/kernel/guide_types.h"
#include "Engine/guide/kernel/rsx_config.h"
#include "dbl_forward.h"

namespace navi::guidetest {

class GuideGlobals {
public:
    GuideGlobals()
        : param_(new tagVMGUIDEPARAM()), dataEx_(new tagVMGUIDEDATAEX()), state_(new tagVMGUIDESTATE())
    {
        g_pstGuideParam = param_.get();
        g_pstGuideDataEx = dataEx_.get();
        g_pstGuideState = state_.get();
        RouteSouEx_ReadSoundCfig("");
    }
    ~GuideGlobals()
    {
        // The association handles the data access opened (the kernel
        // releases them at stop).
        if (g_nGuide_MapHandID != nullptr) dbl_m2dl_ReleaseAssociationID(g_nGuide_MapHandID);
        g_nGuide_MapHandID = nullptr;
        if (g_nGuide_ImageHandID != 0) dbl_imgl_ReleaseAssociationID(g_nGuide_ImageHandID);
        g_nGuide_ImageHandID = 0;
        if (g_nGuide_ADCodeHandID != nullptr) dbl_ReleaseAdCodeHandle(g_nGuide_ADCodeHandID);
        g_nGuide_ADCodeHandID = nullptr;
        g_pstGuideParam = nullptr;
        g_pstGuideDataEx = nullptr;
        g_pstGuideState = nullptr;
        std::free(g_pstGuideSouConfig);
        g_pstGuideSouConfig = nullptr;
    }
    GuideGlobals(const GuideGlobals &) = delete;
    GuideGlobals &operator=(const GuideGlobals &) = delete;

    tagVMGUIDEPARAM &param() { return *param_; }
    tagVMGUIDEDATAEX &dataEx() { return *dataEx_; }
    tagVMGUIDESTATE &state() { return *state_; }
    // Sets a fixed text slot from ASCII.
    void setText(int32_t slot, const char *ascii)
    {
        GCHAR *t = dataEx_->aszText[slot];
        std::memset(t, 0, sizeof(dataEx_->aszText[slot]));
        for (int32_t i = 0; ascii[i] != 0 && i + 1 < GUIDE_TEXT_UNITS; ++i) t[i] = static_cast<GCHAR>(ascii[i]);
    }

private:
    std::unique_ptr<tagVMGUIDEPARAM> param_;
    std::unique_ptr<tagVMGUIDEDATAEX> dataEx_;
    std::unique_ptr<tagVMGUIDESTATE> state_;
};

// UTF-16 from ASCII, and back.
inline std::u16string u16(const char *ascii)
{
    std::u16string s;
    for (int32_t i = 0; ascii[i] != 0; ++i) s.push_back(static_cast<char16_t>(ascii[i]));
    return s;
}
inline std::u16string u16(const GCHAR *text)
{
    std::u16string s;
    for (int32_t i = 0; text != nullptr && text[i] != 0; ++i) s.push_back(static_cast<char16_t>(text[i]));
    return s;
}

}  // namespace navi::guidetest
