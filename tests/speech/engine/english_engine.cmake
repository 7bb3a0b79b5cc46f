# English text through the whole engine interface over the data set's
# Catherine pack: intake, router, the English processor and its pipeline,
# the real back end (its sentence observer records every utterance). The
# processor's and the voice's libraries come first and their entry points
# are marked undefined, so that neither the stand-in English class nor the
# recording back end can serve the suite.
navi_speech_english_test(test_sy_en_engine DATA
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_engine.cpp
  DEPS navi_speech_english_proc navi_speech_voice)
foreach(entry createEnglishClass syBack_Create syBack_Speak syBack_Release syBack_SetObserver voiceHasModel
              probeVoice)
  target_link_options(test_sy_en_engine PRIVATE "LINKER:-u,${entry}")
endforeach()
