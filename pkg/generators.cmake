# Read by CPack once for each generator: the Debian package holds the
# plain install and lintian's overrides, the ZIP generator makes one zip
# for each DOS or Windows component. None packs the stand-in image.
if(CPACK_QEB_STANDIN)
  message(FATAL_ERROR "no packages: ${CPACK_QEB_STANDIN}")
endif()
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL Unspecified deb)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
elseif(CPACK_GENERATOR STREQUAL "ZIP")
  set(CPACK_COMPONENTS_ALL ${CPACK_QEB_ZIPS})
endif()
