# The espeak-ng route of the voice builder: the candidate pairs, the capture
# of the engine's units and answers over the data set's pack (the real back
# end's observer), and a tiny end-to-end build whose collections the engine
# speaks from (skipped where voicebuild-align is not built).
if(TARGET navi_voiceroute1)
  navi_add_test(test_voicebuild_route1
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/route1_test.cpp
    DEPS navi_voiceroute1 navi_speech_voice navi_speech_api navi_speech_chinese navi_speech_text
         ${NAVI_SPEECH_ENGINE_LIBS} navi_fake_speechfront navi_fake_core)
  # The real engine (its libraries named ahead of the weak stand-ins, which
  # fill only what is not built yet) and the real Chinese class and back end.
  foreach(entry syCnClass_Create syCnUtt_Syllables syCnUtt_Language syBack_Create syBack_Speak syBack_Release
                voiceHasModel probeVoice)
    target_link_options(test_voicebuild_route1 PRIVATE "LINKER:-u,${entry}")
  endforeach()
  target_compile_definitions(test_voicebuild_route1 PRIVATE
    NAVI_SPEECH_BUILD="${CMAKE_BINARY_DIR}/data/speech")
  if(TARGET navi-irf)
    add_dependencies(test_voicebuild_route1 navi-irf)
  endif()
  if(TARGET voicebuild-align)
    target_compile_definitions(test_voicebuild_route1 PRIVATE
      VOICEBUILD_ALIGN_EXE="$<TARGET_FILE:voicebuild-align>")
    add_dependencies(test_voicebuild_route1 voicebuild-align)
  endif()
endif()

# Copy synthesis through the engine's generator and the gain calibration
# (tools/voicebuild/copysynth.h), the generator's copy-synthesis entry against
# its batch path, and `voicebuild --route espeak` as a command: a suite of the
# voice's kind (tests/speech/engine/voice.cmake), when the speech suites are
# configured. Its link names ICU's i18n, whose targets are per folder.
if(TARGET navi_voicecopy AND COMMAND navi_speech_voice_test)
  find_package(ICU REQUIRED COMPONENTS uc i18n)
  navi_speech_voice_test(test_voicebuild_espeak
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/copysynth_test.cpp ${CMAKE_CURRENT_LIST_DIR}/route1_command_test.cpp
    DEPS navi_voicecopy)
  target_compile_definitions(test_voicebuild_espeak PRIVATE VOICEBUILD_EXE="$<TARGET_FILE:voicebuild>")
  add_dependencies(test_voicebuild_espeak voicebuild)
  if(TARGET navi-irf)
    add_dependencies(test_voicebuild_espeak navi-irf)
  endif()
  if(TARGET voicebuild-align)
    target_compile_definitions(test_voicebuild_espeak PRIVATE
      VOICEBUILD_ALIGN_EXE="$<TARGET_FILE:voicebuild-align>")
    add_dependencies(test_voicebuild_espeak voicebuild-align)
  endif()
endif()
