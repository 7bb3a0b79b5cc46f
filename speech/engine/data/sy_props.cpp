/* The property-name objects (sy_props.h). sy_props.inc is written at build
 * time by sy_props_gen from props.txt: one SY_PROP(Name, "GBK bytes") a line. */
#include "speech/engine/data/sy_props.h"

#define SY_PROP(name, bytes) extern "C" const char syProp_##name[] = bytes;
#include "sy_props.inc"
#undef SY_PROP
