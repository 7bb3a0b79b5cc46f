/*
 * View control: animated zoom, move, rotation and tilt, view modes, automatic zoom, junction view and overviews (MAPCTRL_*).
 */
