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
