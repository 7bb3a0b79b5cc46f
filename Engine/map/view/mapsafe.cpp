// mapsafe: see mapsafe.h.
