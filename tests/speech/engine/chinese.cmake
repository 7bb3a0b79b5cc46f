# The Chinese front end of the speech engine (library navi_speech_chinese):
# lexicon and segmentation, user-mode dictionary, rhythm and tone rules, the
# processor. Its tests name it first, then the text intake and the engine's
# libraries, so its strong definitions come before the weak stand-ins at the
# end of the line (the recording back end and Latin reader among them).
#
# navi_speech_chinese_test(<name> [DATA] SOURCES ... [DEPS ...]): one
# GoogleTest executable, with the compile definitions of the text suites;
# DATA when it reads the build's data set (built first then).
function(navi_speech_chinese_test name)
  cmake_parse_arguments(ARG "DATA" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # The interface before the Chinese library: a suite that only goes through
  # syTTS_* meets the class's creator there. The creator and the sentence
  # view are also marked undefined from the start, so the stand-in class can
  # never serve a Chinese suite.
  target_link_libraries(${name} PRIVATE navi_options ${ARG_DEPS} navi_speech_api navi_speech_chinese
                        navi_speech_text ${NAVI_SPEECH_ENGINE_LIBS} navi_test_speech_packs navi_irf ICU::i18n
                        ICU::uc navi_fake_speechfront navi_fake_core GTest::gtest GTest::gmock GTest::gtest_main)
  foreach(entry syCnClass_Create syCnUtt_Syllables syCnUtt_Language)
    target_link_options(${name} PRIVATE "LINKER:-u,${entry}")
  endforeach()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE NAVI_DATA_SET="${CMAKE_BINARY_DIR}/navi-data"
                             NAVI_SPEECH_BUILD="${CMAKE_BINARY_DIR}/data/speech"
                             NAVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_DATA AND TARGET navi-data)
    add_dependencies(${name} navi-data)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS speech_chinese)
endfunction()

# The suites, one fragment per group of modules.
foreach(part lex udict rules pos poly merge break proc data goldens polycheck breakcheck prosody latin)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/chinese_${part}.cmake)
    include(${CMAKE_CURRENT_LIST_DIR}/chinese_${part}.cmake)
  endif()
endforeach()
