# Area names at a sample-city point from the POI module's stand-in, which
# answers from the administrative table (no script), and the stand-in's
# records of province, city and county names.
navi_add_test(test_guide_area_city
  SOURCES test_guide_area_city.cpp
  DEPS navi_guide navi_guide_fixture navi_routekernel navi_frame navi_platform navi_fakes)
if(TARGET navi-city)
  add_dependencies(test_guide_area_city navi-city)
endif()
