/*
 * Points, marks and labels: POI marks, road names and labels of the frame (MAPPOINT_*).
 */
