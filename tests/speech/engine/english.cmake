# The English front end of the speech engine (library navi_speech_english):
# utterance record, lexicon, letter-to-sound and stress, tagging, sentence
# source and pipeline.
#
# navi_speech_english_test(<name> [DATA] [PROCESSOR] SOURCES ... [DEPS ...]):
# one GoogleTest executable; DATA when it reads the build's data set (built
# first then). DEPS come first on the link line (navi_englex, the writers of
# the English sections, for suites that make their own fixtures). PROCESSOR
# puts the English processor's and the voice's libraries ahead of them and
# marks their entry points undefined, so that neither the stand-in English
# class nor the recording back end can serve the suite.
function(navi_speech_english_test name)
  cmake_parse_arguments(ARG "DATA;PROCESSOR" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(ARG_PROCESSOR)
    list(PREPEND ARG_DEPS navi_speech_english_proc navi_speech_voice)
    foreach(entry createEnglishClass syBack_Create syBack_Speak syBack_Release syBack_SetObserver voiceHasModel
                  probeVoice)
      target_link_options(${name} PRIVATE "LINKER:-u,${entry}")
    endforeach()
  endif()
  target_link_libraries(${name} PRIVATE navi_options ${ARG_DEPS} navi_speech_english ${NAVI_SPEECH_ENGINE_LIBS}
                        navi_test_speech_packs navi_irf ICU::i18n ICU::uc navi_fake_speechfront navi_fake_core
                        GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE NAVI_DATA_SET="${CMAKE_BINARY_DIR}/navi-data"
                             NAVI_SPEECH_BUILD="${CMAKE_BINARY_DIR}/data/speech"
                             NAVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_DATA AND TARGET navi-data)
    add_dependencies(${name} navi-data)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS speech_english)
endfunction()

# The suites, one fragment per module (english_<module>.cmake).
file(GLOB NAVI_SPEECH_ENGLISH_FRAGMENTS ${CMAKE_CURRENT_LIST_DIR}/english_*.cmake)
list(SORT NAVI_SPEECH_ENGLISH_FRAGMENTS)
foreach(fragment ${NAVI_SPEECH_ENGLISH_FRAGMENTS})
  include(${fragment})
endforeach()
