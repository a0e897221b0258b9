# Installed, the program and its data file stay together in lib/qeb2exe
# (not the multiarch library folder: this is a program's own folder);
# bin/qeb2exe is a link, which the tool resolves to find its data file.
include(GNUInstallDirs)
set(lib_dest lib/qeb2exe)
set(man_dest ${CMAKE_INSTALL_MANDIR}/man1)
set(example_dest ${CMAKE_INSTALL_DOCDIR}/examples)
set(dos_dest ${CMAKE_INSTALL_DATADIR}/qeb2exe/dos)
set(install_dirs ${lib_dest} ${CMAKE_INSTALL_BINDIR} ${man_dest} ${example_dest})
if(QEB_DOS)
  list(APPEND install_dirs ${dos_dest})
endif()

# uninstall (pkg/uninstall.cmake) removes what the last install put and
# then each folder an install made that is empty again. Each install
# records, in the build folder, its prefix exactly (install_prefix.txt),
# its files relative to that prefix (install_files.txt: CMake's own
# manifest leaves DESTDIR out and splits a path at each ";"), and, added
# to what earlier installs recorded so that an install over an install
# keeps them, the folders it makes below $DESTDIR$PREFIX, each found
# before a file is put (install_folders.txt). A component install, as
# CPack makes, records nothing.
set(install_files ${CMAKE_BINARY_DIR}/install_files.txt)
set(install_prefix ${CMAKE_BINARY_DIR}/install_prefix.txt)
set(install_record ${CMAKE_BINARY_DIR}/install_folders.txt)
install(CODE "set(qeb_dirs \"${install_dirs}\")\nset(qeb_record \"${install_record}\")
  set(qeb_files \"${install_files}\")\nset(qeb_prefix \"${install_prefix}\")")
install(CODE [[
  if(NOT CMAKE_INSTALL_COMPONENT)
    # A relative prefix is taken from where the install runs, as CMake
    # takes it for the manifest.
    set(qeb_pre "${CMAKE_INSTALL_PREFIX}")
    cmake_path(ABSOLUTE_PATH qeb_pre)
    set(qeb_root "$ENV{DESTDIR}${qeb_pre}")
    set(made "")
    if(EXISTS "${qeb_record}")
      file(READ "${qeb_record}" made)
    endif()
    set(new "")
    foreach(d IN LISTS qeb_dirs)
      set(p "${qeb_root}/${d}")
      string(LENGTH "${qeb_root}" n)
      string(LENGTH "${p}" m)
      while(NOT EXISTS "${p}" AND NOT m LESS n)
        string(SUBSTRING "${p}" 0 ${n} head)
        string(SUBSTRING "${p}" ${n} 1 next)
        if(NOT "${head}" STREQUAL "${qeb_root}" OR NOT "${next}" MATCHES "^/?$")
          break()
        endif()
        string(FIND "\n${made}${new}" "\n${p}\n" seen)
        if(seen LESS 0)
          string(APPEND new "${p}\n")
        endif()
        cmake_path(GET p PARENT_PATH p)
        string(LENGTH "${p}" m)
      endwhile()
    endforeach()
    file(APPEND "${qeb_record}" "${new}")
  endif()
]])
# Run once every install rule is read, so that it follows them all.
function(install_list)
  install(CODE [[
    if(NOT CMAKE_INSTALL_COMPONENT)
      # The manifest's paths, joined with ";", each led by the prefix:
      # the prefix taken off each, whatever it holds, leaves one a line.
      set(pre "${qeb_pre}/")
      string(REGEX REPLACE "//$" "/" pre "${pre}")
      string(REPLACE ";${pre}" "\n" list ";${CMAKE_INSTALL_MANIFEST_FILES}")
      # A path outside the prefix would stay joined to the one before.
      string(FIND "${list}" "\n" at)
      if(NOT at EQUAL 0 OR list MATCHES ";")
        message(FATAL_ERROR "install: a file outside ${qeb_pre}, or a \";\" in an installed name: ${CMAKE_INSTALL_MANIFEST_FILES}")
      endif()
      string(SUBSTRING "${list}" 1 -1 list)
      file(WRITE "${qeb_files}" "${list}\n")
      file(WRITE "${qeb_prefix}" "${qeb_pre}")
    endif()
  ]])
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL install_list)
add_custom_target(uninstall
  COMMAND ${CMAKE_COMMAND} -DFILES=${install_files} -DPREFIX=${install_prefix}
    -DRECORD=${install_record} -P ${CMAKE_SOURCE_DIR}/pkg/uninstall.cmake
  VERBATIM)

