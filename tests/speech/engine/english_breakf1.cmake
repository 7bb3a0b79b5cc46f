# The trained phrase-break tree against the authored one: F1 on held-out
# commas of the system's license texts, through the engine's break
# prediction over the data set's English sections (tools/englex/breaktrain,
# library navi_englex_breaktrain). The suite prints both figures.
navi_speech_english_test(test_sy_en_breakf1 DATA
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_breakf1.cpp
  DEPS navi_englex_breaktrain navi_englex)
