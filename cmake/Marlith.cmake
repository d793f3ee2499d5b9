# Helper functions for the one-library-per-folder layout.
#
#   marlith_add_library(<name> [DEPS <targets...>] [UI_DEPS <targets...>] [UI_CYCLE_DEPS <targets...>])
#     Called from src/<folder>/CMakeLists.txt. Every .cpp/.h below the folder,
#     except those under forms/, build the static library <name>; the sources
#     under forms/ build <name>_ui, the only kind that links Qt Widgets.
#     Sources are picked up by glob so adding a unit needs no edit here.
#
#   marlith_add_test(<name> LABEL <unit|gui|gl|glwindow|media|audio|net|program|soak...> DEPS <targets...>
#                    [SOURCES <files...>] [ENVIRONMENT <VAR=value...>] [XDISPLAY]
#                    [SHARED_PROGRAM_SUITES <suites...>])
#     One GoogleTest executable; without SOURCES it takes every .cpp of the
#     calling folder. Each test case becomes a CTest test with the labels and
#     the environment each of them needs (the first label is the one the
#     test main reads); a test of several labels gets the display, the
#     sound sink and the turns of all of them. XDISPLAY gives a test of another label
#     the X display as well (its environment, the Xvfb of the test services
#     and its turn on the display). Label program starts the whole program
#     in the test's process: Qt Widgets, offscreen unless XDISPLAY, and the
#     sound sink of the audio tests. The tests of each suite named in
#     SHARED_PROGRAM_SUITES share one program start (tests/support
#     ProgramFixture.h, TSharedProgram): the suite is one CTest test, named
#     after it.

set(MARLITH_SRC_ROOT "${PROJECT_SOURCE_DIR}/src")

# The kind of the subsystem libraries. Static by default; shared where every
# test program would otherwise link its own copy of every instrumented
# library (a sanitizer build's test programs took half a gigabyte each).
if(MARLITH_SHARED_LIBS)
  set(MARLITH_LIBRARY_KIND SHARED)
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
else()
  set(MARLITH_LIBRARY_KIND STATIC)
endif()

# A unity build includes .cpp files into one another, so GCC takes a class in
# a file's anonymous namespace for one declared in a header and warns about
# subobject linkage; each file is still its own translation unit in meaning.
# Clang has no such warning and would warn about the unknown option instead.
set(MARLITH_WARNINGS -Wall -Wextra)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND MARLITH_WARNINGS -Wno-subobject-linkage)
endif()

# GStreamer's and GLib's compile flags carry -pthread. Clang refuses a
# precompiled header built with other thread flags than its user, and GCC
# silently ignores one built without the _REENTRANT that -pthread defines,
# so the header and every target that reuses it are compiled with -pthread.
set(MARLITH_THREAD_FLAGS -pthread)