install(PROGRAMS ${qeb_program} DESTINATION ${lib_dest})
install(FILES ${CMAKE_BINARY_DIR}/qebbase.dat DESTINATION ${lib_dest})
# The link is made here and installed as it is, so that the manifest
# lists it like any other file.
file(RELATIVE_PATH target /${CMAKE_INSTALL_BINDIR} /${lib_dest}/qeb2exe)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/link)
file(CREATE_LINK ${target} ${CMAKE_BINARY_DIR}/link/qeb2exe SYMBOLIC)
install(FILES ${CMAKE_BINARY_DIR}/link/qeb2exe DESTINATION ${CMAKE_INSTALL_BINDIR})
# The manual carries the version and, like the changelog, is installed
# gzipped as Debian wants it (-n: no name or time in the gzip header, so
# the same sources give the same bytes). The copyright file is generated
# from the one licence text, LICENSE at the top, less its copyright
# line, which the file gives on its own; the paragraph on musl goes where
# musl is not linked in.
set(QEB_EMAIL maintainers@users.noreply.c-seed-13328660.example)
set(QEB_CONTACT "qeb2exe maintainers <${QEB_EMAIL}>")
set(doc_dir ${CMAKE_BINARY_DIR}/doc)
image_text(QEB_IMAGE_MAN "The installed qebbase.dat" "YOUR OWN RUNTIME IMAGE below" 72 "")
configure_file(doc/qeb2exe.1.in ${doc_dir}/qeb2exe.1 @ONLY)
file(READ LICENSE license)
string(REGEX REPLACE "^[^\n]*\n\n" "" license_dep5 "${license}")
string(REGEX REPLACE "\n$" "" license_dep5 "${license_dep5}")
string(REGEX REPLACE "\n\n" "\n.\n" license_dep5 "${license_dep5}")
string(REGEX REPLACE "\n" "\n " license_dep5 " ${license_dep5}")
file(READ pkg/copyright.in copyright)
if(NOT QEB_MUSL)
  string(REGEX REPLACE "\nFiles: usr/lib/qeb2exe/qeb2exe\n[^\n]*(\n[^\n]+)*\n" ""
    copyright "${copyright}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS pkg/copyright.in)
file(CONFIGURE OUTPUT ${doc_dir}/copyright CONTENT "${copyright}" @ONLY)
find_program(QEB_GZIP gzip REQUIRED)
set(doc_gz)
foreach(f ${doc_dir}/qeb2exe.1 ${CMAKE_SOURCE_DIR}/pkg/changelog)
  get_filename_component(name ${f} NAME)
  add_custom_command(OUTPUT ${doc_dir}/${name}.gz
    COMMAND ${QEB_GZIP} -9n <${f} >${doc_dir}/${name}.gz
    DEPENDS ${f})
  list(APPEND doc_gz ${doc_dir}/${name}.gz)
endforeach()
add_custom_target(docs ALL DEPENDS ${doc_gz})
install(FILES ${doc_dir}/qeb2exe.1.gz DESTINATION ${man_dest})
install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The manual's example converts this file.
install(FILES examples/hello.qeb DESTINATION ${example_dest})
# The DOS tool, for DOS run in an emulator. Every package ships the one
# data file the build was given (build/qebbase.dat), under each
# platform's name for it.
if(QEB_DOS)
  set(dos_tool ${dos_dir}/QEB2EXE.EXE)
  install(FILES ${dos_tool} DESTINATION ${dos_dest})
  install(FILES ${CMAKE_BINARY_DIR}/qebbase.dat DESTINATION ${dos_dest} RENAME QEBBASE.DAT)
endif()
