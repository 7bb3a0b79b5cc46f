// Writer of typed location records: the bytes a host hands to
// VMBL_SetLocData and the bytes the kernel keeps after the middle layer
// converted them, made from the structs of Engine/location/locdata.h (the
// one place that says what the words mean). Tests, fuzz seeds and the
// loc-gen command build their records here instead of filling words by hand.
//
// Every builder returns exactly GLOCDATA_LEN_<kind> bytes (unused words and
// padding zero); locKernelArea places a record at the head of the kernel's
// 136-byte record area. Kinds 10, 13 and 14 have a host and a kernel
// builder; kind 1's kernel form is the host's with the map position written.
// Times are the engine clock's milliseconds (locclock.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Engine/location/locdata.h"

namespace navi::tools {

using LocBytes = std::vector<uint8_t>;
using LocKernelArea = std::array<uint8_t, GLOCDATA_KERNEL_RECORD>;

// The record at the head of a zeroed kernel area (bytes beyond the area are
// dropped; no record is longer).
LocKernelArea locKernelArea(const LocBytes &record);

// Kind 1, host form: lon and lat in 1e-6 degree (east and north positive),
// the hemisphere letters from their signs. magnitudes: the position is
// written without its signs, as hosts that mark the hemisphere by the
// letters alone send it.
LocBytes locFix(int32_t lon, int32_t lat, uint32_t timeMs, bool magnitudes = false);
// Kind 1 as the kernel gets it: the host's record with the map position.
LocBytes locFixKernel(int32_t lon, int32_t lat, int32_t x, int32_t y, uint32_t timeMs);

// Kind 2: one receiver sentence, cut to GLOCDATA_NMEA_TEXT - 1 characters
// and zero-terminated.
LocBytes locNmea(const std::string &text, uint32_t timeMs);

// Kinds 3, 4, 5, 6, 9 and 12.
LocBytes locCourse(float degrees, uint32_t timeMs);
LocBytes locSpeed(float kmh, uint32_t timeMs);
LocBytes locSatellites(int32_t used, uint32_t timeMs);
LocBytes locAltitude(float metres, uint32_t timeMs);
LocBytes locStatus(char letter, uint32_t timeMs);  // 'A' valid, 'V' void
LocBytes locMode(char letter, uint32_t timeMs);

// Kind 7: the year in full or in two digits.
LocBytes locDateTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                     uint32_t timeMs);

// Kind 8: hdop100 the horizontal dilution of precision times 100; the two
// further values belong to the sensor-aided positioning.
LocBytes locPrecision(float hdop100, float second, float third, uint32_t timeMs);

// Kind 10: the host's form (orientation code 0..4 as a word) and the
// kernel's (the code in one byte).
LocBytes locCompass(int32_t orientation, float heading, uint32_t timeMs);
LocBytes locCompassKernel(uint8_t orientation, float heading, uint32_t timeMs);

// Kind 11: twelve readings and a value.
LocBytes locSensor(const std::array<float, 12> &readings, int32_t value, uint32_t timeMs);

// Kind 13: a (GLOCGYRO_MakeA), b (the sample interval in ms) and the four
// readings; the kernel form adds the gyro-used word (GLOCGYRO_VALID).
LocBytes locGyro(int32_t a, int32_t b, const std::array<float, 4> &readings, uint32_t timeMs);
LocBytes locGyroKernel(int32_t gyroUsed, int32_t a, int32_t b, const std::array<float, 4> &readings,
                       uint32_t timeMs);

// Kind 14: a the pulse type (GLOCPULSE_TYPE_*), b its value.
LocBytes locPulse(int32_t a, int32_t b, uint32_t timeMs);
LocBytes locPulseKernel(int32_t a, int32_t b, uint32_t timeMs);

// Kinds 15, 16 and 18 (and any kind a test wants refused): the kind word alone.
LocBytes locKindOnly(int32_t kind);

}  // namespace navi::tools
