# The tests: the unit tests over the in-memory platform, the shell tests of
# each program, the DOS and Windows tests, and each package tested the way
# its user installs it.
if(QEB_TESTS)
  enable_testing()
endif()
if(QEB_UNIT)
  # The tool's own main, renamed, runs against the in-memory platform.
  add_library(qebtool OBJECT ${core_main})
  target_compile_definitions(qebtool PRIVATE main=qebmain)
  target_link_libraries(qebtool PRIVATE coreflags)
  add_executable(unit tests/main.cpp tests/fake.cpp tests/path_test.cpp
    tests/stream_test.cpp tests/tool_test.cpp $<TARGET_OBJECTS:qebtool>)
  target_link_libraries(unit PRIVATE qebcore GTest::gtest)
  include(GoogleTest)
  gtest_discover_tests(unit)
endif()
if(QEB_TESTS)
  add_test(NAME faults COMMAND bash ${CMAKE_SOURCE_DIR}/tests/faults.sh ${qeb_program})
  set_tests_properties(faults PROPERTIES SKIP_RETURN_CODE 77)
  add_test(NAME install COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install.sh ${CMAKE_BINARY_DIR})
  add_test(NAME e2e COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e.sh ${qeb_program})
  add_test(NAME signals COMMAND bash ${CMAKE_SOURCE_DIR}/tests/signals.sh ${qeb_program})
  set_tests_properties(signals PROPERTIES SKIP_RETURN_CODE 77)
  # The other builds of the program: the fallback on glibc, and the POSIX
  # layer alone, which cannot find its data file through a link or PATH.
  if(glibc_program)
    add_test(NAME e2e-glibc COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e.sh ${glibc_program})
  endif()
  add_test(NAME e2e-posix COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e.sh
    $<TARGET_FILE:qeb2exe-posix> argv0)
  # The same on each file system the copy treats in its own way.
  foreach(fs tmpfs ext4 xfs)
    foreach(t e2e faults signals)
      add_test(NAME ${t}-${fs} COMMAND bash ${CMAKE_SOURCE_DIR}/tests/onfs.sh ${fs}
        bash ${CMAKE_SOURCE_DIR}/tests/${t}.sh ${qeb_program})
      set_tests_properties(${t}-${fs} PROPERTIES SKIP_RETURN_CODE 77)
    endforeach()
  endforeach()
  # These do not depend on how the host program was built: run them once.
  if(NOT QEB_SANITIZE)
    list(TRANSFORM path_sources PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE fuzzed)
    add_test(NAME fuzz COMMAND bash ${CMAKE_SOURCE_DIR}/tests/fuzz.sh 30 ${fuzzed})
    set_tests_properties(fuzz PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  endif()
  if(QEB_WIN AND NOT QEB_SANITIZE)
    add_test(NAME win COMMAND bash ${CMAKE_SOURCE_DIR}/tests/win.sh ${win_dir})
    set_tests_properties(win PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
    add_test(NAME winres COMMAND bash ${CMAKE_SOURCE_DIR}/tests/winres.sh ${CMAKE_BINARY_DIR})
    set_tests_properties(winres PROPERTIES SKIP_RETURN_CODE 77)
    add_test(NAME winbreak COMMAND bash ${CMAKE_SOURCE_DIR}/tests/winbreak.sh ${win_dir})
    set_tests_properties(winbreak PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
  endif()
  # The DOS case table runs against the 8086 programs and the reference
  # alike, and a generated batch compares the two case by case.
  if(NOT QEB_SANITIZE)
    set(dos_tests)
    if(QEB_DOS)
      add_test(NAME dos COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos.sh ${dos_dir}
        ${CMAKE_SOURCE_DIR}/examples/hello.qeb)
      add_test(NAME dos8086 COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos8086.sh ${dos_dir})
      add_test(NAME dossimh COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dossimh.sh ${dos_dir})
      add_test(NAME dosbreak COMMAND bash ${CMAKE_SOURCE_DIR}/tests/break.sh ${dos_dir}
        ${QEB_NASM})
      list(APPEND dos_tests dos dos8086 dossimh dosbreak)
    endif()
    if(QEB_DOSREF)
      add_test(NAME dosref COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos.sh ${dosref_dir}
        ${CMAKE_SOURCE_DIR}/examples/hello.qeb)
      list(APPEND dos_tests dosref)
    endif()
    if(QEB_DOS AND QEB_DOSREF)
      add_test(NAME dosdiff COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dosdiff.sh ${dos_dir}
        ${dosref_dir})
      list(APPEND dos_tests dosdiff)
    endif()
    if(dos_tests)
      set_tests_properties(${dos_tests} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
    endif()
  endif()
endif()

# Each package tested the way its user installs it. The packages are
# made once, by the test that sets up the dist fixture.
if(QEB_TESTS AND NOT QEB_SANITIZE)
  add_test(NAME dist COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target dist)
  set_tests_properties(dist PROPERTIES FIXTURES_SETUP dist)
  add_test(NAME deb COMMAND bash ${CMAKE_SOURCE_DIR}/tests/deb.sh ${CMAKE_BINARY_DIR} ${QEB_MUSL})
  add_test(NAME source COMMAND bash ${CMAKE_SOURCE_DIR}/tests/srcpkg.sh ${CMAKE_BINARY_DIR})
  # Two clones in two folders, each its own build and dist, after the
  # dist fixture so that the heavy builds do not all run at once.
  add_test(NAME repro COMMAND bash ${CMAKE_SOURCE_DIR}/tests/repro.sh ${CMAKE_BINARY_DIR})
  set(pkg_tests deb source repro)
  if(QEB_DOS)
    add_test(NAME doszip COMMAND bash ${CMAKE_SOURCE_DIR}/tests/doszip.sh ${CMAKE_BINARY_DIR}
      ${CMAKE_SOURCE_DIR}/examples/hello.qeb)
    list(APPEND pkg_tests doszip)
  endif()
  if(QEB_WIN)
    add_test(NAME winzip COMMAND bash ${CMAKE_SOURCE_DIR}/tests/winzip.sh ${CMAKE_BINARY_DIR})
    list(APPEND pkg_tests winzip)
  endif()
  set_tests_properties(${pkg_tests} PROPERTIES FIXTURES_REQUIRED dist SKIP_RETURN_CODE 77
    TIMEOUT 300)
  # The first command on a machine with none of the optional parts.
  add_test(NAME minimal COMMAND bash ${CMAKE_SOURCE_DIR}/tests/minimal.sh)
  set_tests_properties(minimal PROPERTIES TIMEOUT 300)
endif()
if(QEB_TESTS)
  # Every message in every text a user reads.
  add_test(NAME docs COMMAND bash ${CMAKE_SOURCE_DIR}/tests/docs.sh ${CMAKE_BINARY_DIR})
endif()

# Every shell test reads the messages and sizes from the generated file.
get_property(all_tests DIRECTORY PROPERTY TESTS)
if(all_tests)
  set_property(TEST ${all_tests} APPEND PROPERTY ENVIRONMENT QEB_FACTS=${gen_dir}/facts.sh)
endif()
