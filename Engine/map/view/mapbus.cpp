// mapbus: see mapbus.h.
