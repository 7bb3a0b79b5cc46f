# The speech engine's runtime: data (identifiers, property names), arena and
# the other frame modules. Test fixtures in pack_fixture.h.
navi_add_test(test_sy_data
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/test_sy_ids.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_sy_props.cpp
    ${CMAKE_CURRENT_LIST_DIR}/test_sy_layouts.cpp
  DEPS navi_speech_engine navi_irf OpenSSL::Crypto ICU::uc)

navi_add_test(test_sy_heap
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_heap.cpp
  DEPS navi_speech_engine)

# Packs, block cache, lookup, readers, sub-packs. The driver's read callback
# is a collaborator (the short read at a pack's end): the engine first, then
# the driver, then the weak tone stand-in its syTTS_* calls resolve to.
navi_add_test(test_sy_res
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_res.cpp
  DEPS navi_speech_engine navi_irf navi_tts_driver navi_fake_speechengine navi_fake_core)

# The property store and its broadcast.
navi_add_test(test_sy_param
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_param.cpp
  DEPS navi_speech_engine)

# Ring buffer, memory and string helpers.
navi_add_test(test_sy_ring_mem
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_ring_mem.cpp
  DEPS navi_speech_engine)

# The operators of compiled rule conditions.
navi_add_test(test_sy_cond
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_cond.cpp
  DEPS navi_speech_engine)

# Fixed point, the cosine table and the scaling routines.
navi_add_test(test_sy_fix_scale
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_sy_fix_scale.cpp
  DEPS navi_speech_engine)
