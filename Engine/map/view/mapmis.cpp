// mapmis: see mapmis.h.
