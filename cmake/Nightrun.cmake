# Module helpers: every folder of sources becomes one static library, every test folder one
# test program. Files are found by glob so adding a source file needs no build-file edit.

# Test programs build as unity batches: NR_UNITY_BATCH of a program's sources are compiled as one
# translation unit, so the test framework's headers and the headers the sources share are parsed
# once a batch instead of once a source. A batch of 0 (the default) puts a whole program in one
# unit, which also shows any two sources of a program that define the same file-local name. A
# program's sources share most of their headers and templates, so each unit fewer saves most of a
# unit's cost: the vehicle tests' 64 sources took 104 s of CPU in 8 batches and 78 s in 4, the
# gameplay tests' 90 took 141 s in 6 batches of 16 and 87 s in one, the render device's 97 s and
# 71 s (each whole unit measured on a busier machine, so the saving is at least that); the longest
# units take one core a minute or two. -DNR_UNITY_BATCH=16 makes smaller units, for quicker
# rebuilds while one test source is edited; NR_UNITY=OFF compiles every source alone.
option(NR_UNITY "Compile the test programs' sources in unity batches" ON)
set(NR_UNITY_BATCH 0 CACHE STRING "Test sources per unity batch (0: the whole program)")
# In the plain build the test programs' own files compile at -Og: they are most of the build, the
# optimiser's time on them buys little (the code under test is in the libraries, at -O2), -Og
# compiles faster than both -O0 and -O1 here, and with SSE arithmetic and no contraction the results
# do not depend on the level.
set(NR_TEST_OPT -Og CACHE STRING "Optimisation of the test programs' own sources in the plain build")
# The content writers, our own services and the other tools of tools/ compile at that level too:
# they are a third of the plain build at -O2 and less than half of it at -Og, and what they do at
# run time is small (the demo content is written in well under a second). The files they write
# are the same bytes at any level (SSE arithmetic, no contraction), which the program tests' race
# hashes and reference pictures check.
set(NR_TOOL_OPT -Og CACHE STRING "Optimisation of the tools' sources in the plain build")
function(nr_tool_options name)
  if(NOT NR_SANITIZE AND NOT NR_TSAN)
    target_compile_options(${name} PRIVATE ${NR_TOOL_OPT})
  endif()
endfunction()

# The instrumented build (make sanitize) makes and runs the test programs of the code the
# sanitizers find faults in: the readers of outside bytes (files, archives, compressed blocks,
# movies, sounds, saves, packets and the network), the threads, locks and allocators, plus the fuzz
# targets of every content reader (fuzz/). The game's logic above them runs its tests in the plain
# build alone: instrumented, those programs (the program runs above all) cost more than half of
# CI's time on a small machine. -DNR_SANITIZE_ALL=ON makes and registers
# every test program instrumented (a developer's deep check). `make sanitize` builds the target
# nr_sanitize_suite: the registered programs, the fuzz targets and their seed writers. (The physics
# engine's collision tests are left out: instrumented they run for minutes, and the fuzz targets of
# the collision, MOPP and packfile readers watch those readers under the sanitizers. Its dynamics
# tests are in: the solver's job threads and the world's own pools and constraint instances, about
# two minutes on one core.)
set(NR_SANITIZE_SUITE
    "^(host|glshader|gldevice|byteio|zt|ostrel|jobs|memoryframework|savestorage|dresk|audiocore|audiolibs|mox|net|vorn|movie|adclient|physics_base|physics_dynamics|core_[a-z]+|engine_joylog|engine_save|data|online|service|allocation_hooks)_tests$"
    ) # a regular expression of the programs' names
option(NR_SANITIZE_ALL "Make and run every test program in the instrumented build" OFF)
if(NR_SANITIZE)
  add_custom_target(nr_sanitize_suite)
endif()

# The test programs that mostly wait on the network or the clock rather than compute (the online
# and lobby tests on loopback, the speech and sound tests playing in real time, the window and
# the shell's waits): measured alone, each used under a third of a core over its run. Every other
# test program takes one "cpus" slot of CTest's resources (RESOURCE_GROUPS), these a "waits" slot,
# so with `make test`'s resource spec (a "cpus" slot a core, a few "waits" slots) they run beside
# the busy ones instead of holding a core idle; without a resource spec CTest runs every test as
# before.
# The test processes draw as the program does by default (the GL device asks Mesa's software
# rasteriser for no threads of its own, whose fences could be freed while one of them still
# signalled it); LP_NUM_THREADS in the environment of the configure step is handed to every test
# in its place (the pictures are the same whatever the count). The list starts with its separator,
# so it appends to a test's environment as it is, or adds nothing.
set(NR_TEST_ENVIRONMENT "")
if(DEFINED ENV{LP_NUM_THREADS})
  set(NR_TEST_ENVIRONMENT ";LP_NUM_THREADS=$ENV{LP_NUM_THREADS}")
