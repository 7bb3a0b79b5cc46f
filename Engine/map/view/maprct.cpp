// maprct: see maprct.h.
