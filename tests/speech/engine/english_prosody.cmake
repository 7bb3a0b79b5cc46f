# Prosodic-word grouping (rule tests, candidates, the best-path search, stress
# and onsets of joined words) and the context measures over the utterance
# record, on hand-built records.
navi_speech_english_test(test_sy_en_prosody SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_prosody.cpp)
# Grouping inside the pipeline over the build's data set.
navi_speech_english_test(test_sy_en_prosody_data DATA
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_prosody_data.cpp
  DEPS navi_ttsfront_english)