endif()

set(NR_WAITING_TESTS
    "^(speech|vorn|online|net|adclient|audiolibs|gameaudio|shell|engine_loop|glwindow|host|gldevice)_tests$")

# nr_test_in_build(NAME OUT): OUT is true when this build makes and runs the test program NAME
# (every program, but only the sanitizer suite's in the instrumented build). A program left out is
# still defined (excluded from "all"), so a build file may name it.
function(nr_test_in_build name out)
  if(NOT NR_SANITIZE OR NR_SANITIZE_ALL OR name MATCHES "${NR_SANITIZE_SUITE}")
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

# nr_register_test(NAME TEST_NAME ARGS...): adds the CTest test TEST_NAME running ARGS... when the
# program NAME is in this build's suite (in the instrumented build it joins nr_sanitize_suite); else
# the program is left out of "all". Returns in NR_REGISTERED whether it was added.
macro(nr_register_test name test)
  nr_test_in_build(${name} NR_REGISTERED)
  if(NR_REGISTERED)
    add_test(NAME ${test} COMMAND ${ARGN})
    if(NR_SANITIZE)
      add_dependencies(nr_sanitize_suite ${name})
    endif()
  else()
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL TRUE)
  endif()
endmacro()

# The libraries compile in unity batches too: their 1,800 sources averaged about a second of CPU
# each alone, most of it parsing the headers that a library's sources share. A batch holds at most
# NR_LIBRARY_UNITY_BATCH of one library's C++ sources, in their sorted order, and
# tools/unity_plan.py chooses which: it keeps apart two sources where one's file-local names (its
# anonymous namespace, statics, constants, macros) are words of the other's code or of a header
# only the other brings in, or where one's `using namespace` would reach the other, and it leaves
# alone a source that defines nothing another file names (a start-up registration a program takes
# only with the whole library). So a batch means what its sources mean alone, and a new file-local
# helper never clashes with another source's. The plan is made again whenever a library source
# changes (in one run for every library: nr_plan_libraries). The sanitizer build (clang) batches
# them the same way: the sanitizers watch a batch's code as they watch each source alone, and the
# fuzz targets and the suite link the same definitions. Without Python every library source
# compiles alone, as it does in the ThreadSanitizer build unless -DNR_LIBRARY_UNITY=ON.
set(NR_LIBRARY_UNITY_BATCH 16 CACHE STRING "Library sources per unity batch at most (0: no bound)")
if(NR_TSAN)
  option(NR_LIBRARY_UNITY "Compile the libraries' sources in unity batches" OFF)
else()
  option(NR_LIBRARY_UNITY "Compile the libraries' sources in unity batches" ON)
endif()
if(NR_UNITY AND NR_LIBRARY_UNITY AND NOT Python3_Interpreter_FOUND)
  message(STATUS "No Python 3: the library sources compile one by one")
endif()

# nr_library(NAME DIR DEPS ...): a static library of DIR's sources (recursively); an interface
# library while the folder has no sources yet.
function(nr_library name dir)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE cxx_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  file(GLOB_RECURSE c_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.c)
  set(srcs ${cxx_srcs} ${c_srcs})
  if(srcs)
    if(NR_UNITY AND NR_LIBRARY_UNITY AND Python3_Interpreter_FOUND AND cxx_srcs)
      # Its C++ sources join it once every library is known (nr_plan_libraries).
      add_library(${name} STATIC ${c_srcs})
      set(rel "")
      foreach(src ${cxx_srcs})
        get_source_file_property(opts ${src} COMPILE_OPTIONS)
        get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
        if(opts OR skip)
          # A source with options of its own, or marked to stay out of batches, compiles alone.
          target_sources(${name} PRIVATE ${src})
        else()
          file(RELATIVE_PATH r ${CMAKE_SOURCE_DIR} ${src})
          list(APPEND rel ${r})
        endif()
      endforeach()
      list(JOIN rel " " rel)
      set_property(GLOBAL APPEND PROPERTY NR_PLANNED_LIBRARIES "${name} ${CMAKE_CURRENT_BINARY_DIR} ${rel}")
      # A change in any of the sources may change the plan.
      set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${cxx_srcs})
      # A batch includes its sources by their path from the checkout's root.
      target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
      # (g++ warns of a type that uses the anonymous namespace of a source included into another
      # file, which is all a batch is; it is as file-local as before.)
      if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
      endif()
    else()
      add_library(${name} STATIC ${srcs})
    endif()
    target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${A_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${A_DEPS})
  endif()
