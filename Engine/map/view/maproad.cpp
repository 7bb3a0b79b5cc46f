/*
 * Road drawer: rivers, roads of every class with borders, dashes and flags, boundary lines and one-way arrows (MAPROAD_*).
 */
