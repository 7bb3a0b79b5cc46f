# The speech engine's runtime, in three static libraries with C-compatible
# headers (no system allocation, files, threads or exceptions):
#   navi_speech_data     identifiers, property names, tables, section layouts
#                        (shared with the pack writer tools/irf and the voice
#                        trainer)
#   navi_speech_frame    arena, parameter broadcast, packs and block cache,
#                        readers, ring buffer, helpers, fixed point, scaling,
#                        decision trees
#   navi_speech_backend  output channel, resampler, prompt-sound decoders
# and navi_speech_engine, an interface target over all three (the API joins
# it later).
#
# Link rules:
# - No library here defines syTTS_*: the driver, player, service and city
#   suites link the weak tone stand-in (navi_fake_speechengine) unchanged.
#   Product programs do not link the engine yet.
# - A program that links the real API lists navi_speech_engine BEFORE
#   navi_fakes / navi_fake_speechengine: static archives are searched in
#   order, and once the weak stand-in has defined syTTS_* the linker never
#   extracts the real member. The driver's own tests keep the stand-in and not
#   the engine; a test proves which one ran (the stand-in's call log stays
#   empty when the real engine ran).
# - A test that needs the driver's read callback (ReadResCB) links
#   navi_speech_engine navi_tts_driver navi_fake_speechengine navi_fake_core,
#   in that order (the driver references syTTS_*, which only the stand-in
#   defines today).
# - navi_speech_data is linked once per program: the property names are told
#   apart by address, so there must be exactly one copy of each object (and
#   never -fmerge-all-constants).
# - Peers (libavcodec, speexdsp) link only into tests/ and bench/ targets;
#   navi_speech_* and navi_irf never link them.
# - navi_irf links navi_speech_data only, never the frame or the backend, so
#   writers and readers stay independent and check each other.

set(NAVI_SPEECH_ENGINE_DIR ${CMAKE_CURRENT_LIST_DIR})

# Host program that converts the property names (props.txt, UTF-8) to the GBK
# bytes of sy_props.inc at build time.
add_executable(sy_props_gen ${NAVI_SPEECH_ENGINE_DIR}/data/sy_props_gen.cpp)
target_link_libraries(sy_props_gen PRIVATE navi_options ICU::uc)
set(NAVI_SY_PROPS_INC_DIR ${CMAKE_CURRENT_BINARY_DIR}/engine/data)
add_custom_command(
  OUTPUT ${NAVI_SY_PROPS_INC_DIR}/sy_props.inc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${NAVI_SY_PROPS_INC_DIR}
  COMMAND sy_props_gen ${NAVI_SPEECH_ENGINE_DIR}/data/props.txt ${NAVI_SY_PROPS_INC_DIR}/sy_props.inc
  DEPENDS sy_props_gen ${NAVI_SPEECH_ENGINE_DIR}/data/props.txt
  COMMENT "Writing the speech engine's property names (GBK)")

navi_add_library(navi_speech_data
  SOURCES
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_ids.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_id_names.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_props.cpp
    ${NAVI_SY_PROPS_INC_DIR}/sy_props.inc
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_tables_cos.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_tables_audio.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_tables_ima.cpp)
target_include_directories(navi_speech_data PRIVATE ${NAVI_SY_PROPS_INC_DIR})

navi_add_library(navi_speech_frame
  SOURCES
    ${NAVI_SPEECH_ENGINE_DIR}/frame/sy_heap.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/frame/sy_param.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/frame/sy_res.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/frame/sy_ring.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/frame/sy_mem.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/frame/sy_fix.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/frame/sy_scale.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/frame/sy_tree.cpp
  DEPS navi_speech_data)

navi_add_library(navi_speech_backend
  SOURCES
    ${NAVI_SPEECH_ENGINE_DIR}/backend/sy_out.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/backend/sy_resample.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/backend/sy_sound.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/backend/sy_ima.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/backend/sy_g7231_seam.cpp
  DEPS navi_speech_frame)

add_library(navi_speech_engine INTERFACE)
target_link_libraries(navi_speech_engine INTERFACE navi_speech_backend navi_speech_frame navi_speech_data)