endfunction()

# nr_plan_libraries(): at the end of the top folder's build file, plans every library's unity
# batches in one run of tools/unity_plan.py, writes them into the build folder as nr_unity_batches
# writes a test program's, and gives each library its batches (a batch of one source is that
# source itself).
function(nr_plan_libraries)
  get_property(libraries GLOBAL PROPERTY NR_PLANNED_LIBRARIES)
  if(NOT libraries)
    return()
  endif()
  set(spec "")
  foreach(entry ${libraries})
    string(REPLACE " " ";" fields "${entry}")
    list(REMOVE_AT fields 1)
    list(JOIN fields " " line)
    string(APPEND spec "${line}\n")
  endforeach()
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/unity/libraries.txt CONTENT "${spec}" @ONLY)
  execute_process(COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/unity_plan.py
                          --root ${CMAKE_SOURCE_DIR} --size ${NR_LIBRARY_UNITY_BATCH}
                          --cache ${CMAKE_BINARY_DIR}/unity/plan-cache.json
                          --libraries ${CMAKE_BINARY_DIR}/unity/libraries.txt
                          --out ${CMAKE_BINARY_DIR}/unity/libraries-plan.txt
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "tools/unity_plan.py could not plan the libraries' unity batches")
  endif()
  file(STRINGS ${CMAKE_BINARY_DIR}/unity/libraries-plan.txt plans)
  foreach(entry ${libraries})
    string(REPLACE " " ";" fields "${entry}")
    list(GET fields 0 name)
    list(GET fields 1 bindir)
    set(found FALSE)
    foreach(line ${plans})
      string(REPLACE " " ";" batches "${line}")
      list(POP_FRONT batches planned)
      if(planned STREQUAL name)
        set(found TRUE)
        break()
      endif()
    endforeach()
    if(NOT found)
      message(FATAL_ERROR "tools/unity_plan.py gave no plan for ${name}")
    endif()
    set(index 0)
    foreach(batch ${batches})
      string(REPLACE "," ";" members "${batch}")
      list(LENGTH members count)
      if(count EQUAL 1)
        target_sources(${name} PRIVATE ${CMAKE_SOURCE_DIR}/${members})
      else()
        set(text "")
        foreach(m ${members})
          string(APPEND text "#include \"${m}\"\n")
        endforeach()
        set(out ${bindir}/unity/${name}_${index}.cpp)
        file(CONFIGURE OUTPUT ${out} CONTENT "// The sources of one batch of ${name}.\n${text}" @ONLY)
        target_sources(${name} PRIVATE ${out})
        math(EXPR index "${index} + 1")
      endif()
    endforeach()
  endforeach()
endfunction()
if(NR_UNITY AND NR_LIBRARY_UNITY AND Python3_Interpreter_FOUND)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL nr_plan_libraries)
endif()

# nr_unity_batches(NAME SOURCES_VAR): replaces the list of sources in SOURCES_VAR by unity batches of
# NR_UNITY_BATCH of them, written into the build folder. A batch includes its sources by their path
# from the checkout's root (which is on the test programs' include path), never by an absolute path,
# so a batch's text is the same in every clone and the compiler cache reuses its object across
# clones. A source with options of its own compiles alone, with them.
function(nr_unity_batches name var)
  set(batches "")
  set(alone "")
  set(text "")
  set(count 0)
  list(LENGTH ${var} left)
  foreach(src ${${var}})
    math(EXPR left "${left} - 1")
    get_source_file_property(opts ${src} COMPILE_OPTIONS)
    if(opts)
      list(APPEND alone ${src})
    else()
      file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${src})
      string(APPEND text "#include \"${rel}\"\n")
      math(EXPR count "${count} + 1")
    endif()
    # A batch is written when full, and the last one after the last source.
    if(count GREATER 0 AND (left EQUAL 0 OR (NR_UNITY_BATCH GREATER 0 AND count EQUAL NR_UNITY_BATCH)))
      list(LENGTH batches index)
      set(out ${CMAKE_CURRENT_BINARY_DIR}/unity/${name}_${index}.cpp)
      file(CONFIGURE OUTPUT ${out} CONTENT "// The sources of one batch of ${name}.\n${text}" @ONLY)
      list(APPEND batches ${out})
      set(text "")
      set(count 0)
    endif()
  endforeach()
  set(${var} ${batches} ${alone} PARENT_SCOPE)
endfunction()

