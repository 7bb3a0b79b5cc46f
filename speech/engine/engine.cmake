# The speech engine's runtime, in static libraries with C-compatible
# headers (no system allocation, files, threads or exceptions):
#   navi_speech_data     identifiers, property names, tables, section layouts
#                        (shared with the pack writer tools/irf and the voice
#                        trainer)
#   navi_speech_frame    arena, parameter broadcast, packs and block cache,
#                        readers, ring buffer, helpers, fixed point, scaling,
#                        decision trees
#   navi_speech_backend  output channel, resampler, prompt-sound decoders
#   navi_speech_chain    chunk router, output filter, handler chooser, prompt
#                        sounds, tag, pause and letter-sound processors
#   navi_speech_api      the syTTS_* interface (instances, parameters, runs,
#                        pull mode)
#   navi_speech_text     text intake: decoders, mapper, preprocessor, rules,
#                        readings, labelling
#   navi_speech_chinese  Chinese front end: processor, lexicon and
#                        segmentation, user-mode dictionary, rhythm and
#                        tone rules
# navi_speech_engine is an interface target over api, the English processor,
# chinese, text, chain, backend, frame and data (in that order); later speech
# modules join it. Programs that also
# link weak stand-ins name the libraries through two lists instead (defined
# below): NAVI_SPEECH_ENGINE_LIBS, the product's engine, which grows with the
# later modules, and NAVI_SPEECH_CORE_LIBS, the same five and never extended:
# the API's and chain's own tests link it, so they keep the scripted
# stand-ins of the later modules (navi_fake_speechfront) after those modules
# are built.
#
# Link rules:
# - navi_tts_driver never links an engine library. The driver, player,
#   service, select and city suites link the weak tone stand-in
#   (navi_fake_speechengine) and no engine library.
# - The API's and chain's tests and fuzz targets link NAVI_SPEECH_CORE_LIBS,
#   then navi_fake_speechfront navi_fake_core (weak stand-ins of the text
#   decoders, preprocessor, Chinese and English classes and voice probe).
#   They never link navi_speech_engine: a strong module there would silently
#   replace the scripted stand-in they rely on. Each suite proves the
#   stand-in ran (its recorded create call).
# - Products (navi_link_drive: navi-drive, bench_drive, bench_speech, the
#   maproute city suites, bench_speech_engine) link the engine through
#   navi_link_speech_engine (below) right BEFORE navi_fakes: static archives
#   are searched in order, and once a weak fake has defined a symbol the
#   linker never extracts the real member; the weak fakes then only fill
#   what is not built yet. navi-drive's spoken-prompt test tells the two
#   engines apart (punctuation is a pause only in the real one).
# - navi_speech_data is linked once per program: the property names are told
#   apart by address, so there must be exactly one copy of each object (no
#   shared library of it, and never -fmerge-all-constants).
# - Peers (libavcodec, speexdsp, espeak-ng) link only into tests/ and bench/
#   targets; navi_speech_* and navi_irf never link them.
# - navi_irf links navi_speech_data only, never the frame or the backend, so
#   writers and readers stay independent and check each other.

set(NAVI_SPEECH_ENGINE_DIR ${CMAKE_CURRENT_LIST_DIR})

# Host program that converts the property names (props.txt, UTF-8) to the GBK
# bytes of sy_props.inc at build time.
add_executable(sy_props_gen ${NAVI_SPEECH_ENGINE_DIR}/data/sy_props_gen.cpp)
target_link_libraries(sy_props_gen PRIVATE navi_options ICU::uc)
target_include_directories(sy_props_gen PRIVATE ${PROJECT_SOURCE_DIR})
set(NAVI_SY_PROPS_INC_DIR ${CMAKE_CURRENT_BINARY_DIR}/engine/data)
add_custom_command(
  OUTPUT ${NAVI_SY_PROPS_INC_DIR}/sy_props.inc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${NAVI_SY_PROPS_INC_DIR}
  COMMAND sy_props_gen ${NAVI_SPEECH_ENGINE_DIR}/data/props.txt ${NAVI_SY_PROPS_INC_DIR}/sy_props.inc
  DEPENDS sy_props_gen ${NAVI_SPEECH_ENGINE_DIR}/data/props.txt
  COMMENT "Writing the speech engine's property names (GBK)")

