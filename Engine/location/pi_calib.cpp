/*
 * Sensor calibration against GPS (pi_calib.h).
 */
#include "Engine/location/pi_calib.h"

#include "Engine/location/pi_sensor.h"

tagPICALIBRATESNS g_stCalibrateSns;

void piCalibInit(void)
{
    g_stCalibrateSns = tagPICALIBRATESNS{};
    for (int32_t k = 0; k < PI_CALIB_KEPT; ++k) {
        g_stCalibrateSns.stPulse.adRatio[k] = 1.0;
        g_stCalibrateSns.stScale.adFactor[k] = 1.0;
    }
    g_stCalibrateSns.stPulse.dRatio = 1.0;
}

void piCalibrateSnsByGps(const tagSGSIGN *, int32_t) {}

double piCalibPulseRatio(void) { return g_stCalibrateSns.stPulse.dRatio; }

int32_t piCalibZeroOffset(void)
{
    int32_t sum = 0;
    for (int32_t k = 0; k < PI_CALIB_KEPT; ++k) sum += g_stCalibrateSns.stZero.alOffset[k];
    return sum / PI_CALIB_KEPT;
}

double piCalibScaleFactor(void)
{
    double sum = 0.0;
    for (int32_t k = 0; k < PI_CALIB_KEPT; ++k) sum += g_stCalibrateSns.stScale.adFactor[k];
    return sum / PI_CALIB_KEPT;
}
