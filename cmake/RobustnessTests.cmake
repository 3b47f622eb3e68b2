# The tests that attack the module from outside: export tables, the reference
# host's validator, fuzz targets and their replays, the allocation count of
# the audio entries and the three-thread stress test. Included at the end of
# the top-level CMakeLists.txt, after the module and fxhost targets exist.

set(corvandel_tsan OFF)
if(CORVANDEL_SANITIZERS MATCHES "thread")
  set(corvandel_tsan ON)
endif()

# --- export table: exactly the nine functions -------------------------------

if(TARGET CommonCorvandelworks)
  if(WIN32)
    set(corvandel_export_check pe ${CORVANDEL_OBJDUMP})
  else()
    find_program(CORVANDEL_NM NAMES nm REQUIRED)
    set(corvandel_export_check elf ${CORVANDEL_NM})
  endif()
  add_test(NAME module_exports
           COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/check-exports.sh ${corvandel_export_check}
                   $<TARGET_FILE:CommonCorvandelworks>
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
endif()

# --- fxhost validate all ----------------------------------------------------

# fxhost loads the module built beside it; under win32 ctest runs it through Wine.
if(TARGET fxhost AND TARGET CommonCorvandelworks AND EXISTS ${CMAKE_SOURCE_DIR}/tools/host/validate/Validate.cpp)
  add_dependencies(fxhost CommonCorvandelworks)
  add_test(NAME fxhost_validate COMMAND fxhost validate all --level 5
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(fxhost_validate PROPERTIES TIMEOUT 1800)
  if(CORVANDEL_SANITIZERS)
    set_tests_properties(fxhost_validate PROPERTIES ENVIRONMENT "${CORVANDEL_TEST_ENVIRONMENT}")
  endif()
endif()

# --- fuzz targets -----------------------------------------------------------
# Each fuzz/<Name>Fuzzer.cpp defines LLVMFuzzerTestOneInput. Every build links
# it with fuzz/ReplayMain.cpp into fuzz_replay_<name>, which ctest runs over
# the committed corpus and regression inputs; with CORVANDEL_FUZZ it is also
# linked with libFuzzer into fuzz_<name>.

corvandel_glob(fuzz_target_sources fuzz/*Fuzzer.cpp)
foreach(source IN LISTS fuzz_target_sources)
  get_filename_component(stem ${source} NAME_WE)
  string(REGEX REPLACE "Fuzzer$" "" stem ${stem})
  # EngineFuzzer -> engine, ParameterSetFuzzer -> parameterset, WavReaderFuzzer -> wavreader
  string(TOLOWER ${stem} name)
  if(name STREQUAL "wrapper")
    continue()   # the LV2 and LADSPA wrappers': formats/CMakeLists.txt builds it
  endif()
  if(name MATCHES "^wav")
    if(NOT TARGET fxhost_lib)
      continue()
    endif()
    set(fuzz_links fxhost_lib)
  else()
    set(fuzz_links ${CORVANDEL_LAYERS} corvandel_hostkit)
  endif()

  add_executable(fuzz_replay_${name} ${source} ${CMAKE_SOURCE_DIR}/fuzz/ReplayMain.cpp)
  target_link_libraries(fuzz_replay_${name} PRIVATE ${fuzz_links})
  target_include_directories(fuzz_replay_${name} PRIVATE ${CMAKE_SOURCE_DIR})
  corvandel_add_test(fuzz_replay_${name}
                     ${CMAKE_SOURCE_DIR}/fuzz/corpus/${name}
                     ${CMAKE_SOURCE_DIR}/fuzz/regressions/${name})

  if(CORVANDEL_FUZZ)
    add_executable(fuzz_${name} ${source})
    target_link_libraries(fuzz_${name} PRIVATE ${fuzz_links})
    target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  endif()
endforeach()

# --- allocation count (both builds) -----------------------------------------

# The test's counting allocator stands in for the one the sanitizers bring,
# so the sanitizer and fuzz builds leave it out.
corvandel_glob(alloc_test_sources tests/alloc/*.cpp)
if(alloc_test_sources AND TARGET CommonCorvandelworks AND NOT CORVANDEL_SANITIZERS AND NOT CORVANDEL_FUZZ)
  add_executable(alloc_tests ${alloc_test_sources})
  target_link_libraries(alloc_tests PRIVATE corvandel_hostkit GTest::gtest_main)
  target_include_directories(alloc_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests/alloc)
  if(NOT WIN32)
    # Its malloc and pthread_mutex_lock must be what the module binds to.
    set_target_properties(alloc_tests PROPERTIES ENABLE_EXPORTS ON)
  endif()
  corvandel_module_path_define(alloc_tests CORVANDEL_MODULE_FILE)
  corvandel_add_test(alloc_tests)
endif()

# --- native only: three-thread stress ------------------------------------------

if(NOT WIN32)
  # Built in every native build so it keeps compiling; run where it means
  # something, under ThreadSanitizer.
  corvandel_glob(stress_test_sources tests/stress/*.cpp)
  if(stress_test_sources)
    add_executable(stress_tests ${stress_test_sources})
    target_link_libraries(stress_tests PRIVATE ${CORVANDEL_LAYERS} GTest::gtest_main)
    target_include_directories(stress_tests PRIVATE ${CMAKE_SOURCE_DIR})
    if(corvandel_tsan)
      corvandel_add_test(stress_tests)
    endif()
  endif()
endif()
