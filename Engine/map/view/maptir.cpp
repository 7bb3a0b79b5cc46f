// maptir: see maptir.h.
