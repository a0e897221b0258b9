# Installed, the program and its data file stay together in lib/qeb2exe
# (not the multiarch library folder: this is a program's own folder);
# bin/qeb2exe is a link, which the tool resolves to find its data file.
include(GNUInstallDirs)
install(PROGRAMS ${qeb_program} DESTINATION lib/qeb2exe)
install(FILES ${CMAKE_BINARY_DIR}/qebbase.dat DESTINATION lib/qeb2exe)
install(CODE "
  set(bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  file(MAKE_DIRECTORY \"\${bin}\")
  file(REMOVE \"\${bin}/qeb2exe\")
  file(RELATIVE_PATH target \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\"
    \"\${CMAKE_INSTALL_PREFIX}/lib/qeb2exe/qeb2exe\")
  message(STATUS \"Linking: \${bin}/qeb2exe -> \${target}\")
  file(CREATE_LINK \"\${target}\" \"\${bin}/qeb2exe\" SYMBOLIC)
")
# The manual carries the version and, like the changelog, is installed
# gzipped as Debian wants it (-n: no name or time in the gzip header, so
# the same sources give the same bytes). The copyright file is generated
# from the one licence text in pkg/, less its copyright line, which the
# file gives on its own; the paragraph on musl goes where musl is not
# linked in.
set(QEB_EMAIL maintainers@users.noreply.c-seed-13328660.example)
set(QEB_CONTACT "qeb2exe maintainers <${QEB_EMAIL}>")
set(doc_dir ${CMAKE_BINARY_DIR}/doc)
image_text(QEB_IMAGE_MAN "The installed qebbase.dat" "YOUR OWN RUNTIME IMAGE below" 72 "")
configure_file(doc/qeb2exe.1 ${doc_dir}/qeb2exe.1 @ONLY)
file(READ pkg/license.txt license)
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
install(FILES ${doc_dir}/qeb2exe.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${doc_dir}/copyright ${doc_dir}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
# The manual's example converts this file.
install(FILES examples/hello.qeb DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
# The DOS tool, for DOS run in an emulator. Every package ships the one
# data file the build was given (build/qebbase.dat), under each
# platform's name for it.
if(QEB_DOS)
  set(dos_tool ${dos_dir}/QEB2EXE.EXE)
  install(FILES ${dos_tool} DESTINATION ${CMAKE_INSTALL_DATADIR}/qeb2exe/dos)
  install(FILES ${CMAKE_BINARY_DIR}/qebbase.dat DESTINATION ${CMAKE_INSTALL_DATADIR}/qeb2exe/dos
    RENAME QEBBASE.DAT)
endif()
