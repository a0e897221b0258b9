# The packages, run by the dist target as cmake -P with:
#   SRC    the source tree
#   OUT    the folder the packages go to (emptied first)
#   NAME   the tarball's name and top folder, qeb2exe-VERSION
#   ZIP    where the DOS package's SOURCES.ZIP goes; empty: none
#   CPACK, BUILD  cpack and the build it packs; empty: the sources alone
#
# The sources are exactly the files git tracks, plus MANIFEST, their list.
# Outside a git checkout (an unpacked tarball) MANIFEST says what they
# are. A tree with neither (a git archive, a forge's download) gets the
# binary packages alone: which of its files are sources is not known.
# A checkout git refuses, as another user owns it, stops dist, which says
# how to let git read it.
# Every time stamp is SOURCE_DATE_EPOCH; when that is not set, the last
# commit's time, or outside git the time MANIFEST carries (the tarball's
# own), or without either the date of the changelog's latest entry.
# Names are sorted and owners are root, so the same sources give the
# same bytes wherever they are.

foreach(v SRC OUT NAME)
  if(NOT ${v})
    message(FATAL_ERROR "dist.cmake: ${v} is not set")
  endif()
endforeach()
find_program(git git)
set(ingit OFF)
if(git)
  # A tarball unpacked inside some other checkout is no checkout itself.
  # Git refuses a tree another user owns ("dubious ownership"): asked
  # again, for the top folder alone, with every folder taken as safe, it
  # tells such a tree from no git tree at all. Nothing else is read from
  # a refused tree: its own settings could run commands of its owner's.
  execute_process(COMMAND ${CMAKE_COMMAND} -E env LC_ALL=C
      ${git} -C ${SRC} rev-parse --show-toplevel
    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE
    ERROR_VARIABLE err ERROR_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE st)
  set(refused OFF)
  if(NOT st EQUAL 0)
    execute_process(COMMAND ${git} -c safe.directory=* -C ${SRC} rev-parse --show-toplevel
      OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET
      RESULT_VARIABLE st)
    if(st EQUAL 0)
      set(refused ON)
    elseif(NOT err MATCHES "not a git repository")
      message(FATAL_ERROR "dist.cmake: git cannot read ${SRC}: ${err}")
    endif()
  endif()
  if(st EQUAL 0)
    file(REAL_PATH ${top} real_top)
    file(REAL_PATH ${SRC} real)
    if(real_top STREQUAL real)
      set(ingit ON)
    endif()
  endif()
  if(ingit AND refused)
    message(FATAL_ERROR "dist: git refuses the checkout ${top}, as another user owns it, so which files are the sources is not known. If you trust that tree, let git read it and run dist again:\n  git config --global --add safe.directory ${top}")
  endif()
endif()

# run(COMMAND...): runs it in SRC, stops on failure; its output in `out`.
function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${SRC}
    OUTPUT_VARIABLE o OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE st)
  if(NOT st EQUAL 0)
    message(FATAL_ERROR "dist.cmake: failed (${st}): ${ARGN}")
  endif()
  set(out "${o}" PARENT_SCOPE)
endfunction()

set(sources ON)
if(ingit)
  run(${git} -c core.quotePath=false ls-files)
  string(REPLACE "\n" ";" files "${out}")
elseif(EXISTS ${SRC}/MANIFEST)
  file(STRINGS ${SRC}/MANIFEST files)
else()
  set(sources OFF)
  set(files)
  if(EXISTS ${SRC}/.git AND NOT git)
    set(why "git is not installed (install git)")
  else()
    set(why "${SRC} is neither a git checkout nor an unpacked source tarball with its MANIFEST, so which of its files are the sources is not known")
  endif()
  if(NOT CPACK)
    message(FATAL_ERROR "dist.cmake: ${why}")
  endif()
  message(WARNING "dist: no source tarball: ${why}. The binary packages are made, the DOS package without SOURCE\\QEB2EXE\\SOURCES.ZIP. A git clone, or the source tarball unpacked, makes every package.")
endif()
# A tracked file deleted but not yet committed is no source any more.
set(kept)
foreach(f ${files})
  if(EXISTS ${SRC}/${f} AND NOT f STREQUAL MANIFEST)
    list(APPEND kept ${f})
  endif()
endforeach()
if(sources)
  list(APPEND kept MANIFEST)
  list(SORT kept)
endif()

if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(epoch $ENV{SOURCE_DATE_EPOCH})
elseif(ingit)
  run(${git} log -1 --format=%ct)
  set(epoch ${out})
elseif(sources)
  file(TIMESTAMP ${SRC}/MANIFEST epoch %s UTC)
else()
  # The trailer line of the latest entry: " -- NAME <MAIL>  DATE".
  file(STRINGS ${SRC}/pkg/changelog trailer REGEX "^ -- .*>  " LIMIT_COUNT 1)
  string(REGEX REPLACE "^.*>  " "" date "${trailer}")
  run(date -u -d "${date}" +%s)
  set(epoch ${out})
endif()
if(NOT epoch MATCHES "^[0-9]+$")
  message(FATAL_ERROR "dist.cmake: no time to give the packages (${epoch})")
endif()
set(ENV{SOURCE_DATE_EPOCH} ${epoch})
# Zip entries hold local time.
set(ENV{TZ} UTC)
message(STATUS "SOURCE_DATE_EPOCH=${epoch}")

# The sources copied into a folder of their own, MANIFEST written there.
set(stage ${OUT}/_src)
file(REMOVE_RECURSE ${OUT})
if(ZIP)
  file(REMOVE ${ZIP})
endif()
# Without a source list there is no source tarball, nor its copy in the
# DOS package.
if(sources)
  set(tree ${stage}/${NAME})
  foreach(f ${kept})
    if(NOT f STREQUAL MANIFEST)
      get_filename_component(dir ${f} DIRECTORY)
      file(COPY ${SRC}/${f} DESTINATION ${tree}/${dir})
    endif()
  endforeach()
  string(REPLACE ";" "\n" list "${kept}")
  file(WRITE ${tree}/MANIFEST "${list}\n")
  file(WRITE ${stage}/list "${list}\n")

  find_program(tar tar REQUIRED)
  find_program(gzip gzip REQUIRED)
  run(${tar} --sort=name --format=gnu --owner=0 --group=0 --numeric-owner
    --mtime=@${epoch} --mode=u+rw,go=rX -C ${stage} -cf ${stage}/${NAME}.tar ${NAME})
  run(${gzip} -9n ${stage}/${NAME}.tar)
  file(RENAME ${stage}/${NAME}.tar.gz ${OUT}/${NAME}.tar.gz)

  # FreeDOS packages carry their sources zipped, which keeps names longer
  # than 8.3 inside a package whose own names must all be 8.3.
  if(ZIP)
    # No --mtime: with it every access and change time would be kept as
    # found, where SOURCE_DATE_EPOCH sets all three.
    execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip
        --files-from=${stage}/list
      WORKING_DIRECTORY ${tree} RESULT_VARIABLE st)
    if(NOT st EQUAL 0)
      message(FATAL_ERROR "dist.cmake: SOURCES.ZIP failed")
    endif()
  endif()
endif()

if(CPACK)
  execute_process(COMMAND ${CPACK} --config ${BUILD}/CPackConfig.cmake -B ${OUT}
    WORKING_DIRECTORY ${BUILD} RESULT_VARIABLE st)
  if(NOT st EQUAL 0)
    message(FATAL_ERROR "dist.cmake: cpack failed")
  endif()
  file(REMOVE_RECURSE ${OUT}/_CPack_Packages)
endif()
file(REMOVE_RECURSE ${stage})
