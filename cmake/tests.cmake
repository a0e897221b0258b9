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
  add_executable(unit tests/main.cpp tests/fake.cpp tests/path_test.cpp
    tests/stream_test.cpp tests/tool_test.cpp $<TARGET_OBJECTS:qebtool>)
  target_link_libraries(unit PRIVATE qebcore GTest::gtest)
  include(GoogleTest)
  gtest_discover_tests(unit TEST_PREFIX unit. PROPERTIES LABELS unit)
  # The signal guard of the real layers, read back through the C library.
  if(qeb_platform STREQUAL linux)
    add_library(guardlayer OBJECT src/posix.cpp src/linux.cpp)
    add_executable(guard tests/main.cpp tests/guard_test.cpp $<TARGET_OBJECTS:guardlayer>)
    target_link_libraries(guard PRIVATE GTest::gtest)
    gtest_discover_tests(guard TEST_PREFIX unit. PROPERTIES LABELS unit)
  endif()
endif()
if(QEB_TESTS AND qeb_platform STREQUAL linux)
  add_test(NAME faults COMMAND bash ${CMAKE_SOURCE_DIR}/tests/faults.sh ${qeb_program})
  set_tests_properties(faults PROPERTIES SKIP_RETURN_CODE 77)
  add_test(NAME install COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install.sh ${CMAKE_BINARY_DIR})
  add_test(NAME e2e COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e.sh ${qeb_program})
  add_test(NAME signals COMMAND bash ${CMAKE_SOURCE_DIR}/tests/signals.sh ${qeb_program})
  set_tests_properties(signals PROPERTIES SKIP_RETURN_CODE 77)
  # How the program finds its own file: also with /proc hidden, but for
  # the sanitizers, which cannot start without it.
  add_test(NAME self COMMAND bash ${CMAKE_SOURCE_DIR}/tests/self.sh ${qeb_program})
  if(NOT QEB_SANITIZE)
    add_test(NAME self-noproc COMMAND bash ${CMAKE_SOURCE_DIR}/tests/self.sh ${qeb_program} noproc)
    set_tests_properties(self-noproc PROPERTIES SKIP_RETURN_CODE 77)
  endif()
  # The other builds of the program: the fallback on glibc, and the POSIX
  # layer alone, which knows its own file only by the name it was started
  # by.
  if(glibc_program)
    add_test(NAME e2e-glibc COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e.sh ${glibc_program})
    add_test(NAME self-glibc COMMAND bash ${CMAKE_SOURCE_DIR}/tests/self.sh ${glibc_program})
  endif()
  add_test(NAME e2e-posix COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e.sh $<TARGET_FILE:qeb2exe-posix>)
  # Its guard sets signals the C library's way, which cannot reach those
  # below SIGRTMIN that the C library keeps (32 and 33 on glibc): a few
  # POSIX names, SIGPOLL (SIGIO) and real-time signals from SIGRTMIN on.
  add_test(NAME signals-posix COMMAND bash ${CMAKE_SOURCE_DIR}/tests/signals.sh
    $<TARGET_FILE:qeb2exe-posix> HUP TERM USR1 IO 34 35 40 63 64)
  set_tests_properties(signals-posix PROPERTIES SKIP_RETURN_CODE 77)
  add_test(NAME self-posix COMMAND bash ${CMAKE_SOURCE_DIR}/tests/self.sh
    $<TARGET_FILE:qeb2exe-posix> argv0)
  # The same on each file system the copy treats in its own way.
  foreach(fs tmpfs ext4 xfs)
    foreach(t e2e faults signals)
      add_test(NAME ${t}-${fs} COMMAND bash ${CMAKE_SOURCE_DIR}/tests/onfs.sh ${fs}
        bash ${CMAKE_SOURCE_DIR}/tests/${t}.sh ${qeb_program})
      set_tests_properties(${t}-${fs} PROPERTIES SKIP_RETURN_CODE 77)
    endforeach()
  endforeach()
elseif(QEB_TESTS AND qeb_platform STREQUAL posix)
  add_test(NAME e2e COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e.sh ${qeb_program} argv0)
