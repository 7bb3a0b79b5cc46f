# Driver end to end over the engine interface: TTS_fun on the real interface
# and chain (NAVI_SPEECH_CORE_LIBS) with the stand-ins of the
# engine's later modules. The driver's own engine stand-in
# (navi_fake_speechengine) is not on this line: the engine the driver calls
# here is the real one.
navi_add_test(test_sytts_driver
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sytts_driver.cpp
  DEPS navi_tts_driver ${NAVI_SPEECH_CORE_LIBS} navi_test_speech_packs navi_fake_speechfront navi_fake_core)
target_compile_definitions(test_sytts_driver PRIVATE
                           NAVI_SOUNDCFG="${PROJECT_SOURCE_DIR}/data/sound/soundcfg.txt")

# The same suite over the product's engine (NAVI_SPEECH_ENGINE_LIBS: the real
# text intake before the stand-ins of the modules not built yet): every
# prompt's tones and the heap the driver gives. Its English prompts count
# the stand-in English class's tones (one a character), so the English
# processor is left off this line; English through the real processor is
# the English engine suite's (english_engine.cmake).
set(NAVI_DRIVER_INTAKE_LIBS ${NAVI_SPEECH_ENGINE_LIBS})
list(REMOVE_ITEM NAVI_DRIVER_INTAKE_LIBS navi_speech_english_proc)
navi_add_test(test_sytts_driver_intake
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sytts_driver.cpp
  DEPS navi_tts_driver ${NAVI_DRIVER_INTAKE_LIBS} navi_test_speech_packs navi_fake_speechfront navi_fake_core)
target_compile_definitions(test_sytts_driver_intake PRIVATE NAVI_DRIVER_TEXT_INTAKE
                           NAVI_DATA_SET="${CMAKE_BINARY_DIR}/navi-data"
                           NAVI_SOUNDCFG="${PROJECT_SOURCE_DIR}/data/sound/soundcfg.txt")
add_dependencies(test_sytts_driver_intake navi-data)
