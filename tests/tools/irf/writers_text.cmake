# Section writers of navi_irf for tables, trees, sounds and voices: tests join here as the writers land.
