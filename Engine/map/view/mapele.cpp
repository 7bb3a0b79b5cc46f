/*
 * Map elements: car, GPS arrows, compass, cursor, lines to the centre and destination, sky, view point, user elements (MAPELE_*).
 */
