# The English side of the espeak-ng route (tools/voicebuild/english.h,
# corpus_en.h): the unit-to-phoneme table and espeak-ng's reading of it, the
# phoneme input and the mapping of the events back onto units, the English
# corpus's units through the English front end over the data set's English
# pack, the English candidate pairs, and model 2 in the bootstrap voice (the
# aligner's cases are skipped where it is not built).
if(TARGET navi_voiceroute1 AND TARGET navi_ttsfront_english)
  set(NAVI_VOICEBUILD_ENGLISH_TEST_DEPS
    navi_voiceroute1 navi_ttsfront_english navi_englex navi_speech_voice navi_speech_api navi_speech_chinese
    navi_speech_text ${NAVI_SPEECH_ENGINE_LIBS} navi_fake_speechfront navi_fake_core)
  set(NAVI_VOICEBUILD_ENGLISH_TEST_ENTRIES syCnClass_Create syCnUtt_Syllables syCnUtt_Language syBack_Create
      syBack_Speak syBack_Release voiceHasModel probeVoice)
  navi_add_test(test_voicebuild_english
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/english_test.cpp
    DEPS ${NAVI_VOICEBUILD_ENGLISH_TEST_DEPS})
  # The real engine (its libraries named ahead of the weak stand-ins) and the
  # real Chinese class and back end.
  foreach(entry ${NAVI_VOICEBUILD_ENGLISH_TEST_ENTRIES})
    target_link_options(test_voicebuild_english PRIVATE "LINKER:-u,${entry}")
  endforeach()

  # Model 2 through the engine's English processor (navi_speech_english_proc,
  # its class named ahead of the stand-ins): the English capture and a short
  # build of both models.
  add_executable(test_voicebuild_model2 ${CMAKE_CURRENT_LIST_DIR}/english_model2_test.cpp)
  target_link_libraries(test_voicebuild_model2 PRIVATE navi_options navi_speech_english_proc navi_speech_english
                        ${NAVI_VOICEBUILD_ENGLISH_TEST_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(test_voicebuild_model2 PRIVATE ${PROJECT_SOURCE_DIR})
  foreach(entry ${NAVI_VOICEBUILD_ENGLISH_TEST_ENTRIES} createEnglishClass)
    target_link_options(test_voicebuild_model2 PRIVATE "LINKER:-u,${entry}")
  endforeach()
  gtest_discover_tests(test_voicebuild_model2 DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

  foreach(target test_voicebuild_english test_voicebuild_model2)
    target_compile_definitions(${target} PRIVATE
      NAVI_DATA_SET="${CMAKE_BINARY_DIR}/navi-data"
      NAVI_SPEECH_BUILD="${CMAKE_BINARY_DIR}/data/speech"
      NAVI_VOICEBUILD_PHONES_EN="${PROJECT_SOURCE_DIR}/data/speech/voice/phones-en.txt"
      NAVI_VOICEBUILD_CHECK_EN="${PROJECT_SOURCE_DIR}/data/speech/voice-check-en.txt")
    if(TARGET navi-irf)
      add_dependencies(${target} navi-irf)
    endif()
    if(TARGET voicebuild-align)
      target_compile_definitions(${target} PRIVATE VOICEBUILD_ALIGN_EXE="$<TARGET_FILE:voicebuild-align>")
      add_dependencies(${target} voicebuild-align)
    endif()
  endforeach()
endif()
