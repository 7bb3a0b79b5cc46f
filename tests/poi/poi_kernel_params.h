// The POI kernel's parameters for suites that exercise the modules around
// the kernel without POI data: test-owned configuration and parameters
// records are installed as the kernel's state (marked started), so that the
// real poi_SetParam, poi_GetParam and poi_se_GetParam answer from them. The
// previous state is put back when the object goes.
#pragma once

#include <cstdint>

#include "Engine/poi/poi_se_state.h"

namespace poitest {

class KernelParams {
public:
    KernelParams() : savedConfig_(g_pstPoiConfig), savedParams_(g_pstPoiParams)
    {
        reset();
        g_pstPoiConfig = &config_;
        g_pstPoiParams = &params_;
    }
    ~KernelParams()
    {
        g_pstPoiConfig = savedConfig_;
        g_pstPoiParams = savedParams_;
    }
    KernelParams(const KernelParams &) = delete;
    KernelParams &operator=(const KernelParams &) = delete;

    // The parameters of a kernel just started: language 0, stopped, region
    // flag 2, result limit 200.
    void reset()
    {
        config_ = tagPOICONFIG{};
        config_.lRunState = POI_RUN_STOP;
        config_.lRegionFlag = POI_REGION_HIDDEN;
        config_.lResultLimit = POI_MAX_RESULTS;
        params_ = tagPOIPARAMS{};
        params_.lReady = 1;
        params_.lBaseReady = 1;
    }

    // The language the kernel reports (parameter 4), set without the data
    // library's switch.
    void language(int32_t l) { config_.lLanguage = l; }
    int32_t runState() const { return config_.lRunState; }

private:
    tagPOICONFIG *savedConfig_;
    tagPOIPARAMS *savedParams_;
    tagPOICONFIG config_{};
    tagPOIPARAMS params_{};
};

}  // namespace poitest
