# Forwarding facades generated from one table per facade (tools/facadegen).
#
# NAVI_FAKE_MODULES: the neighbouring modules that run as recording fakes
# (tests/fakes/fake_<module>.cpp by hand, and generated fakes of the targets
# the tables give them).
# NAVI_FACADE_TABLES: the tables; each NAME.tbl gives NAME.h, NAME_targets.h,
# NAME.cpp (part of navi_frame) and NAME_cases.inc (the forwarding test).
# guidekernel: stand-ins for what the guidance kernel calls (sound
# configuration, prompt dispatcher, route display, junction view, route lists).
# speechengine: the speech engine's API as a tone-speaking stand-in, for the
# driver's and players' own suites (products link the engine first).
# speechfront: stand-ins of the speech engine's later modules (text decoders,
# mapper, preprocessor, Chinese and English classes, voice probe).
set(NAVI_FAKE_MODULES map location route guide guidekernel speech speechengine speechfront poi traffic userdata graphics
                      scene data frame_pending)
set(NAVI_FACADE_TABLES
  Engine/frame/kernel/mek_forward.tbl
  Engine/frame/kernel/layer_forward.tbl
  Engine/frame/kernel/mis_forward.tbl
  Engine/frame/kernel/dbl_forward.tbl
  Engine/frame/api/vmbl_forward.tbl
  Engine/frame/api/vmbl_calls.tbl
  Engine/frame/middle/vmmid_forward.tbl
  Engine/frame/middle/vmmid_calls.tbl)

find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(NAVI_FACADE_DIR ${PROJECT_BINARY_DIR}/generated/facades)
set(NAVI_FACADE_SOURCES "")
set(NAVI_FACADE_OUTPUTS "")
set(NAVI_FACADE_INPUTS "")
foreach(table IN LISTS NAVI_FACADE_TABLES)
  get_filename_component(stem ${table} NAME_WE)
  list(APPEND NAVI_FACADE_SOURCES ${NAVI_FACADE_DIR}/${stem}.cpp)
  list(APPEND NAVI_FACADE_OUTPUTS ${NAVI_FACADE_DIR}/${stem}.h ${NAVI_FACADE_DIR}/${stem}_targets.h
              ${NAVI_FACADE_DIR}/${stem}.cpp ${NAVI_FACADE_DIR}/${stem}_cases.inc)
  list(APPEND NAVI_FACADE_INPUTS ${PROJECT_SOURCE_DIR}/${table})
endforeach()
foreach(module IN LISTS NAVI_FAKE_MODULES)
  list(APPEND NAVI_FACADE_OUTPUTS ${NAVI_FACADE_DIR}/fakes_${module}.cpp)
endforeach()
string(JOIN "," NAVI_FAKE_OWNERS ${NAVI_FAKE_MODULES})

add_custom_command(
  OUTPUT ${NAVI_FACADE_OUTPUTS}
  COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/tools/facadegen/facadegen.py
          --out ${NAVI_FACADE_DIR} --owners ${NAVI_FAKE_OWNERS} ${NAVI_FACADE_INPUTS}
  DEPENDS ${NAVI_FACADE_INPUTS} ${PROJECT_SOURCE_DIR}/tools/facadegen/facadegen.py
  COMMENT "Generating the forwarding facades"
  VERBATIM)
add_custom_target(navi_facades DEPENDS ${NAVI_FACADE_OUTPUTS})
