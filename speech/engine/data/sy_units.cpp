// The units of the voice: class and value tables, class queries, the English
// phone tables and the unit sets.
#include "speech/engine/data/sy_units.h"

extern "C" {

const uint8_t syData_UnitClass[SY_UNIT_COUNT] = {};
const uint8_t syData_UnitValue[SY_UNIT_COUNT] = {};

int32_t syUnit_IsVowel(uint32_t unit)
{
    return unit < SY_UNIT_COUNT && (syData_UnitClass[unit] & SY_UNIT_VOWEL) != 0 ? 1 : 0;
}

int32_t syUnit_IsConsonant(uint32_t unit)
{
    return unit >= 1u && unit < SY_UNIT_COUNT && (syData_UnitClass[unit] & SY_UNIT_VOWEL) == 0 ? 1 : 0;
}

int32_t syUnit_IsNotSonorant(uint32_t unit)
{
    return unit < SY_UNIT_COUNT && (syData_UnitClass[unit] & SY_UNIT_SONORANT) != 0 ? 0 : 1;
}

uint32_t syUnit_Class4(uint32_t unit)
{
    (void)unit;
    return 0;
}

uint32_t syUnit_Value(uint32_t unit)
{
    return unit < SY_UNIT_COUNT ? syData_UnitValue[unit] : 0u;
}

uint32_t syUnit_FromEnPhone(uint32_t phone)
{
    (void)phone;
    return 0;
}

uint32_t syUnit_MapEnPhone(uint32_t phone)
{
    (void)phone;
    return 0;
}

int32_t syUnitSet_Contains(uint32_t set, uint32_t unit)
{
    (void)set;
    (void)unit;
    return 0;
}

const uint8_t *syUnitSet_Codes(uint32_t set, uint32_t *count)
{
    (void)set;
    *count = 0;
    return nullptr;
}

}  // extern "C"
