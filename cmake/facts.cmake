# Every message and size stands once in the sources; the shell tests
# (gen/facts.sh) and the assembly program (gen/facts.inc) read them from
# files generated here, so that a missed copy cannot go stale.
set(gen_dir ${CMAKE_BINARY_DIR}/gen)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  src/messages.def runtime/messages.def src/sizes.h src/names.h)
set(facts_from "src/messages.def, runtime/messages.def, src/sizes.h and src/names.h")
set(facts_sh "# Generated from ${facts_from}.\n")
set(facts_inc "; Generated from ${facts_from}.\n")
# facts(FILE SH INC): each message of FILE as SH_NAME for the shell and
# INC_NAME for NASM.
function(facts file sh inc)
  file(STRINGS ${file} lines REGEX "^MSG")
  foreach(line ${lines})
    # Texts hold nothing a shell quote, a printf format or a NASM string
    # would read otherwise: no quotes, no %, no escape but the newline.
    if(NOT line MATCHES "^MSG\\(([a-z]+), \"(([^\"'%`\\]|\\\\n)*)\"\\)$")
      message(FATAL_ERROR "${file}: cannot read: ${line}")
    endif()
    string(TOUPPER ${CMAKE_MATCH_1} name)
    string(APPEND facts_sh "${sh}_${name}='${CMAKE_MATCH_2}'\n")
    string(APPEND facts_inc "%define ${inc}_${name} `${CMAKE_MATCH_2}`\n")
  endforeach()
  set(facts_sh "${facts_sh}" PARENT_SCOPE)
  set(facts_inc "${facts_inc}" PARENT_SCOPE)
endfunction()
facts(src/messages.def M MSG)
facts(runtime/messages.def RT RTMSG)
file(STRINGS src/sizes.h lines REGEX "^[ \t]+[A-Z]+ = [0-9]+,")
foreach(line ${lines})
  string(REGEX MATCH "([A-Z]+) = ([0-9]+)" line "${line}")
  string(APPEND facts_sh "${CMAKE_MATCH_1}=${CMAKE_MATCH_2}\n")
  string(APPEND facts_inc "%assign ${CMAKE_MATCH_1} ${CMAKE_MATCH_2}\n")
endforeach()
# The names: NASM reads C's escapes in a backquoted string alike; the
# shell takes the text itself.
file(STRINGS src/names.h lines REGEX "^#define [A-Z]+ \"")
foreach(line ${lines})
  if(NOT line MATCHES "^#define ([A-Z]+) \"(([^\"'%`\\]|\\\\)*)\"$")
    message(FATAL_ERROR "src/names.h: cannot read: ${line}")
  endif()
  set(name ${CMAKE_MATCH_1})
  set(text "${CMAKE_MATCH_2}")
  string(APPEND facts_inc "%define ${name} `${text}`\n")
  string(REPLACE "\\\\" "\\" text "${text}")
  string(APPEND facts_sh "${name}='${text}'\n")
endforeach()
file(CONFIGURE OUTPUT ${gen_dir}/facts.sh CONTENT "${facts_sh}" @ONLY)
file(CONFIGURE OUTPUT ${gen_dir}/facts.inc CONTENT "${facts_inc}" @ONLY)
