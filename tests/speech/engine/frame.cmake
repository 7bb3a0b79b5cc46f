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
