// maptfb: see maptfb.h.
