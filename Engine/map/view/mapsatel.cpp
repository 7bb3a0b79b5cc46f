// mapsatel: see mapsatel.h.
