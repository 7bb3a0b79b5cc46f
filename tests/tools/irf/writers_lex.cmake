# Lexicon and rule writers of navi_irf: tests join here as the writers land.
