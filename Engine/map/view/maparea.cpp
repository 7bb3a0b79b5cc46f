/*
 * Area drawer: the background of the scale level, area tiles and block footprints (MAPAREA_*).
 */
