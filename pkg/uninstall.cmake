# Removes what `cmake --install` put, run by the uninstall target as
# cmake -P with:
#   MANIFEST  the install's list of files (install_manifest.txt)
#   RECORD    the folders installs made (install_folders.txt)
# Every file the manifest lists goes, then every recorded folder that is
# empty, deepest first. A folder that holds anything else stays, and the
# run says so.

if(NOT EXISTS ${MANIFEST})
  message(FATAL_ERROR "uninstall: ${MANIFEST} is missing: nothing was installed from this build")
endif()
file(STRINGS ${MANIFEST} files)
foreach(f IN LISTS files)
  if(IS_SYMLINK ${f} OR EXISTS ${f})
    message(STATUS "Removing: ${f}")
    file(REMOVE ${f})
  else()
    message(STATUS "Gone already: ${f}")
  endif()
endforeach()

set(dirs)
if(EXISTS ${RECORD})
  file(STRINGS ${RECORD} dirs)
endif()
list(REMOVE_DUPLICATES dirs)
# Sorted down, a folder comes before the one that holds it.
list(SORT dirs ORDER DESCENDING)
foreach(d IN LISTS dirs)
  if(IS_DIRECTORY ${d} AND NOT IS_SYMLINK ${d})
    file(GLOB left LIST_DIRECTORIES true ${d}/*)
    if(left)
      message(STATUS "Kept, as it holds other files: ${d}")
    else()
      message(STATUS "Removing: ${d}")
      file(REMOVE_RECURSE ${d})
    endif()
  endif()
endforeach()
file(REMOVE ${RECORD})