# Host program that converts the symbols the router reads aloud
# (symbols.txt, UTF-8) to the GBK codes and readings of sy_symbols.inc.
add_executable(sy_symbols_gen ${NAVI_SPEECH_ENGINE_DIR}/data/sy_symbols_gen.cpp)
target_link_libraries(sy_symbols_gen PRIVATE navi_options ICU::uc)
target_include_directories(sy_symbols_gen PRIVATE ${PROJECT_SOURCE_DIR})
add_custom_command(
  OUTPUT ${NAVI_SY_PROPS_INC_DIR}/sy_symbols.inc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${NAVI_SY_PROPS_INC_DIR}
  COMMAND sy_symbols_gen ${NAVI_SPEECH_ENGINE_DIR}/data/symbols.txt ${NAVI_SY_PROPS_INC_DIR}/sy_symbols.inc
  DEPENDS sy_symbols_gen ${NAVI_SPEECH_ENGINE_DIR}/data/symbols.txt
  COMMENT "Writing the speech engine's symbol readings (GBK)")

# Host program that converts the surname and Taiwan readings (surnames.txt,
# taiwan.txt, UTF-8) to GBK codes and Mandarin syllable codes.
add_executable(sy_cn_tables_gen ${NAVI_SPEECH_ENGINE_DIR}/data/sy_cn_tables_gen.cpp)
target_link_libraries(sy_cn_tables_gen PRIVATE navi_options ICU::uc)
target_include_directories(sy_cn_tables_gen PRIVATE ${PROJECT_SOURCE_DIR})
add_custom_command(
  OUTPUT ${NAVI_SY_PROPS_INC_DIR}/sy_cn_surnames.inc ${NAVI_SY_PROPS_INC_DIR}/sy_cn_taiwan.inc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${NAVI_SY_PROPS_INC_DIR}
  COMMAND sy_cn_tables_gen surnames ${NAVI_SPEECH_ENGINE_DIR}/data/surnames.txt
          ${NAVI_SY_PROPS_INC_DIR}/sy_cn_surnames.inc
  COMMAND sy_cn_tables_gen taiwan ${NAVI_SPEECH_ENGINE_DIR}/data/taiwan.txt ${NAVI_SY_PROPS_INC_DIR}/sy_cn_taiwan.inc
  DEPENDS sy_cn_tables_gen ${NAVI_SPEECH_ENGINE_DIR}/data/surnames.txt ${NAVI_SPEECH_ENGINE_DIR}/data/taiwan.txt
          ${NAVI_SPEECH_ENGINE_DIR}/data/sy_cn_syllables_rows.inc
  COMMENT "Writing the speech engine's surname and Taiwan readings (GBK)")

# Host program that computes the waveform generator's tables (pulses, noise,
# window, weights, smoothing, exponential and reciprocal tables) into
# sy_wave_tables.inc at build time.
add_executable(sy_wave_tables_gen ${NAVI_SPEECH_ENGINE_DIR}/data/sy_wave_tables_gen.cpp)
target_link_libraries(sy_wave_tables_gen PRIVATE navi_options)
target_include_directories(sy_wave_tables_gen PRIVATE ${PROJECT_SOURCE_DIR})
add_custom_command(
  OUTPUT ${NAVI_SY_PROPS_INC_DIR}/sy_wave_tables.inc
  COMMAND ${CMAKE_COMMAND} -E make_directory ${NAVI_SY_PROPS_INC_DIR}
  COMMAND sy_wave_tables_gen ${NAVI_SY_PROPS_INC_DIR}/sy_wave_tables.inc
  DEPENDS sy_wave_tables_gen ${NAVI_SPEECH_ENGINE_DIR}/data/sy_wave_tables.h
  COMMENT "Computing the waveform generator's tables")

navi_add_library(navi_speech_data
  SOURCES
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_ids.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_id_names.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_props.cpp
    ${NAVI_SY_PROPS_INC_DIR}/sy_props.inc
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_tables_cos.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_tables_audio.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_tables_ima.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_engine_data.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_pause_table.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_symbols.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_syllables.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_cn_syllables.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_units.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_questions.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_en_classes.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/data/sy_wave_tables.cpp
    ${NAVI_SY_PROPS_INC_DIR}/sy_wave_tables.inc
    ${NAVI_SY_PROPS_INC_DIR}/sy_symbols.inc
    ${NAVI_SY_PROPS_INC_DIR}/sy_cn_surnames.inc
    ${NAVI_SY_PROPS_INC_DIR}/sy_cn_taiwan.inc)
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
    ${NAVI_SPEECH_ENGINE_DIR}/frame/sy_cond.cpp
  DEPS navi_speech_data)

