# The route simulation: the drive's rules on hand-made routes and fake tick
# times (anchor tick, slow zones, bends, hold point, skip mode, route end,
# U-turn side, degenerate points, tick gaps, the car record's fields), the 3D
# drive with positioning's road-position function and the route mapping
# answered by the test (wrapped).
navi_add_test(test_sim
  SOURCES test_sim.cpp
  DEPS navi_sim navi_guide navi_guide_fixture navi_routekernel navi_frame navi_platform navi_fakes)
target_link_options(test_sim PRIVATE -Wl,--wrap=loc_CalcRoadPosByDist -Wl,--wrap=guide_Get2dPtFrom3dPt)

# Drives of sample-city routes from the planner to their ends.
navi_add_test(test_sim_city
  SOURCES test_sim_city.cpp
  DEPS navi_sim navi_guide navi_guide_fixture navi_routekernel navi_frame navi_platform navi_fakes)
