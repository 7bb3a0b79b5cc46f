# The voice's listener-free checks (label speech_voice): the measures on
# synthetic signals, and the voicecheck command on the build's data set. The
# command runs every check (NAVI_VOICECHECK_PASSING); `voicecheck` alone
# prints every figure.
if(TARGET navi_voicemeasures)
  add_executable(test_tools_voicecheck_measures ${CMAKE_CURRENT_LIST_DIR}/test_voicecheck_measures.cpp)
  target_link_libraries(test_tools_voicecheck_measures PRIVATE navi_options navi_voicemeasures
                        GTest::gtest GTest::gtest_main)
  target_include_directories(test_tools_voicecheck_measures PRIVATE ${PROJECT_SOURCE_DIR})
  gtest_discover_tests(test_tools_voicecheck_measures DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 LABELS speech_voice)
endif()
# navi-say's records and their passes in the samples, on the data set; the
# command's refusals.
if(TARGET voicecheck AND TARGET navi-data)
  add_executable(test_tools_voicecheck_records ${CMAKE_CURRENT_LIST_DIR}/test_voicecheck_records.cpp)
  target_link_libraries(test_tools_voicecheck_records PRIVATE navi_voicecheck)
  navi_link_say(test_tools_voicecheck_records)
  target_link_libraries(test_tools_voicecheck_records PRIVATE GTest::gtest GTest::gtest_main)
  target_include_directories(test_tools_voicecheck_records PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_definitions(test_tools_voicecheck_records PRIVATE NAVI_DATA="${CMAKE_BINARY_DIR}/navi-data"
    NAVI_MANIFEST="${CMAKE_BINARY_DIR}/data/speech/XiaoYan.manifest" VOICECHECK_EXE="$<TARGET_FILE:voicecheck>")
  add_dependencies(test_tools_voicecheck_records navi-data voicecheck)
  if(TARGET voicebuild-align)
    target_compile_definitions(test_tools_voicecheck_records PRIVATE
      VOICEBUILD_ALIGN="$<TARGET_FILE:voicebuild-align>"
      VOICECHECK_PHONES="${PROJECT_SOURCE_DIR}/data/speech/voice/phones-en.txt")
    add_dependencies(test_tools_voicecheck_records voicebuild-align)
  endif()
  gtest_discover_tests(test_tools_voicecheck_records DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300 LABELS speech_voice)
endif()
if(TARGET voicecheck AND TARGET voicebuild-align)
  set(NAVI_VOICECHECK_PASSING
    "pitch-aim,pitch-range,pitch-high,pitch-low,tone-rise,tone-fall,durations,duration-totals,spectrum,rhythm,rhythm-espeak,level-clip,level-balance,level-lead,level-consonant,level-fade")
  add_test(NAME test_tools_voicecheck_command COMMAND voicecheck --checks ${NAVI_VOICECHECK_PASSING})
  set_tests_properties(test_tools_voicecheck_command PROPERTIES LABELS speech_voice TIMEOUT 600)
  # The English prompts, spoken by Catherine (role 20, the English processor)
  # and by XiaoYan (role 3, the Latin words read inside Chinese), tied to the
  # English processor's reading. Not required here: rhythm and
  # rhythm-espeak (unstressed syllables without a peak of their own; one of
  # espeak-ng's renderings misses too); the tones do not apply to English.
  set(NAVI_VOICECHECK_PASSING_EN
    "pitch-aim,pitch-range,pitch-high,pitch-low,durations,duration-totals,spectrum,level-clip,level-balance,level-lead,level-consonant,level-fade")
  foreach(role 20 3)
    add_test(NAME test_tools_voicecheck_command_en_role${role}
             COMMAND voicecheck --language en --role ${role} --checks ${NAVI_VOICECHECK_PASSING_EN})
    set_tests_properties(test_tools_voicecheck_command_en_role${role} PROPERTIES LABELS speech_voice TIMEOUT 600)
  endforeach()
  # Chinese prompts with the sample city's Latin road names: the checks that
  # need no reading (their English units do not tie to the Chinese one).
  add_test(NAME test_tools_voicecheck_command_zh_latin
           COMMAND voicecheck --texts ${PROJECT_SOURCE_DIR}/data/speech/voice-check-zh-latin.txt
                   --checks pitch-aim,pitch-range,pitch-high,pitch-low,durations,duration-totals,rhythm,level-clip,level-balance,level-lead,level-consonant,level-fade)
  set_tests_properties(test_tools_voicecheck_command_zh_latin PROPERTIES LABELS speech_voice TIMEOUT 600)
endif()
