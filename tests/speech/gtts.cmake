# Business-layer speech: the set-up's calls and their order against spies of
# the middle layer's reads and of the platform's speech hooks, the end, the
# text road, and the plain text of outside texts.
navi_add_test(test_speech_gtts
  SOURCES test_gtts.cpp
  DEPS navi_gtts navi_frame navi_platform navi_fakes)
target_link_options(test_speech_gtts PRIVATE
  -Wl,--wrap=VMMID_GetResPath -Wl,--wrap=VMMID_GetTTSPath -Wl,--wrap=VMMID_GetParam
  -Wl,--wrap=GPI_TTSInitialize -Wl,--wrap=GPI_TTSSwitchRole -Wl,--wrap=GPI_TTSSetParam
  -Wl,--wrap=GPI_TTSDeInitialize -Wl,--wrap=GPI_TTSPlay)
