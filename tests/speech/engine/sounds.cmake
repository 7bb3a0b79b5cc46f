# The speech engine's prompt-sound decoders: the IMA ADPCM core, both decoder
# classes over builder-made sections, the G.723.1 path with a stand-in frame
# decoder. libavcodec's headerless IMA decoder is the ADPCM core's peer; when
# it is not found only that test is skipped.
pkg_check_modules(NAVI_SOUNDS_PEER_AVCODEC QUIET IMPORTED_TARGET libavcodec libavutil)
navi_add_test(test_sy_sound
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_sound.cpp
  DEPS navi_speech_engine navi_irf)
if(TARGET PkgConfig::NAVI_SOUNDS_PEER_AVCODEC)
  target_link_libraries(test_sy_sound PRIVATE PkgConfig::NAVI_SOUNDS_PEER_AVCODEC)
  target_compile_definitions(test_sy_sound PRIVATE NAVI_TEST_AVCODEC=1)
endif()
