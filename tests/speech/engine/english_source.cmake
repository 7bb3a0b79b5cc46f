# The English sentence source, the phone symbols and the syllabifier.
navi_speech_english_test(test_sy_en_phones SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_phones.cpp DEPS navi_englex)
navi_speech_english_test(test_sy_en_source SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_source.cpp DEPS navi_englex)
