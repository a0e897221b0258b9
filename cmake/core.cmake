# The one list of flags every program is compiled from, the host builds
# and the cross builds alike (cross_objects below reads it): the language,
# warnings as errors, no exceptions or RTTI (the core needs no hosted C++
# library: the DOS build compiles it freestanding), and the definitions.
# Each platform adds its own flags after these. Then the core's sources,
# listed once, and the one way the cross builds compile their objects.
add_compile_options(-std=c++17 -Wall -Wextra -Werror -fno-exceptions -fno-rtti)
# Files of 2 GiB and more on 32-bit systems too.
add_compile_definitions(_FILE_OFFSET_BITS=64)
if(QEB_SANITIZE)
  # The host build alone: the sanitizer build makes no cross builds.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# The core's sources, listed once for every program: the tool itself
# (main and the assembly stage), then what it builds on.
set(core_main QEB2EXE.cpp)
set(path_sources src/path.cpp) # the path rules, which the fuzz test builds alone
set(core_lib src/stream.cpp ${path_sources})
set(core_sources ${core_main} ${core_lib})
# Only the unit tests link it: built when they are.
add_library(qebcore STATIC EXCLUDE_FROM_ALL ${core_lib})

# Both cross builds work alike: one custom command per object, with the
# compiler's own depfile so a header change rebuilds what includes it, then
# one link command. No toolchain file or sub-project is needed, since each
# program is a handful of sources built with one compiler and fixed flags.
# cross_objects(VAR DIR NAME COMPILER FLAGS SOURCE...): VAR gets the objects,
# compiled from the common list as it stands when this is called, then the
# platform's FLAGS.
function(cross_objects var dir what cc flags)
  get_directory_property(common DIRECTORY ${CMAKE_SOURCE_DIR} COMPILE_OPTIONS)
  get_directory_property(defs DIRECTORY ${CMAKE_SOURCE_DIR} COMPILE_DEFINITIONS)
  list(TRANSFORM defs PREPEND -D)
  set(objs)
  foreach(src ${ARGN})
    string(REPLACE "/" "_" name ${src})
    set(obj ${dir}/obj/${name}.o)
    add_custom_command(OUTPUT ${obj}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}/obj
      COMMAND ${cc} ${common} ${defs} ${flags}
        -MD -MF ${obj}.d -c ${CMAKE_SOURCE_DIR}/${src} -o ${obj}
      DEPENDS ${CMAKE_SOURCE_DIR}/${src}
      DEPFILE ${obj}.d
      COMMENT "${what}: compiling ${src}")
    list(APPEND objs ${obj})
  endforeach()
  set(${var} ${objs} PARENT_SCOPE)
endfunction()
