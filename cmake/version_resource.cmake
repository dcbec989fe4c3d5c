# A shipping DLL's version resource, numbered with the version constant that its query hands
# the host (the one place each plugin's version is written; tools/make_dist.sh names the
# release archive from the same constants).
enable_language(RC)
function(varnik_version_resource target source constant description)
  set(path ${PROJECT_SOURCE_DIR}/${source})
  file(STRINGS ${path} lines REGEX "${constant} = [0-9]+")
  if(NOT lines MATCHES "${constant} = ([0-9]+)")
    message(FATAL_ERROR "no ${constant} in ${source}")
  endif()
  set(DLL_VERSION ${CMAKE_MATCH_1})
  set(DLL_NAME ${target})
  set(DLL_DESCRIPTION ${description})
  set(rc ${CMAKE_BINARY_DIR}/version/${target}.rc)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/version_resource.rc.in ${rc} @ONLY)
  set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
  target_sources(${target} PRIVATE ${rc})
endfunction()
