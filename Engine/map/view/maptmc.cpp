// maptmc: see maptmc.h.
