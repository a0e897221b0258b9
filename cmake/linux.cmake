# The Linux program: the POSIX layer over the Linux one. With Debian's
# musl (musl-tools) it is compiled against musl's headers and linked
# statically with musl, which starts faster than a static glibc program
# and is a twentieth of its size; the core and the layers need nothing of
# libstdc++. Without musl, and for the sanitizers, it is linked the system
# way. Either way, without the dynamic loader's start-up: linked
# statically, the program starts in about half the time.
set(linux_sources ${core_sources} src/posix.cpp src/linux.cpp)
# host_program(TARGET SOURCE...): the program built by the system's own
# toolchain, into a folder of its own unless it is the main one.
function(host_program name)
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE coreflags)
  if(QEB_STATIC AND NOT QEB_SANITIZE)
    target_link_options(${name} PRIVATE -static $<$<CONFIG:Release>:-s>)
  else()
    target_link_options(${name} PRIVATE -Wl,--as-needed)
  endif()
endfunction()
if(QEB_MUSL)
  # The Debian source the C library came from, for the package's fields:
  # the build architecture's musl-dev, one of several on a multiarch host.
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_arch
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND dpkg-query -W "--showformat=\${source:Version}" musl-dev:${deb_arch}
    OUTPUT_VARIABLE QEB_MUSL_VERSION ERROR_QUIET)
  message(STATUS "Linux program: musl ${QEB_MUSL_VERSION}, static")
  # Only the kernel's own headers are taken from the system, beside musl's:
  # none of glibc's can stand in for one that musl lacks.
  set(kernel_inc ${CMAKE_BINARY_DIR}/musl/kernel)
  file(MAKE_DIRECTORY ${kernel_inc})
  foreach(d /usr/include/linux /usr/include/asm-generic
      /usr/include/${CMAKE_LIBRARY_ARCHITECTURE}/asm)
    get_filename_component(name ${d} NAME)
    file(CREATE_LINK ${d} ${kernel_inc}/${name} SYMBOLIC)
  endforeach()
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=include
    OUTPUT_VARIABLE gcc_inc OUTPUT_STRIP_TRAILING_WHITESPACE)
  cross_objects(musl_objs ${CMAKE_BINARY_DIR}/musl musl ${CMAKE_CXX_COMPILER}
    "-std=c++17;-O2;-nostdinc;-isystem;${QEB_MUSL_INCLUDE};-isystem;${gcc_inc};-idirafter;${kernel_inc}"
    ${linux_sources})
  set(musl_program ${CMAKE_BINARY_DIR}/musl/qeb2exe)
  add_custom_command(OUTPUT ${musl_program}
    COMMAND ${QEB_MUSL_GCC} -static -s -o ${musl_program} ${musl_objs}
    DEPENDS ${musl_objs}
    COMMENT "musl: linking qeb2exe")
  # Copied to build/qeb2exe by the target, not by a rule for that file:
  # make would take a file rule of the target's own name for the target.
  set(qeb_program ${CMAKE_BINARY_DIR}/qeb2exe)
  add_custom_target(qeb2exe ALL
    COMMAND ${CMAKE_COMMAND} -E copy_if_different ${musl_program} ${qeb_program}
    DEPENDS ${musl_program})
  # The same program on glibc, so that the build without musl stays tried.
  host_program(qeb2exe-glibc ${linux_sources})
  set_target_properties(qeb2exe-glibc PROPERTIES OUTPUT_NAME qeb2exe
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/glibc)
  set(glibc_program $<TARGET_FILE:qeb2exe-glibc>)
else()
  message(STATUS "Linux program: glibc")
  host_program(qeb2exe ${linux_sources})
  set(qeb_program $<TARGET_FILE:qeb2exe>)
endif()
# The POSIX layer alone, with nothing that only Linux has, as a system
# that offers POSIX alone would build it: tried by the end-to-end tests.
host_program(qeb2exe-posix ${core_sources} src/posix.cpp src/bare.cpp src/nocopy.cpp
  src/noself.cpp)
target_compile_options(qeb2exe-posix PRIVATE -U_GNU_SOURCE -D_POSIX_C_SOURCE=200809L)
set_target_properties(qeb2exe-posix PROPERTIES OUTPUT_NAME qeb2exe
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/posix)
