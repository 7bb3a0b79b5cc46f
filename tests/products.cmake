# Products carry no code of the test tree: every program built under the
# product folders (tools/, Engine/, platform/, speech/, MobilePhone/) is read
# with nm, and a symbol that only the test tree's objects define (a suite, a
# fixture, a recording fake) fails the check (cmake/check_product_symbols.py).

# The executables of a folder and the folders below it.
function(navi_collect_programs dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    navi_collect_programs(${sub} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

set(navi_products "")
foreach(area tools Engine platform speech MobilePhone)
  navi_collect_programs(${PROJECT_SOURCE_DIR}/${area} programs)
  list(APPEND navi_products ${programs})
endforeach()
set(navi_product_files "")
foreach(p IN LISTS navi_products)
  list(APPEND navi_product_files $<TARGET_FILE:${p}>)
endforeach()
add_test(NAME products_link_no_test_code
         COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/check_product_symbols.py
                 --nm ${CMAKE_NM} --build-dir ${CMAKE_BINARY_DIR} ${navi_product_files})
set_tests_properties(products_link_no_test_code PROPERTIES TIMEOUT 600)

# The check itself: a product's program with a fake library put on its link
# line ahead of the real modules (as a careless link line would) is caught.
add_executable(product_with_a_fake ${PROJECT_SOURCE_DIR}/tools/navi-route/main.cpp)
target_link_libraries(product_with_a_fake PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,navi_fake_route>" navi_routebind)
navi_link_engine(product_with_a_fake)
add_test(NAME products_check_catches_a_fake
         COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/cmake/check_product_symbols.py
                 --nm ${CMAKE_NM} --build-dir ${CMAKE_BINARY_DIR} $<TARGET_FILE:product_with_a_fake>)
set_tests_properties(products_check_catches_a_fake PROPERTIES
                     PASS_REGULAR_EXPRESSION "symbols defined by the test tree" TIMEOUT 600)
