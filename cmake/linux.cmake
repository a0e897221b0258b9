# The Linux program: the POSIX layer over the Linux one. With Debian's
# musl (musl-tools) it is compiled against musl's headers and linked
# statically with musl, which starts faster than a static glibc program
# and is a twentieth of its size; the core and the layers need nothing of
# libstdc++. Without musl, and for the sanitizers, it is linked the system
# way. Either way, without the dynamic loader's start-up: linked
# statically, the program starts in about half the time.
set(linux_sources ${core_sources} src/posix.cpp src/linux.cpp)
# A static program's pages laid out for a run of a millisecond, where each
# page first touched costs a fault: code and read-only data in one segment
# and the written data in one other (no separate code segment, no
# read-only-after-relocation part: a static program has no relocations to
# guard), and .bss sorted by name, so that the big buffers go last (see
# src/posix.h). A typical run then takes 4 to 5 page faults, not 14.
set(static_layout -Wl,--sort-section=name -Wl,-z,norelro -Wl,-z,noseparate-code)
# host_program(TARGET SOURCE...): the program built by the system's own
# toolchain, into a folder of its own unless it is the main one.
function(host_program name)
  add_executable(${name} ${ARGN})
  if(QEB_STATIC AND NOT QEB_SANITIZE)
    target_link_options(${name} PRIVATE -static ${static_layout} $<$<CONFIG:Release>:-s>)
  else()
    target_link_options(${name} PRIVATE -Wl,--as-needed)
  endif()
endfunction()
if(NOT qeb_platform STREQUAL linux)
  # No Linux program.
elseif(QEB_MUSL)
  # The Debian source the C library came from, for the package's fields:
  # that of the package, for this architecture, that owns the header used.
  # Asked for musl-dev alone, dpkg-query gives every architecture's.
  execute_process(COMMAND dpkg-query -S ${QEB_MUSL_INCLUDE}/stdio.h
    OUTPUT_VARIABLE owner ERROR_QUIET)
  string(REGEX REPLACE ":? .*" "" owner "${owner}")
  string(REGEX REPLACE ":$" "" owner "${owner}")
  set(QEB_MUSL_VERSION "")
  if(owner)
    execute_process(COMMAND dpkg-query -W "--showformat=\${source:Version}" ${owner}
      OUTPUT_VARIABLE QEB_MUSL_VERSION ERROR_QUIET)
  endif()
  if(owner)
    message(STATUS "Linux program: musl ${QEB_MUSL_VERSION} (${owner}), static")
  else()
    message(STATUS "Linux program: musl from ${QEB_MUSL_INCLUDE}, static")
  endif()
  # Only the kernel's own headers are taken from the system, beside musl's:
  # none of glibc's can stand in for one that musl lacks. A cross
  # compiler's are in its own folder, /usr/TRIPLET/include.
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -dumpmachine
    OUTPUT_VARIABLE triplet OUTPUT_STRIP_TRAILING_WHITESPACE)
  find_path(QEB_KERNEL_INCLUDE linux/magic.h PATHS /usr/${triplet}/include /usr/include
    NO_DEFAULT_PATH REQUIRED)
  find_path(QEB_KERNEL_ASM asm/unistd.h PATHS /usr/${triplet}/include
    /usr/include/${CMAKE_LIBRARY_ARCHITECTURE} NO_DEFAULT_PATH REQUIRED)
  set(kernel_inc ${CMAKE_BINARY_DIR}/musl/kernel)
  file(MAKE_DIRECTORY ${kernel_inc})
  foreach(d ${QEB_KERNEL_INCLUDE}/linux ${QEB_KERNEL_INCLUDE}/asm-generic ${QEB_KERNEL_ASM}/asm)
    get_filename_component(name ${d} NAME)
    file(CREATE_LINK ${d} ${kernel_inc}/${name} SYMBOLIC)
  endforeach()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
    OUTPUT_VARIABLE gcc_inc OUTPUT_STRIP_TRAILING_WHITESPACE)
  cross_objects(musl_objs ${CMAKE_BINARY_DIR}/musl musl ${CMAKE_CXX_COMPILER}
    "-O2;-nostdinc;-isystem;${QEB_MUSL_INCLUDE};-isystem;${gcc_inc};-idirafter;${kernel_inc}"
    ${linux_sources})
  set(musl_program ${CMAKE_BINARY_DIR}/musl/qeb2exe)
  add_custom_command(OUTPUT ${musl_program}
    COMMAND ${QEB_MUSL_GCC} -static -s ${static_layout} -o ${musl_program} ${musl_objs}
    DEPENDS ${musl_objs}
    COMMENT "musl: linking qeb2exe")
  # Copied to build/qeb2exe by the target, not by a rule for that file:
  # make would take a file rule of the target's own name for the target.
  set(qeb_program ${CMAKE_BINARY_DIR}/qeb2exe)
  add_custom_target(qeb2exe ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${musl_program} ${qeb_program}
    DEPENDS ${musl_program})
  # The same program on glibc, so that the build without musl stays tried.
  if(QEB_TESTS)
    host_program(qeb2exe-glibc ${linux_sources})
    set_target_properties(qeb2exe-glibc PROPERTIES OUTPUT_NAME qeb2exe
      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/glibc)
    set(glibc_program $<TARGET_FILE:qeb2exe-glibc>)
  endif()
else()
  message(STATUS "Linux program: glibc")
  host_program(qeb2exe ${linux_sources})
  set(qeb_program $<TARGET_FILE:qeb2exe>)
endif()
# The POSIX layer alone, with nothing that only Linux has, as a system
# that offers POSIX alone would build it: the main program there, and on
# Linux a program of its own, tried by the end-to-end tests.
set(posix_sources ${core_sources} src/posix.cpp src/bare.cpp src/nocopy.cpp)
if(qeb_platform STREQUAL posix)
  host_program(qeb2exe ${posix_sources})
  set(qeb_program $<TARGET_FILE:qeb2exe>)
  set(posix_target qeb2exe)
elseif(qeb_platform STREQUAL linux AND QEB_TESTS)
  host_program(qeb2exe-posix ${posix_sources})
  set_target_properties(qeb2exe-posix PROPERTIES OUTPUT_NAME qeb2exe
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/posix)
  set(posix_target qeb2exe-posix)
endif()
if(posix_target)
  target_compile_options(${posix_target} PRIVATE -U_GNU_SOURCE -D_POSIX_C_SOURCE=200809L)
endif()
