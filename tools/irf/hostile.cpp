// Hostile pack variants: not written yet.
