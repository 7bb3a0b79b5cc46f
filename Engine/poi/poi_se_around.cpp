/*
 * The POI kernel's searches by place (see poi_se_around.h). Being built.
 */
#include "Engine/poi/poi_se_around.h"