endif()
if(QEB_TESTS)
  # These do not depend on how the host program was built: run them once.
  if(NOT QEB_SANITIZE)
    list(TRANSFORM path_sources PREPEND ${CMAKE_SOURCE_DIR}/ OUTPUT_VARIABLE fuzzed)
    add_test(NAME fuzz COMMAND bash ${CMAKE_SOURCE_DIR}/tests/fuzz.sh 30 ${fuzzed})
    set_tests_properties(fuzz PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
    # One list of flags for every program.
    add_test(NAME flags COMMAND bash ${CMAKE_SOURCE_DIR}/tests/flags.sh ${CMAKE_SOURCE_DIR})
    set_tests_properties(flags PROPERTIES TIMEOUT 300)
  endif()
  # The Linux program on every architecture a cross compiler is here for,
  # under the emulator.
  if(NOT CMAKE_CROSSCOMPILING AND qeb_platform STREQUAL linux AND NOT QEB_SANITIZE)
    # With a runtime image a package may hold, each architecture's Debian
    # package is made with it and checked too.
    if(standin)
      set(cross_data "")
    else()
      set(cross_data ${data_file})
    endif()
    add_test(NAME cross COMMAND bash ${CMAKE_SOURCE_DIR}/tests/cross.sh ${CMAKE_BINARY_DIR}/cross ${cross_data})
    set_tests_properties(cross PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 3600)
  endif()
  # The Windows program, the cross-built one or the main one.
  if(win_main_dir)
    set(win_dir ${win_main_dir})
  endif()
  if((QEB_WIN OR win_main_dir) AND NOT QEB_SANITIZE)
    add_test(NAME win COMMAND bash ${CMAKE_SOURCE_DIR}/tests/win.sh ${win_dir})
    set_tests_properties(win PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
    add_test(NAME winbreak COMMAND bash ${CMAKE_SOURCE_DIR}/tests/winbreak.sh ${win_dir})
    set_tests_properties(winbreak PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
    if(QEB_WIN)
      add_test(NAME winres COMMAND bash ${CMAKE_SOURCE_DIR}/tests/winres.sh ${CMAKE_BINARY_DIR})
      set_tests_properties(winres PROPERTIES SKIP_RETURN_CODE 77)
    endif()
  endif()
  # The DOS case table runs against the 8086 programs, their guarded
  # assembly and the reference alike, and a generated batch compares the
  # shipped and the guarded programs with the reference case by case.
  if(NOT QEB_SANITIZE)
    set(dos_tests)
    if(QEB_DOS)
      add_test(NAME dos COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos.sh ${dos_dir}
        ${CMAKE_SOURCE_DIR}/examples/hello.qeb ${QEB_NASM})
      add_test(NAME dosguard COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos.sh ${dosguard_dir}
        ${CMAKE_SOURCE_DIR}/examples/hello.qeb ${QEB_NASM})
      add_test(NAME dos8086 COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos8086.sh ${dos_dir}
        ${dosguard_dir})
      add_test(NAME dossimh COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dossimh.sh ${dos_dir})
      add_test(NAME dosnames COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dosnames.sh ${dos_dir})
      add_test(NAME dosbreak COMMAND bash ${CMAKE_SOURCE_DIR}/tests/break.sh ${dos_dir}
        ${QEB_NASM})
      add_test(NAME dosbreakguard COMMAND bash ${CMAKE_SOURCE_DIR}/tests/break.sh
        ${dosguard_dir} ${QEB_NASM})
      list(APPEND dos_tests dos dosguard dos8086 dossimh dosnames dosbreak dosbreakguard)
    endif()
    if(QEB_DOSREF)
      add_test(NAME dosref COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dos.sh ${dosref_dir}
        ${CMAKE_SOURCE_DIR}/examples/hello.qeb ${QEB_NASM})
      list(APPEND dos_tests dosref)
    endif()
    if(QEB_DOS AND QEB_DOSREF)
      add_test(NAME dosdiff COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dosdiff.sh ${dos_dir}
        ${dosref_dir})
      add_test(NAME dosdiffguard COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dosdiff.sh
        ${dosguard_dir} ${dosref_dir})
      # Every DOS call of a run failed, cut short or interrupted in turn,
      # in the shipped and the guarded programs.
      add_test(NAME dosfault COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dosfault.sh ${dos_dir}
        ${dosref_dir} ${QEB_NASM})
      add_test(NAME dosfaultguard COMMAND bash ${CMAKE_SOURCE_DIR}/tests/dosfault.sh
        ${dosguard_dir} ${dosref_dir} ${QEB_NASM})
      list(APPEND dos_tests dosdiff dosdiffguard dosfault dosfaultguard)
    endif()
    if(dos_tests)
      set_tests_properties(${dos_tests} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
    endif()
  endif()
endif()

# Each package tested the way its user installs it. The packages are
# made once, by the test that sets up the dist fixture. dist refuses the
# stand-in image, so a build that has it has no package to test.
if(QEB_TESTS AND NOT QEB_SANITIZE AND standin)
  add_test(NAME dist COMMAND bash -c "echo 'SKIPPED: no packages: ${standin_why}'; exit 77")
  set_tests_properties(dist PROPERTIES SKIP_RETURN_CODE 77)
endif()
if(QEB_TESTS AND NOT QEB_SANITIZE AND NOT standin)
  add_test(NAME dist COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target dist)
  set_tests_properties(dist PROPERTIES FIXTURES_SETUP dist)
  add_test(NAME source COMMAND bash ${CMAKE_SOURCE_DIR}/tests/srcpkg.sh ${CMAKE_BINARY_DIR})
  # Two clones in two folders, each its own build and dist, after the
  # dist fixture so that the heavy builds do not all run at once.
  add_test(NAME repro COMMAND bash ${CMAKE_SOURCE_DIR}/tests/repro.sh ${CMAKE_BINARY_DIR})
  set(pkg_tests source repro)
  if(qeb_deb)
    add_test(NAME deb COMMAND bash ${CMAKE_SOURCE_DIR}/tests/deb.sh ${CMAKE_BINARY_DIR} ${QEB_MUSL})
    set_tests_properties(deb PROPERTIES RESOURCE_LOCK dpkg)
    # The label and the program's architecture, a check that takes any
    # build's folder, a cross build's too.
    add_test(NAME debarch COMMAND bash ${CMAKE_SOURCE_DIR}/tests/debarch.sh ${CMAKE_BINARY_DIR})
    list(APPEND pkg_tests deb debarch)
  endif()
  if(QEB_DOS)
    add_test(NAME doszip COMMAND bash ${CMAKE_SOURCE_DIR}/tests/doszip.sh ${CMAKE_BINARY_DIR}
      ${CMAKE_SOURCE_DIR}/examples/hello.qeb)
    list(APPEND pkg_tests doszip)
  endif()
  if(win_files)
    add_test(NAME winzip COMMAND bash ${CMAKE_SOURCE_DIR}/tests/winzip.sh ${CMAKE_BINARY_DIR})
    list(APPEND pkg_tests winzip)
  endif()
  set_tests_properties(${pkg_tests} PROPERTIES FIXTURES_REQUIRED dist SKIP_RETURN_CODE 77
    TIMEOUT 300)
endif()
if(QEB_TESTS AND NOT QEB_SANITIZE)
  # The first command on a machine with none of the optional parts.
  add_test(NAME minimal COMMAND bash ${CMAKE_SOURCE_DIR}/tests/minimal.sh)
  set_tests_properties(minimal PROPERTIES TIMEOUT 300)
  # Every message in every text a user reads, and the documented DOSBox
  # commands, which need the plain build's DOS runtime: once, here.
  add_test(NAME docs COMMAND bash ${CMAKE_SOURCE_DIR}/tests/docs.sh ${CMAKE_BINARY_DIR})
endif()

# Every shell test reads the messages and sizes from the generated file,
# and ends with 77 where it or a part of it could not run: skipped, never
# passed.
get_property(all_tests DIRECTORY PROPERTY TESTS)
if(all_tests)
  set_property(TEST ${all_tests} APPEND PROPERTY ENVIRONMENT QEB_FACTS=${gen_dir}/facts.sh)
  set_property(TEST ${all_tests} PROPERTY SKIP_RETURN_CODE 77)
endif()
# A program for another processor runs under the emulator ctest runs the
# unit tests with, named to the shell tests too (binfmt_misc, which would
# do it unasked, is the whole machine's), unless this machine runs it as
# it is.
if(all_tests AND CMAKE_CROSSCOMPILING_EMULATOR AND NOT CMAKE_HOST_SYSTEM_PROCESSOR IN_LIST qeb_runs_on)
  list(JOIN CMAKE_CROSSCOMPILING_EMULATOR " " launch)
  set_property(TEST ${all_tests} APPEND PROPERTY ENVIRONMENT "QEB_LAUNCH=${launch}")
endif()

# The groups, one label a test, for ctest -L (the README lists them);
# the unit tests are also named unit.*. program is what tests/cross.sh
# runs of each architecture's build.
foreach(t ${all_tests})
  if(t MATCHES "^(dist|source|repro|deb|debarch|doszip|winzip)$")
    set(group packages)
  elseif(t MATCHES "-(tmpfs|ext4|xfs)$")
    set(group fs)
  elseif(t MATCHES "^(e2e|e2e-glibc|e2e-posix|signals|faults)$")
    set(group program)
  elseif(t MATCHES "^(self.*|signals-posix|install)$")
    set(group linux)
  elseif(t MATCHES "^dos")
    set(group dos)
  elseif(t MATCHES "^win")
    set(group win)
  elseif(t MATCHES "^(cross|fuzz|docs)$")
    set(group ${t})
  elseif(t MATCHES "^(minimal|flags)$")
    set(group build)
  else()
    message(FATAL_ERROR "test ${t} is in no group")
  endif()
  set_property(TEST ${t} PROPERTY LABELS ${group})
endforeach()
