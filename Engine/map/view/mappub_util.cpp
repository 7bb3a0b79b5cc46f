/*
 * Drawing utilities of the map view: text fit, geometry, pixel copies and hit tests (MAPPUB_*).
 */
