# English text through the whole engine interface over the data set's
# Catherine pack: intake, router, the English processor and its pipeline,
# the real back end (its sentence observer records every utterance).
navi_speech_english_test(test_sy_en_engine DATA PROCESSOR
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_engine.cpp)
