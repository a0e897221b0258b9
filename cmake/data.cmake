# The tool looks for its data file beside itself, so it works from here.
# build/qebbase.dat is the one data file every package ships.
set(QEB_DATA "" CACHE FILEPATH
  "Runtime image for every program and package (empty: the demonstration)")
if(QEB_DATA)
  set(data_file ${QEB_DATA})
  if(NOT EXISTS ${data_file} OR IS_DIRECTORY ${data_file})
    message(FATAL_ERROR "QEB_DATA: no such file: ${data_file}")
  endif()
else()
  set(data_file ${default_data})
endif()
message(STATUS "qeb2exe: runtime image: ${data_file}")
# The stand-in is a text file, no DOS program: no package may hold it,
# under any name it is given.
file(REAL_PATH ${data_file} real_data)
file(REAL_PATH ${CMAKE_SOURCE_DIR}/examples/qebbase.dat real_standin)
set(standin OFF)
if(real_data STREQUAL real_standin)
  set(standin ON)
  set(standin_why "the runtime image is the stand-in examples/qebbase.dat, a text file and no DOS program, so no program a package made would run.")
  if(QEB_SANITIZE)
    string(APPEND standin_why " The sanitizer build makes no DOS programs; the plain build makes the packages")
  elseif(QEB_NASM)
    string(APPEND standin_why " Configure again with the DOS programs on (-DQEB_DOS=AUTO) for the demonstration runtime, or give your own image with -DQEB_DATA=FILE")
  else()
    string(APPEND standin_why " Install nasm (for the demonstration runtime) and configure again, or give your own image with -DQEB_DATA=FILE")
  endif()
endif()
# A build with an image of its own has a version of its own, so that no
# package it makes can pass for the released one.
set(QEB_VERSION ${PROJECT_VERSION})
if(QEB_DATA)
  set(QEB_VERSION ${PROJECT_VERSION}+local)
endif()
# image_text(VAR SUBJECT SEE WIDTH INDENT): what SUBJECT, the runtime image
# a text goes with, is, and where that text tells how to use another: one
# paragraph, broken into lines of at most WIDTH columns, each led by INDENT.
function(image_text var subject see width indent)
  if(QEB_DATA)
    set(text "${subject} is not the released demonstration: it is a runtime image of the builder's own, given to the build with QEB_DATA, and the version, ${QEB_VERSION}, says so. To use another, see ${see}.")
  else()
    set(text "${subject} is a demonstration: the program it makes prints the text appended to it. For real use, put your own runtime image in its place (see ${see}).")
  endif()
  string(REPLACE " " ";" words "${text}")
  set(out "")
  set(line "")
  foreach(w ${words})
    string(LENGTH "${line} ${w}" n)
    if(line STREQUAL "")
      set(line "${indent}${w}")
    elseif(n GREATER width)
      string(APPEND out "${line}\n")
      set(line "${indent}${w}")
    else()
      string(APPEND line " ${w}")
    endif()
  endforeach()
  string(APPEND out "${line}")
  set(${var} "${out}" PARENT_SCOPE)
endfunction()
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/qebbase.dat
  COMMAND ${CMAKE_COMMAND} -E copy ${data_file} ${CMAKE_BINARY_DIR}/qebbase.dat
  DEPENDS ${data_file})
if(QEB_WIN)
  add_custom_command(OUTPUT ${win_dir}/qebbase.dat
    COMMAND ${CMAKE_COMMAND} -E copy ${data_file} ${win_dir}/qebbase.dat
    DEPENDS ${data_file} ${win_dir}/qeb2exe.exe)
endif()
# One target for every generated file, so that no rule runs twice.
add_custom_target(data ALL DEPENDS ${CMAKE_BINARY_DIR}/qebbase.dat ${dos_outputs}
  ${dosref_outputs} ${win_outputs})
