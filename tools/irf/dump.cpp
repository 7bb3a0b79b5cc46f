// Pack dumps: not written yet.
