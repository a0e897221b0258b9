# Packages, every one written into dist/ by the dist target: the Debian
# package (the install above with prefix /usr) of a Linux program, the
# DOS package in FreeDOS's layout, the Windows zip (of the cross-built
# Windows program, or of the main one when that is for Windows) and the
# source tarball. CPack makes the first three; the two zips are install
# components of their own, left out of a plain install. pkg/dist.cmake makes the source tarball, and the
# DOS package's copy of the sources, from the files git tracks.
set(QEB_DATE 2026-12-22)
set(QEB_AUTHOR "the qeb2exe developers")
set(QEB_SITE "not yet published; write to the maintainers" CACHE STRING
  "Primary site named in the DOS package's LSM record")
set(pkg_dir ${CMAKE_BINARY_DIR}/pkg)
set(dist_dir ${CMAKE_BINARY_DIR}/dist)
set(QEB_LICENSE_TEXT "${license}")
string(REGEX REPLACE "\n$" "" QEB_LICENSE_TEXT "${QEB_LICENSE_TEXT}")
# dostext(TEMPLATE OUTPUT): filled in, then every line ended in CR LF (a
# second pass, as values filled in keep their own line ends).
function(dostext in out)
  configure_file(${in} ${out}.lf @ONLY)
  configure_file(${out}.lf ${out} @ONLY NEWLINE_STYLE DOS)
