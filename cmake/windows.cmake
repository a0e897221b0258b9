# The Windows program, cross-built with mingw-w64 when it is installed:
# the same core over the Win32 layer, linked statically into one file,
# with no link time in its header so that the same sources give the same
# bytes.
if(QEB_WIN)
  set(win_dir ${CMAKE_BINARY_DIR}/win)
  set(win_flags -O2)
  # The layer's wmain takes the wide command line and hands the core's
  # main, renamed, the arguments in UTF-8.
  cross_objects(core_objs ${win_dir} Windows ${QEB_MINGW} "${win_flags};-Dmain=qebmain"
    ${core_sources})
  cross_objects(layer_objs ${win_dir} Windows ${QEB_MINGW} "${win_flags}" src/win.cpp src/nocopy.cpp)
  set(win_objs ${core_objs} ${layer_objs})
  # A version resource, from project()'s version, when mingw's windres is
  # here; without it the program is the same but for the resource.
  find_program(QEB_WINDRES x86_64-w64-mingw32-windres)
  if(QEB_WINDRES)
    set(v ${PROJECT_VERSION}.0.0.0)
    string(REGEX MATCH "^[0-9]+[.][0-9]+[.][0-9]+[.][0-9]+" v ${v})
    string(REPLACE "." "," win_version ${v})
    # Filled in once the whole file is read, so that the packages' summary,
    # set further down, is known.
    cmake_language(DEFER CALL configure_file ${CMAKE_SOURCE_DIR}/src/win.rc.in
      ${win_dir}/version.rc @ONLY)
    add_custom_command(OUTPUT ${win_dir}/obj/version.o
      COMMAND ${CMAKE_COMMAND} -E make_directory ${win_dir}/obj
      COMMAND ${QEB_WINDRES} -O coff -i ${win_dir}/version.rc -o ${win_dir}/obj/version.o
      DEPENDS ${win_dir}/version.rc
      COMMENT "Windows: the version resource")
    list(APPEND win_objs ${win_dir}/obj/version.o)
  else()
    message(STATUS "Windows: x86_64-w64-mingw32-windres not found, so qeb2exe.exe has no version resource")
  endif()
  add_custom_command(OUTPUT ${win_dir}/qeb2exe.exe
    COMMAND ${QEB_MINGW} -s -static -municode -Wl,--no-insert-timestamp -o ${win_dir}/qeb2exe.exe ${win_objs}
    DEPENDS ${win_objs}
    COMMENT "Windows: linking qeb2exe.exe")
  set(win_outputs ${win_dir}/qeb2exe.exe ${win_dir}/qebbase.dat)
endif()

# Built for Windows itself (a native build, or cmake/toolchains/mingw.cmake),
# the Windows program is the main program: the same core and layer, built
# by this toolchain, with the same link as the cross build above.
if(qeb_platform STREQUAL windows)
  add_library(winmain OBJECT ${core_main})
  target_compile_definitions(winmain PRIVATE main=qebmain)
  add_executable(qeb2exe src/win.cpp src/nocopy.cpp ${core_lib} $<TARGET_OBJECTS:winmain>)
  target_link_options(qeb2exe PRIVATE -static -municode -Wl,--no-insert-timestamp
    $<$<CONFIG:Release>:-s>)
  set(qeb_program $<TARGET_FILE:qeb2exe>)
  set(win_main_dir ${CMAKE_BINARY_DIR})
endif()
