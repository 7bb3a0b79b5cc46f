/*
 * The car on the view: placement, picture and angle, lanes of the car road, area announcements (MAPPUB_*).
 */
