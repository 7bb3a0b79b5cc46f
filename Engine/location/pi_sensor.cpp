/*
 * Sensor-aided positioning (pi_sensor.h): the sensor conversions, the dead
 * reckoning and the sensor matcher.
 */
#include "Engine/location/pi_sensor.h"

#include <cmath>

#include "Engine/location/cm_kernel.h"
#include "Engine/location/locdata.h"

tagPIDRGLOBALVAR g_stDrGlobalVar;

namespace {

// Metres per wheel pulse of positioning modes 3 to 7.
constexpr double kMetresPerPulse[] = {0.243, 0.3924, 0.0702, 0.0226, 0.0411};
constexpr int32_t kCoarsePulseMode = 7;  // counts one pulse as standing

// The 12-bit converter: rest value, volts per step, volts per degree/s.
constexpr int32_t kAdcMax = 4096;
constexpr int32_t kAdcRest = 2048;
constexpr double kAdcVolts = 0.001220703125;
constexpr double kAdcMilliVoltsPerDps = 25.0;

int32_t Trunc(double v) { return static_cast<int32_t>(v); }

}  // namespace

void piCalGyroAzi(int32_t type, int32_t count, int32_t interval, const int32_t *samples, int32_t *out)
{
    if (samples == nullptr || out == nullptr) return;
    const double z = g_stDrGlobalVar.dGyroZero;
    const double i = interval;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t s = samples[k];
        int32_t c = 0;
        switch (type) {
        case GLOCGYRO_TYPE_RATE:
            c = s + Trunc(i * z);
            break;
        case GLOCGYRO_TYPE_ADC12: {
            int32_t v = s + Trunc(z);
            v = v < 0 ? 0 : (v > kAdcMax ? kAdcMax : v);
            const double volts = v == kAdcRest ? 0.0 : (v - kAdcRest) * kAdcVolts;
            // degrees per second x seconds of the interval, in 1e-4 degree
            c = Trunc(i * (volts * 1000.0 / kAdcMilliVoltsPerDps) * 0.001 * 10000.0);
            break;
        }
        case GLOCGYRO_TYPE_RATE_NEG:
            c = Trunc(i * z) - s;
            break;
        case GLOCGYRO_TYPE_MDPS:
            c = static_cast<int32_t>((static_cast<int64_t>(interval) * 100 * s) / 10000);
            break;
        case GLOCGYRO_TYPE_DIGITAL:
            c = Trunc(s * 8.75 / 10.0 * 10.0) * 100;
            break;
        default:
            c = 0;
            break;
        }
        out[k] = c;
    }
}

double piCalcPulseDist(const tagGLOCPULSEREC *pulse)
{
    if (pulse == nullptr) return 0.0;
    const int32_t mode = g_stEnvInfo.lMode;
    const int32_t value = pulse->lB;
    if (pulse->lA == GLOCPULSE_TYPE_DISTANCE) return mode == PI_MODE_DISTANCE_SENSOR ? value / 10.0 : 0.0;
    if (pulse->lA != GLOCPULSE_TYPE_COUNT || mode < PI_MODE_FIRST || mode > kCoarsePulseMode) return 0.0;
    if (mode == kCoarsePulseMode && value < 2) return 0.0;
    return value * kMetresPerPulse[mode - PI_MODE_FIRST];
}