# The test framework's headers (GoogleTest, GoogleMock and the standard headers they read) are
# compiled once into a precompiled header that every test program's units read instead of parsing
# them again: about 3 s of CPU less a unit of the plain build (NR_TEST_PCH, g++ only). It is made
# by a library of its own with the test programs' options and definitions; g++ checks that a unit
# matches it (-Winvalid-pch) and otherwise parses the headers as before. (_REENTRANT, which the SDL
# headers' users get, is defined for every test program: with _GNU_SOURCE, which g++ defines, it
# changes nothing the C library declares.) The compiler cache can keep such units only when told
# to trust the precompiled header (its sloppiness pch_defines and time_macros, and the header's
# files being newer than the compile), so the test programs' compiles run it with that setting.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND NOT NR_SANITIZE AND NOT NR_TSAN)
  option(NR_TEST_PCH "Precompile the test framework's headers once for every test program" ON)
else()
  option(NR_TEST_PCH "Precompile the test framework's headers once for every test program" OFF)
endif()
function(nr_test_cache_launcher name)
  get_target_property(launcher ${name} CXX_COMPILER_LAUNCHER)
  if(launcher)
    set_property(TARGET ${name} PROPERTY CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env
                 CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime ${launcher})
  endif()
endfunction()
function(nr_test_pch_target)
  if(TARGET nr_test_pch)
    return()
  endif()
  add_library(nr_test_pch STATIC ${CMAKE_SOURCE_DIR}/cmake/nr_test_pch.cpp)
  target_link_libraries(nr_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_compile_definitions(nr_test_pch PRIVATE _REENTRANT)
  target_compile_options(nr_test_pch PRIVATE ${NR_TEST_OPT})
  if(NR_UNITY)
    target_compile_options(nr_test_pch PRIVATE -Wno-subobject-linkage)
  endif()
  target_precompile_headers(nr_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
  nr_test_cache_launcher(nr_test_pch)
endfunction()

# nr_tests(NAME DIR DEPS ...): one GoogleTest program of DIR's *.cpp files, registered with CTest.
# Nothing is made while the folder has no tests.
function(nr_tests name dir)
  cmake_parse_arguments(A "FLAT" "" "DEPS" ${ARGN})
  if(A_FLAT)
    file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  endif()
  if(NOT srcs)
    return()
  endif()
  if(NR_UNITY)
    nr_unity_batches(${name} srcs)
  endif()
  add_executable(${name} ${srcs})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR}/tests
                             ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(NOT NR_SANITIZE AND NOT NR_TSAN)
    target_compile_options(${name} PRIVATE ${NR_TEST_OPT})
  endif()
  if(NR_UNITY)
    # g++ warns of a fixture in an anonymous namespace as soon as its source is included into
    # another file, which is all a unity batch is; the fixture is as file-local as before.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  if(NR_TEST_PCH)
    nr_test_pch_target()
    target_precompile_headers(${name} REUSE_FROM nr_test_pch)
    target_compile_definitions(${name} PRIVATE _REENTRANT)
    nr_test_cache_launcher(${name})
  endif()
  nr_register_test(${name} ${name} ${name} --gtest_brief=1)
  if(NR_REGISTERED)
    # Each program's scratch files go to a folder of its own in the build folder (GoogleTest's
    # TempDir() reads TEST_TMPDIR), so two builds' or two checkouts' runs of the same program at
    # the same time never write, read or remove each other's files.
    set(tmp ${CMAKE_BINARY_DIR}/test-tmp/${name})
    file(MAKE_DIRECTORY ${tmp})
    set_tests_properties(${name} PROPERTIES TIMEOUT 900
                         ENVIRONMENT "NIGHTRUN_TEST_TMP=${tmp};TEST_TMPDIR=${tmp}${NR_TEST_ENVIRONMENT}")
    if(name MATCHES "${NR_WAITING_TESTS}")
      set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "waits:1")
    else()
      set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "cpus:1")
    endif()
  endif()
endfunction()

# nr_bench(NAME SOURCES... DEPS ...): a Google Benchmark program (built, never run by CTest).
function(nr_bench name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  add_executable(${name} ${A_UNPARSED_ARGUMENTS})
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/src ${CMAKE_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()

# nr_tests_per_folder(PREFIX DIR DEPS ...): one test program PREFIX_<sub>_tests for each
# sub-folder of DIR (a module folder), plus PREFIX_tests for files directly in DIR.
function(nr_tests_per_folder prefix dir)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  file(GLOB top CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${dir}/*.cpp)
  if(top)
    nr_tests(${prefix}_tests ${dir} DEPS ${A_DEPS} FLAT)
  endif()
  file(GLOB subs LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/${dir}/*)
  foreach(sub ${subs})
    if(IS_DIRECTORY ${sub})
      get_filename_component(s ${sub} NAME)
      nr_tests(${prefix}_${s}_tests ${dir}/${s} DEPS ${A_DEPS})
    endif()
  endforeach()
endfunction()
