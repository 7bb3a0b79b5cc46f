/*
 * Building drawer: raised block buildings, colour buildings and models (MAPBLDG_*).
 */
