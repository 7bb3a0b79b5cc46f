# The authored voice (tools/voicebuild/formants.*) and the voicebuild command:
# the source's coverage and faults, the command's files and failures, and the
# collections opened and walked by the engine's back end.
navi_add_test(test_voicebuild_formants
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/formants_source.cpp
  DEPS navi_voiceformants)
target_compile_definitions(test_voicebuild_formants PRIVATE
  NAVI_FORMANTS_SOURCE="${PROJECT_SOURCE_DIR}/data/speech/voice/formants-zh.txt"
  VOICEBUILD_EXE="$<TARGET_FILE:voicebuild>")
add_dependencies(test_voicebuild_formants voicebuild)

# The collections through the engine's back end and generator: a suite of
# the voice's kind (tests/speech/engine/voice.cmake), when the speech suites
# are configured. Its link names ICU's i18n, whose targets are per folder.
if(COMMAND navi_speech_voice_test)
  find_package(ICU REQUIRED COMPONENTS uc i18n)
  navi_speech_voice_test(test_voicebuild_formants_voice
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/formants_voice.cpp
    DEPS navi_voiceformants)
  target_compile_definitions(test_voicebuild_formants_voice PRIVATE
    NAVI_FORMANTS_SOURCE="${PROJECT_SOURCE_DIR}/data/speech/voice/formants-zh.txt")
endif()