navi_add_library(navi_speech_backend
  SOURCES
    ${NAVI_SPEECH_ENGINE_DIR}/backend/sy_out.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/backend/sy_resample.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/backend/sy_sound.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/backend/sy_ima.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/backend/sy_g7231_seam.cpp
  DEPS navi_speech_frame)

navi_add_library(navi_speech_chain
  SOURCES
    ${NAVI_SPEECH_ENGINE_DIR}/chain/sy_router.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chain/sy_router_special.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chain/sy_filter.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chain/sy_chooser.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chain/sy_prompt_sounds.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chain/sy_tag.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chain/sy_pause.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chain/sy_letters.cpp
  DEPS navi_speech_backend)

navi_add_library(navi_speech_api
  SOURCES
    ${NAVI_SPEECH_ENGINE_DIR}/api/sy_tts_create.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/api/sy_tts_param.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/api/sy_tts_run.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/api/sy_pull.cpp
  DEPS navi_speech_chain)

# Text intake: input decoders and code-page selector, character mapper, text
# preprocessor (tokenizer, language regions, recognisers, normalisation
# rules), character readings and phonetic labelling. It follows
# navi_speech_api on every link line, since creation calls its creators.
navi_add_library(navi_speech_text
  SOURCES
    ${NAVI_SPEECH_ENGINE_DIR}/text/sy_charmap.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/text/sy_cp_gbk.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/text/sy_cp_big5.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/text/sy_cp_byte.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/text/sy_cp_utf8.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/text/sy_cp_utf16.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/text/sy_cp_select.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/text/sy_prep.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/text/sy_tokenizer.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/text/sy_region.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/text/sy_recognise.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/text/sy_rules.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/text/sy_readings.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/text/sy_label.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/text/sy_numbers.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/text/sy_en_rules.cpp
  DEPS navi_speech_chain)

# Chinese front end: processor class and instances, lexicon and
# segmentation, user-mode dictionary, rhythm and tone rules, tagging,
# polyphones, rhythm-unit merging and phrase breaks. It follows
# navi_speech_api on every link line, since creation calls its creator.
navi_add_library(navi_speech_chinese
  SOURCES
    ${NAVI_SPEECH_ENGINE_DIR}/chinese/sy_cn_lex.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chinese/sy_cn_seg.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chinese/sy_cn_udict.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chinese/sy_cn_rhythm.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chinese/sy_cn_run.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chinese/sy_cn_tone.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chinese/sy_cn_pos.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chinese/sy_cn_poly.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chinese/sy_cn_merge.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chinese/sy_cn_break.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chinese/sy_cn_class.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chinese/sy_cn_inst.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chinese/sy_cn_sentence.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chinese/sy_cn_question.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chinese/sy_cn_latin_dict.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/chinese/sy_cn_latin_tree.cpp
  DEPS navi_speech_text navi_speech_english)

