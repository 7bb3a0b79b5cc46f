# The acoustic back end and the project's voice. navi_speech_voice_test:
# the voice library ahead of the product's engine, so the real back end, not
# the recording stand-in, serves every suite here; the weak stand-ins after
# them fill only what is not built yet.
function(navi_speech_voice_test name)
  cmake_parse_arguments(ARG "DATA" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE navi_options ${ARG_DEPS} navi_speech_voice navi_speech_api navi_speech_chinese
                        navi_speech_text ${NAVI_SPEECH_ENGINE_LIBS} navi_test_speech_packs navi_irf ICU::i18n
                        ICU::uc navi_fake_speechfront navi_fake_core GTest::gtest GTest::gmock GTest::gtest_main)
  foreach(entry syCnClass_Create syCnUtt_Syllables syCnUtt_Language syBack_Create syBack_Speak syBack_Release
                voiceHasModel probeVoice)
    target_link_options(${name} PRIVATE "LINKER:-u,${entry}")
  endforeach()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(${name} PRIVATE NAVI_DATA_SET="${CMAKE_BINARY_DIR}/navi-data"
                             NAVI_SPEECH_BUILD="${CMAKE_BINARY_DIR}/data/speech"
                             NAVI_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  if(ARG_DATA AND TARGET navi-data)
    add_dependencies(${name} navi-data)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS speech_voice)
endfunction()

# The suites, one fragment per group of modules.
foreach(part units question back wave say)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/voice_${part}.cmake)
    include(${CMAKE_CURRENT_LIST_DIR}/voice_${part}.cmake)
  endif()
endforeach()
