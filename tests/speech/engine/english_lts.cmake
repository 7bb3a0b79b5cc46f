# English letter-to-sound and stress: engine module and training tools.
navi_speech_english_test(test_sy_en_lts SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_lts.cpp DEPS navi_englex)
