# The English processor (class, instance, text buffer, accessor table) over
# packs the suite writes, through the real back end: its sentence observer
# records every hand-off (the suite's voices carry no spectrum, so nothing is
# synthesised). The processor's library and the voice library come first,
# and their entry points are marked undefined, so that neither the stand-in
# English class nor the recording back end can serve the suite.
navi_speech_english_test(test_sy_en_class
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_en_class.cpp
  DEPS navi_speech_english_proc navi_speech_voice)
foreach(entry createEnglishClass syBack_Create syBack_Speak syBack_Release syBack_SetObserver voiceHasModel
              probeVoice)
  target_link_options(test_sy_en_class PRIVATE "LINKER:-u,${entry}")
endforeach()