# English front end: utterance record, lexicon, letter-to-sound and stress,
# part-of-speech tagging, sentence source and pipeline. One file per module;
# the library takes every source of the folder.
file(GLOB NAVI_SPEECH_ENGLISH_SOURCES CONFIGURE_DEPENDS ${NAVI_SPEECH_ENGINE_DIR}/english/*.cpp)
navi_add_library(navi_speech_english
  SOURCES ${NAVI_SPEECH_ENGLISH_SOURCES}
  DEPS navi_speech_text)

# Latin letters and English words inside Chinese text: the reader the
# Chinese processor's run flush calls. A library of its own, so the Chinese
# suites that record the reader's calls keep their stand-in; the product's
# engine and navi_link_speech_engine take it (marked undefined there, as the
# Chinese library that calls it comes later on the line).
navi_add_library(navi_speech_latin
  SOURCES ${NAVI_SPEECH_ENGINE_DIR}/chinese/sy_cn_latin.cpp
  DEPS navi_speech_chinese navi_speech_english navi_speech_data)

# The acoustic back end: parameter generation and the waveform generator.
# Kept out of navi_speech_backend, which the interface and chain suites link
# with their recording stand-in of the back end; it joins the product's
# engine once the data set's packs carry a voice.
navi_add_library(navi_speech_voice
  SOURCES
    ${NAVI_SPEECH_ENGINE_DIR}/backend/sy_back.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/backend/sy_wave.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/backend/sy_voice_probe.cpp
  DEPS navi_speech_backend)

# The English processor (class and instance: text buffer, hand-off to the
# back end). A library of its own in english/proc/, outside the English
# library's glob, so that suites which link the English front end keep the
# stand-in class; the product's engine takes it.
navi_add_library(navi_speech_english_proc
  SOURCES
    ${NAVI_SPEECH_ENGINE_DIR}/english/proc/sy_en_class.cpp
    ${NAVI_SPEECH_ENGINE_DIR}/english/proc/sy_en_inst.cpp
  DEPS navi_speech_english navi_speech_voice)

# The product's engine: later speech modules are added here.
add_library(navi_speech_engine INTERFACE)
target_link_libraries(navi_speech_engine INTERFACE navi_speech_api navi_speech_english_proc navi_speech_chinese
                      navi_speech_text navi_speech_chain navi_speech_backend navi_speech_frame navi_speech_data
                      navi_speech_latin)

# The same libraries as link-line lists. A program that links weak stand-ins
# after the engine names the libraries through these lists, never through
# the interface targets: CMake places an interface target's members after
# every item named directly, so they would land behind the stand-ins and the
# weak definitions would win.
# NAVI_SPEECH_ENGINE_LIBS grows with the later speech modules;
# NAVI_SPEECH_CORE_LIBS stays these five (the interface and chain tests keep
# the scripted stand-ins after later modules land).
set(NAVI_SPEECH_CORE_LIBS navi_speech_api navi_speech_chain navi_speech_backend navi_speech_frame
    navi_speech_data CACHE INTERNAL "the speech engine's interface, chain and runtime, in link order")
set(NAVI_SPEECH_ENGINE_LIBS navi_speech_api navi_speech_english_proc navi_speech_chinese navi_speech_text
    navi_speech_chain navi_speech_backend navi_speech_frame navi_speech_data
    CACHE INTERNAL "the product's speech engine libraries, in link order")

# navi_link_speech_engine(<target>): links the product's engine ahead of
# whatever stand-ins follow on the target's link line (navi_fakes carries the
# driver suites' tone stand-in of syTTS_*, all weak). Listing the libraries
# first is not enough on its own: the driver that calls syTTS_* may only be
# pulled in after them, and its calls would then be met by the stand-in. So
# every entry point of the interface is marked undefined from the start (-u),
# which makes the linker take them from the first archive that defines them,
# the engine's.
set(NAVI_SPEECH_ENTRY_POINTS syTTS_CreateG syTTS_Destroy syTTS_SetParam syTTS_GetParam syTTS_SynthText
    syTTS_SynthStart syTTS_Run syTTS_Exit syTTS_GetData syTTS_SymbolLabel syTTS_GetVersion
    CACHE INTERNAL "the speech engine's public entry points")
# FRONT_ONLY leaves the back end out, for programs that bring one of their own
# (ttsfront's capturing back end).
function(navi_link_speech_engine target)
  cmake_parse_arguments(ARG "FRONT_ONLY" "" "" ${ARGN})
  if(ARG_FRONT_ONLY)
    target_link_libraries(${target} PRIVATE ${NAVI_SPEECH_ENGINE_LIBS})
  else()
    target_link_libraries(${target} PRIVATE navi_speech_voice ${NAVI_SPEECH_ENGINE_LIBS})
    # The back end's entry points are first called from the Chinese library,
    # which comes later on the line: marked undefined, they come from the
    # voice library, not from a weak stand-in.
    foreach(entry syBack_Create syBack_Speak syBack_Release syBack_SetObserver voiceHasModel probeVoice)
      target_link_options(${target} PRIVATE "LINKER:-u,${entry}")
    endforeach()
  endif()
  foreach(entry IN LISTS NAVI_SPEECH_ENTRY_POINTS createEnglishClass)
    target_link_options(${target} PRIVATE "LINKER:-u,${entry}")
  endforeach()
  target_link_libraries(${target} PRIVATE navi_speech_latin)
  foreach(entry syCnLatin_Read syCnLatin_Phones)
    target_link_options(${target} PRIVATE "LINKER:-u,${entry}")
  endforeach()
endfunction()