endfunction()
set(zips)
if(QEB_DOS)
  image_text(QEB_IMAGE_LSM "The QEBBASE.DAT included" "the manual, QEB2EXE.TXT" 76
    "                ")
  image_text(QEB_IMAGE_DOS "The QEBBASE.DAT in this package" "YOUR OWN RUNTIME IMAGE" 72 "    ")
  dostext(pkg/qeb2exe.lsm.in ${pkg_dir}/QEB2EXE.LSM)
  dostext(pkg/qeb2exe.txt.in ${pkg_dir}/QEB2EXE.TXT)
  install(FILES ${pkg_dir}/QEB2EXE.LSM DESTINATION APPINFO COMPONENT dos EXCLUDE_FROM_ALL)
  install(FILES ${dos_tool} DESTINATION BIN COMPONENT dos EXCLUDE_FROM_ALL)
  install(FILES ${CMAKE_BINARY_DIR}/qebbase.dat DESTINATION BIN RENAME QEBBASE.DAT
    COMPONENT dos EXCLUDE_FROM_ALL)
  install(FILES ${pkg_dir}/QEB2EXE.TXT DESTINATION DOC/QEB2EXE COMPONENT dos EXCLUDE_FROM_ALL)
  # Made by dist, from the same files as the source tarball. Where dist
  # finds no list of the sources there is none, nor a folder for it.
  install(CODE "
    if(EXISTS \"${pkg_dir}/SOURCES.ZIP\")
      file(INSTALL \"${pkg_dir}/SOURCES.ZIP\"
        DESTINATION \"\${CMAKE_INSTALL_PREFIX}/SOURCE/QEB2EXE\")
    endif()" COMPONENT dos EXCLUDE_FROM_ALL)
  list(APPEND zips dos)
endif()
set(win_files)
if(QEB_WIN)
  set(win_files ${win_outputs})
elseif(qeb_platform STREQUAL windows)
  set(win_files ${qeb_program} ${CMAKE_BINARY_DIR}/qebbase.dat)
endif()
if(win_files)
  image_text(QEB_IMAGE_WIN "The qebbase.dat in this zip" "\"Your own runtime image\"" 72 "")
  dostext(pkg/readme.txt.in ${pkg_dir}/README.TXT)
  install(FILES ${win_files} ${pkg_dir}/README.TXT DESTINATION . COMPONENT win EXCLUDE_FROM_ALL)
  list(APPEND zips win)
endif()

# The Debian package holds the Linux program, labelled with the target's
# architecture: a toolchain file under cmake/toolchains/ names Debian's
# (qeb_debian), a native build asks dpkg, as CPack does.
set(deb_why "")
if(NOT qeb_platform STREQUAL linux)
  set(deb_why "the program is not for Linux")
elseif(CMAKE_CROSSCOMPILING AND NOT qeb_debian)
  set(deb_why "the toolchain file names no Debian architecture (qeb_debian)")
elseif(CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${qeb_debian})
else()
  find_program(QEB_DPKG dpkg)
  if(QEB_DPKG)
    execute_process(COMMAND ${QEB_DPKG} --print-architecture
      OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  if(NOT CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    set(deb_why "dpkg, which names the architecture, is not here")
  endif()
endif()
set(qeb_deb OFF)
if(deb_why)
  message(STATUS "qeb2exe: Debian package: off (${deb_why})")
else()
  set(qeb_deb ON)
  message(STATUS "qeb2exe: Debian package: ${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
  # Lintian's overrides belong to the Debian package alone.
  install(FILES pkg/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
    RENAME qeb2exe COMPONENT deb EXCLUDE_FROM_ALL)
endif()

set(CPACK_VERBATIM_VARIABLES ON)
set(CPACK_PACKAGE_DIRECTORY ${dist_dir})
set(CPACK_PACKAGE_CONTACT ${QEB_CONTACT})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn a QEB file into a DOS executable")
set(CPACK_PACKAGE_VERSION ${QEB_VERSION})
image_text(deb_image "The runtime image in this package" "man qeb2exe" 72 "")
set(CPACK_PACKAGE_DESCRIPTION "qeb2exe writes a new file that holds a DOS runtime image followed at
once by every byte of a QEB file, the program data that runtime runs.
The new file is named after the QEB file with the extension exe. Neither
input is translated.
.
${deb_image}")
if(QEB_DOS)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "
.
The package also holds the same tool as an MS-DOS program, with the
runtime image, for use under DOSBox or any DOS.")
endif()
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE
  OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR)
if(qeb_deb)
  list(APPEND CPACK_GENERATOR DEB)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The package holds musl's code: Debian wants the exact source it came
# from named. CPack has no variable for the field, so it follows Priority.
if(QEB_MUSL AND QEB_MUSL_VERSION)
  string(APPEND CPACK_DEBIAN_PACKAGE_PRIORITY "\nBuilt-Using: musl (= ${QEB_MUSL_VERSION})")
endif()
# The program is linked statically: it needs no other package.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
if(zips)
  list(APPEND CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  set(CPACK_ARCHIVE_DOS_FILE_NAME qeb2exe)
  set(CPACK_ARCHIVE_WIN_FILE_NAME qeb2exe-${QEB_VERSION}-win64)
endif()
# Each generator packs only its own components (pkg/generators.cmake).
set(CPACK_QEB_ZIPS ${zips})
set(CPACK_QEB_STANDIN "")
if(standin)
  set(CPACK_QEB_STANDIN "${standin_why}")
endif()
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/pkg/generators.cmake)
# The source tarball is dist's: CPack's own would pack whatever lies in
# the tree, so package_source has no generator.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)

# dist: every package, from a fixed time so that the same sources give
# the same bytes (pkg/dist.cmake takes SOURCE_DATE_EPOCH, or the last
# commit's date, or the unpacked tarball's).
set(dist_zip "")
# Without a binary package to make, the sources alone.
set(dist_cpack "")
if(CPACK_GENERATOR)
  set(dist_cpack ${CMAKE_CPACK_COMMAND})
endif()
if(QEB_DOS)
  set(dist_zip ${pkg_dir}/SOURCES.ZIP)
endif()
if(standin)
  # No package holds the stand-in: dist, and CPack run by hand
  # (pkg/generators.cmake), say why and stop.
  message(STATUS "qeb2exe: packages: off (${standin_why})")
  add_custom_target(dist
    COMMAND ${CMAKE_COMMAND} -E echo "dist: no packages: ${standin_why}"
    COMMAND ${CMAKE_COMMAND} -E false
    VERBATIM)
else()
  add_custom_target(dist
    COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_SOURCE_DIR} -DOUT=${dist_dir}
      -DNAME=qeb2exe-${PROJECT_VERSION} -DZIP=${dist_zip}
      -DCPACK=${dist_cpack} -DBUILD=${CMAKE_BINARY_DIR}
      -P ${CMAKE_SOURCE_DIR}/pkg/dist.cmake
    COMMENT "Packages into ${dist_dir}"
    VERBATIM)
endif()
add_dependencies(dist qeb2exe data docs)

# sizes: what each program came to.
set(sized ${qeb_program} ${CMAKE_BINARY_DIR}/qebbase.dat)
if(QEB_DOS)
  list(APPEND sized ${dos_tool})
endif()
if(QEB_WIN)
  list(APPEND sized ${win_dir}/qeb2exe.exe)
endif()
add_custom_target(sizes COMMAND wc -c ${sized} VERBATIM)
add_dependencies(sizes qeb2exe data)
