# The English pronunciation lexicon reader, over sections its writer makes.
navi_speech_english_test(test_sy_en_lex SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_lex.cpp DEPS navi_englex)
