/*
 * The road data around the car: the area lines the kernel loads (cm_road.cpp)
 * and the geometry's road walks read (cm_geo.cpp). It sits in a library of
 * its own so that the geometry does not depend on the kernel.
 */
#include "Engine/location/cm_geo.h"

tagGAREALINERESULT g_stRoadData;