function(_marlith_common target)
  target_compile_options(${target} PRIVATE ${MARLITH_WARNINGS} ${MARLITH_THREAD_FLAGS})
  if(MARLITH_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  target_compile_definitions(${target} PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)
  # A test program reuses the tests' header instead (marlith_add_test).
  get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
  if(TARGET marlith_pch AND NOT reused)
    target_precompile_headers(${target} REUSE_FROM marlith_pch)
  endif()
  # Under the thread sanitizer every executable starts its child processes
  # fork-style (see the file): QProcess's vfork-style start would otherwise
  # leave the sanitizer blind to the parent's locks and end the process at
  # its next new thread.
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE" AND CMAKE_CXX_FLAGS MATCHES "sanitize=thread")
    set(shim "${PROJECT_SOURCE_DIR}/tools/sanitizers/tsan_vfork_clone.cpp")
    target_sources(${target} PRIVATE "${shim}")
    target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
    set_source_files_properties("${shim}" TARGET_DIRECTORY ${target}
        PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
  endif()
  # The sanitizer builds compile with little or no optimisation; the test
  # helper that aligns sound recordings with their mix searches lags frame
  # by frame and then takes sixteen times as long as in the CI build, near
  # its tests' time limits. It is compiled optimised there (the sanitizers
  # still check it).
  if(CMAKE_CXX_FLAGS MATCHES "sanitize=")
    get_target_property(sources ${target} SOURCES)
    foreach(source IN LISTS sources)
      if(source MATCHES "tests/support/SinkRecording\\.cpp$")
        set_source_files_properties("${source}" TARGET_DIRECTORY ${target}
            PROPERTIES COMPILE_OPTIONS "-O2" SKIP_UNITY_BUILD_INCLUSION ON SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
  endif()
endfunction()

# The shared precompiled header: a tiny library whose only job is to build it.
if(NOT TARGET marlith_pch)
  file(WRITE "${CMAKE_BINARY_DIR}/marlith_pch.cpp" "// precompiled header carrier\n")
  add_library(marlith_pch STATIC "${CMAKE_BINARY_DIR}/marlith_pch.cpp")
  target_link_libraries(marlith_pch PUBLIC Qt6::Core)
  target_compile_options(marlith_pch PRIVATE ${MARLITH_WARNINGS} ${MARLITH_THREAD_FLAGS})
  target_compile_definitions(marlith_pch PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)
  target_precompile_headers(marlith_pch PRIVATE "${PROJECT_SOURCE_DIR}/cmake/pch.h")
  set_target_properties(marlith_pch PROPERTIES UNITY_BUILD OFF)
endif()

# The tests' precompiled header: the shared one, the printers that let
# GoogleTest print Qt strings as text, and GoogleTest itself. The printers
# used to be force-included ahead of the shared header, which made GCC
# ignore the precompiled header in every test source (an empty file took
# 4.3 s instead of 0.7 s to compile).
function(_marlith_test_pch)
  if(TARGET marlith_test_pch)
    return()
  endif()
  file(WRITE "${CMAKE_BINARY_DIR}/marlith_test_pch.cpp" "// precompiled header carrier of the tests\n")
  add_library(marlith_test_pch STATIC "${CMAKE_BINARY_DIR}/marlith_test_pch.cpp")
  target_link_libraries(marlith_test_pch PUBLIC Qt6::Core GTest::gtest GTest::gmock)
  target_compile_options(marlith_test_pch PRIVATE ${MARLITH_WARNINGS} ${MARLITH_THREAD_FLAGS})
  target_compile_definitions(marlith_test_pch PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)
  target_precompile_headers(marlith_test_pch PRIVATE "${PROJECT_SOURCE_DIR}/cmake/pch.h"
      "${PROJECT_SOURCE_DIR}/tests/support/QtPrinters.h" <gtest/gtest.h> <gmock/gmock.h>)
  set_target_properties(marlith_test_pch PROPERTIES UNITY_BUILD OFF)
endfunction()

# The program tests' precompiled header: the tests' own and the program
# headers of cmake/program_test_pch.h. Program tests that link the program
# reuse it instead of the tests' header.
function(_marlith_program_test_pch)
  if(TARGET marlith_program_test_pch)
    return()
  endif()
  file(WRITE "${CMAKE_BINARY_DIR}/marlith_program_test_pch.cpp"
       "// precompiled header carrier of the program tests\n")
  add_library(marlith_program_test_pch STATIC "${CMAKE_BINARY_DIR}/marlith_program_test_pch.cpp")
  target_link_libraries(marlith_program_test_pch PUBLIC app_program Qt6::Core GTest::gtest GTest::gmock)
  target_include_directories(marlith_program_test_pch PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  target_compile_options(marlith_program_test_pch PRIVATE ${MARLITH_WARNINGS} ${MARLITH_THREAD_FLAGS})
  target_compile_definitions(marlith_program_test_pch PRIVATE QT_NO_KEYWORDS QT_NO_CAST_FROM_BYTEARRAY)
  target_precompile_headers(marlith_program_test_pch PRIVATE "${PROJECT_SOURCE_DIR}/cmake/pch.h"
      "${PROJECT_SOURCE_DIR}/tests/support/QtPrinters.h" <gtest/gtest.h> <gmock/gmock.h>
      "${PROJECT_SOURCE_DIR}/cmake/program_test_pch.h")
  # Built without the compiler cache: this header holds the program's own
  # headers, and a cached one made in another checkout names them by that
  # checkout's paths, so that the sources of this one include them a second
  # time ("redefinition of ...") after any of them changed.
  set_target_properties(marlith_program_test_pch PROPERTIES UNITY_BUILD OFF CXX_COMPILER_LAUNCHER "")
endfunction()

function(marlith_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;UI_DEPS;UI_CYCLE_DEPS" ${ARGN})
  set(dir "${CMAKE_CURRENT_SOURCE_DIR}")
  file(GLOB_RECURSE all_sources CONFIGURE_DEPENDS
       "${dir}/*.cpp" "${dir}/*.h" "${dir}/*.c")
  set(engine_sources "")
  set(ui_sources "")
  foreach(f IN LISTS all_sources)
    file(RELATIVE_PATH rel "${dir}" "${f}")
    if(rel MATCHES "(^|/)forms/")
      list(APPEND ui_sources "${f}")
    else()
      list(APPEND engine_sources "${f}")
    endif()
  endforeach()

  set(has_engine FALSE)
  foreach(f IN LISTS engine_sources)
    if(f MATCHES "\\.(cpp|c)$")
      set(has_engine TRUE)
    endif()
  endforeach()

  if(has_engine)
    add_library(${name} ${MARLITH_LIBRARY_KIND} ${engine_sources})
    target_include_directories(${name} PUBLIC "${MARLITH_SRC_ROOT}")
    target_link_libraries(${name} PUBLIC ${ARG_DEPS} Threads::Threads)
  else()
    add_library(${name} INTERFACE ${engine_sources})
    target_include_directories(${name} INTERFACE "${MARLITH_SRC_ROOT}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
  if(has_engine)
    _marlith_common(${name})
  endif()

  if(ui_sources)
    add_library(${name}_ui ${MARLITH_LIBRARY_KIND} ${ui_sources})
    target_include_directories(${name}_ui PUBLIC "${MARLITH_SRC_ROOT}")
    target_link_libraries(${name}_ui PUBLIC ${name} ${ARG_UI_DEPS} Qt6::Widgets)
    # Window libraries that call each other (a cycle static libraries allow):
    # shared ones name the other only for their users, who link both.
    if(ARG_UI_CYCLE_DEPS)
      if(MARLITH_SHARED_LIBS)
        target_link_libraries(${name}_ui INTERFACE ${ARG_UI_CYCLE_DEPS})
      else()
        target_link_libraries(${name}_ui PUBLIC ${ARG_UI_CYCLE_DEPS})
      endif()
    endif()
    _marlith_common(${name}_ui)
  endif()
endfunction()

set(MARLITH_TEST_ROOT "${CMAKE_BINARY_DIR}/test-env")
file(MAKE_DIRECTORY "${MARLITH_TEST_ROOT}")

# The sanitizer options of a test or benchmark process in a sanitizer build
# (none in other builds) into OUT; CHECK_LEAKS FALSE turns the address
# sanitizer's leak check off.
function(_marlith_sanitizer_env out check_leaks)
  set(env "")
  if(CMAKE_CXX_FLAGS MATCHES "sanitize=address")
    if(check_leaks)
      # Where leaks are checked, each allocation's stack is unwound through the
      # libraries' unwind tables: GLib, GStreamer and their plugins keep no
      # frame pointers, so the quick unwinder stops at g_malloc and the leak
      # suppressions, which name functions inside those libraries, could not
      # match a leak that they own.
      list(APPEND env "ASAN_OPTIONS=fast_unwind_on_malloc=0")
    else()
      list(APPEND env "ASAN_OPTIONS=detect_leaks=0")
    endif()
    # Leaks whose every frame lies in a system library: the leak suppression
    # file names each with its reason.
    list(APPEND env "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/sanitizers/lsan.supp")
  endif()
  # Every undefined-behaviour report fails its test; the suppression file
  # names only what lies inside the system's Qt headers.
  if(CMAKE_CXX_FLAGS MATCHES "sanitize=[a-z,]*undefined")
    list(APPEND env "UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1:suppressions=${PROJECT_SOURCE_DIR}/tools/sanitizers/ubsan.supp")
  endif()
  # GLib, GStreamer, Qt and Mesa are not built with the thread sanitizer:
  # their memcpy, free or strlen on a buffer another of their threads made
  # under their own futex locks or reference counts would be reported with
  # the sanitizer's interceptor on top, which no suppression by library can
  # name. Interceptors called from such libraries check no memory (their
  # locks are still followed); the program's own calls still are checked.
  # Each process prints at exit how many reports every entry hid (off by
  # default), which ./test.sh sums per entry.
  if(CMAKE_CXX_FLAGS MATCHES "sanitize=thread")
    list(APPEND env "TSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tools/sanitizers/tsan.supp:ignore_noninstrumented_modules=1:print_suppressions=1")
    # GLib's slice allocator hands the blocks of its slabs from thread to
    # thread under its own futex locks: a buffer freed by one pipeline and
    # its memory taken for a buffer of another would look like a race on
    # that memory. Through malloc the sanitizer sees each block's end and
    # new beginning.
    list(APPEND env "G_SLICE=always-malloc")
  endif()
  set(${out} "${env}" PARENT_SCOPE)
endfunction()

# Most test and benchmark programs declare no QObject of their own; without
# moc they skip its scan and the compilation of its empty output (half a
# second each with the tests' precompiled header). moc looks at a target's
# sources and the headers beside them of the same name; so does this.
function(_marlith_automoc_if_needed target)
  foreach(source IN LISTS ARGN)
    if(NOT IS_ABSOLUTE "${source}")
      set(source "${CMAKE_CURRENT_SOURCE_DIR}/${source}")
    endif()
    get_filename_component(dir "${source}" DIRECTORY)
    get_filename_component(base "${source}" NAME_WE)
    foreach(file "${source}" "${dir}/${base}.h")
      if(EXISTS "${file}")
        file(STRINGS "${file}" hits REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE" LIMIT_COUNT 1)
        if(hits)
          return()
        endif()
      endif()
    endforeach()
  endforeach()
  set_target_properties(${target} PROPERTIES AUTOMOC OFF)
endfunction()

function(marlith_add_test name)
  cmake_parse_arguments(ARG "XDISPLAY;STARTS_PROGRAM" "TIMEOUT" "LABEL;DEPS;SOURCES;ENVIRONMENT;SHARED_PROGRAM_SUITES"
                        ${ARGN})
  if(NOT ARG_LABEL)
    message(FATAL_ERROR "marlith_add_test(${name}): LABEL is required")
  endif()
  list(GET ARG_LABEL 0 first_label)
  foreach(label unit gui gl glwindow x11 media audio net program soak)
    set(has_${label} FALSE)
    if(label IN_LIST ARG_LABEL)
      set(has_${label} TRUE)
    endif()
  endforeach()
  # A soak test is a program test that runs long.
  if(has_soak)
    set(has_program TRUE)
  endif()
  if(NOT ARG_SOURCES)
    file(GLOB ARG_SOURCES CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # Under the sanitizers every test runs several times slower, and the thread
  # sanitizer looks through every loaded library again on each dlopen (the
  # media tests load every GStreamer plugin): their time limits grow.
  if(CMAKE_CXX_FLAGS MATCHES "sanitize=thread")
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 4")
  elseif(CMAKE_CXX_FLAGS MATCHES "sanitize=address")
    math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 2")
  endif()
  add_executable(${name} ${ARG_SOURCES})
  _marlith_automoc_if_needed(${name} ${ARG_SOURCES})
  if(has_gui OR has_glwindow OR has_x11 OR has_program)
    target_link_libraries(${name} PRIVATE marlith_test_main_gui)
  else()
    target_link_libraries(${name} PRIVATE marlith_test_main)
  endif()
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests")
  if(has_program AND "app_program" IN_LIST ARG_DEPS)
    _marlith_program_test_pch()
    target_precompile_headers(${name} REUSE_FROM marlith_program_test_pch)
  else()
    _marlith_test_pch()
    target_precompile_headers(${name} REUSE_FROM marlith_test_pch)
  endif()
  target_compile_definitions(${name} PRIVATE
      MARLITH_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures")
  _marlith_common(${name})

  # Shared caches live in the build tree; HOME and the XDG folders are made
  # per test process by the test main (tests/support/TestMain.cpp).
  set(env
      "XDG_CACHE_HOME=${MARLITH_TEST_ROOT}/cache"
      "GST_REGISTRY=${MARLITH_TEST_ROOT}/gst-registry.bin"
      "MARLITH_TEST_LABEL=${first_label}"
      "LP_NUM_THREADS=2")
  if(has_gui OR (has_program AND NOT ARG_XDISPLAY AND NOT has_glwindow AND NOT has_x11))
    list(APPEND env "QT_QPA_PLATFORM=offscreen")
  endif()
  # Windows with GL on them and other real windows need an X display: the
  # test services start Xvfb when this build holds such tests.
  # Audio tests play into a PipeWire null sink that the test services start.
  if(has_audio OR has_program)
    file(WRITE "${CMAKE_BINARY_DIR}/needs-pipewire" "")
  endif()
  if(has_glwindow OR has_x11 OR ARG_XDISPLAY)
    list(APPEND env "QT_QPA_PLATFORM=xcb")
    file(WRITE "${CMAKE_BINARY_DIR}/needs-xvfb" "")
  endif()
  # Mesa's software rasteriser keeps a few small allocations for the life of
  # the process once it has compiled a shader; its frames cannot be unwound,
  # so no suppression can name them. The whole program started in a test
  # adds the same from GLib, D-Bus and the depth-camera drivers that a
  # GStreamer plugin loads (one or two frames each, inside the library). GL and program
  # tests, and tests that start the program's executable (STARTS_PROGRAM; it
  # inherits their environment), under the address sanitizer therefore check
  # memory errors but not leaks.
  if(has_gl OR has_glwindow OR has_program OR ARG_STARTS_PROGRAM)
    _marlith_sanitizer_env(sanitizer_env FALSE)
  else()
    _marlith_sanitizer_env(sanitizer_env TRUE)
  endif()
  list(APPEND env ${sanitizer_env})
  list(APPEND env ${ARG_ENVIRONMENT})
  # A soak test runs alone (below) and may record the sink.
  if(has_soak)
    list(APPEND env "MARLITH_TEST_ALONE=1")
  endif()
  set(plain_env "${env}")

  # The properties of discovered tests pass through three list expansions
  # (gtest_discover_tests, the generated include file and the test-adding
  # script), each of which removes one level of escaping: the separators of
  # ENVIRONMENT are escaped so that every variable arrives, not just the
  # first. A test in tests/core checks that they do.
  string(REPLACE ";" "\\\\\\\\\\\\\\;" env "${env}")
  # Tests with real windows, and tests that play into the null sink, each
  # take one test service slot (tools/test-services.sh): an X display, a
  # PipeWire server with its null sink and a session bus of their own. No
  # window of another test covers the one a test grabs, and no test that
  # records a sink's monitor hears another test's sound; tests in different
  # slots run side by side. The slot's services reach the test through the
  # launcher (tools/test-slot.sh), which runs every command of the test
  # executable, the listing of its tests included; without a slot (no
  # resource file given to ctest) it leaves the environment as it is
  # and the tests take turns on the shell's services.
  # A soak test measures the program against the time the whole machine
  # gives it: it still runs alone.
  set(slot FALSE)
  set(serial FALSE)
  if(has_glwindow OR has_x11 OR ARG_XDISPLAY OR has_audio OR has_program)
    set(slot TRUE)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
                          "${PROJECT_SOURCE_DIR}/tools/test-slot.sh;${MARLITH_TEST_ROOT}/slots")
  endif()
  if(has_soak)
    set(serial TRUE)
  endif()
  # A suite that shares one program start runs as one process: one test
  # named after the suite, left out of the discovered tests.
  set(discover_filter "")
  if(ARG_SHARED_PROGRAM_SUITES)
    set(excluded "")
    math(EXPR suite_timeout "${ARG_TIMEOUT} * 3")
    foreach(suite ${ARG_SHARED_PROGRAM_SUITES})
      list(APPEND excluded "${suite}.*")
      if(slot)
        add_test(NAME ${suite} COMMAND "${PROJECT_SOURCE_DIR}/tools/test-slot.sh" "${MARLITH_TEST_ROOT}/slots"
                 $<TARGET_FILE:${name}> --gtest_filter=${suite}.*)
        set_tests_properties(${suite} PROPERTIES RESOURCE_GROUPS "testslot:1")
      else()
        add_test(NAME ${suite} COMMAND ${name} --gtest_filter=${suite}.*)
      endif()
      set_tests_properties(${suite} PROPERTIES LABELS "${ARG_LABEL}" TIMEOUT ${suite_timeout}
                           ENVIRONMENT "${plain_env}")
      if(serial)
        set_tests_properties(${suite} PROPERTIES RUN_SERIAL TRUE)
      endif()
    endforeach()
    string(REPLACE ";" ":" excluded "${excluded}")
    set(discover_filter TEST_FILTER "-${excluded}")
  endif()
  # The labels reach CTest as one list, escaped like the environment.
  string(REPLACE ";" "\\\\\\\\\\\\\\;" labels "${ARG_LABEL}")
  set(extra_properties "")
  if(serial)
    list(APPEND extra_properties RUN_SERIAL TRUE)
  endif()
  if(slot)
    list(APPEND extra_properties RESOURCE_GROUPS "testslot:1")
  endif()
  gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      ${discover_filter}
      PROPERTIES LABELS "${labels}" TIMEOUT ${ARG_TIMEOUT} ENVIRONMENT "${env}" ${extra_properties})
endfunction()

# marlith_tests_alone(<test names...>)
#   Tests, as ctest names them, that record the null sink (or time the
#   program against its clock to the millisecond): each runs alone,
#   with nothing beside it. Two recordings in different slots could run side
#   by side, but a recording is checked frame by frame against the mix, and
#   on a machine whose cores the other slots' tests keep busy the program or
#   its slot's sound server fall behind and lose a block. The recorder
#   (tests/support/SinkRecording.cpp) refuses to record in a slotted run
#   unless its test is named here (MARLITH_TEST_ALONE), so that a new
#   recording test cannot be forgotten.
function(marlith_tests_alone)
  get_property(count DIRECTORY PROPERTY MARLITH_TESTS_ALONE_FILES)
  if(NOT count)
    set(count 0)
  endif()
  math(EXPR count "${count} + 1")
  set_property(DIRECTORY PROPERTY MARLITH_TESTS_ALONE_FILES ${count})
  # Included by ctest after the discovered tests were added: the tests of a
  # test executable are only known once ctest has listed them.
  set(file "${CMAKE_CURRENT_BINARY_DIR}/tests-alone-${count}.cmake")
  set(text "")
  foreach(test ${ARGN})
    string(APPEND text "set_tests_properties([=[${test}]=] PROPERTIES RUN_SERIAL TRUE "
                       "ENVIRONMENT_MODIFICATION \"MARLITH_TEST_ALONE=set:1\")\n")
  endforeach()
  file(WRITE "${file}" "${text}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${file}")
endfunction()

# marlith_add_bench(<name> SOURCES <files...> DEPS <targets...> [XDISPLAY]
#                   [AUDIOSINK] [ENVIRONMENT <VAR=value...>])
#   One Google Benchmark program, run once for a moment as a test labelled
#   bench; XDISPLAY gives it a test display (a slot's), AUDIOSINK the
#   PipeWire null sink (recording its monitor, as the sound tests do) and
#   runs it alone.
function(marlith_add_bench name)
  cmake_parse_arguments(ARG "XDISPLAY;AUDIOSINK" "" "DEPS;SOURCES;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  _marlith_automoc_if_needed(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
  _marlith_common(${name})
  # Each benchmark once for a moment in the ordinary test run, so that none
  # stops building or running unnoticed; the timings come from ./bench.sh.
  if(MARLITH_BUILD_TESTS)
    # A benchmark on the display alone takes a test service slot, as the
    # tests with windows do: a display of its own, with no test's window
    # over its own (its moment's timings are not judged here). One on the
    # sink runs alone, on the first slot's services (the ones the test
    # services export), with no other sound in the sink.
    if(ARG_XDISPLAY AND NOT ARG_AUDIOSINK)
      add_test(NAME ${name} COMMAND "${PROJECT_SOURCE_DIR}/tools/test-slot.sh" "${MARLITH_TEST_ROOT}/slots"
               $<TARGET_FILE:${name}> --benchmark_min_time=0.001)
      set_tests_properties(${name} PROPERTIES RESOURCE_GROUPS "testslot:1")
    else()
      add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0.001)
    endif()
    # Under a sanitizer a benchmark runs with the tests' suppressions; it
    # checks memory errors and races but not leaks (those that draw hold
    # Mesa's lifetime allocations, which the GL tests do not check either).
    _marlith_sanitizer_env(sanitizer_env FALSE)
    set(env "MARLITH_BENCH_QUICK=1" ${sanitizer_env} ${ARG_ENVIRONMENT})
    if(ARG_XDISPLAY)
      list(APPEND env "QT_QPA_PLATFORM=xcb")
      file(WRITE "${CMAKE_BINARY_DIR}/needs-xvfb" "")
    endif()
    if(ARG_AUDIOSINK)
      file(WRITE "${CMAKE_BINARY_DIR}/needs-pipewire" "")
      list(APPEND env "MARLITH_TEST_ALONE=1")
      set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
    endif()
    set_tests_properties(${name} PROPERTIES LABELS bench ENVIRONMENT "${env}")
  endif()
endfunction()
