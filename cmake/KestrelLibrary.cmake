# kestrel_library(NAME [LIBS...]): a static library of every .cpp and .h in
# the calling folder. When the globbed file list changes, the automoc step's
# stamp is removed so that a newly added Q_OBJECT header is moc'ed without a
# clean build (with Ninja the step otherwise keeps its old file list).
function(kestrel_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARGN})
  kestrel_refresh_automoc(${name} "${sources}")
endfunction()

function(kestrel_refresh_automoc target files)
  set(listing_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_files.txt)
  set(old "")
  if(EXISTS ${listing_file})
    file(READ ${listing_file} old)
  endif()
  if(NOT old STREQUAL "${files}")
    file(WRITE ${listing_file} "${files}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp
                ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/${target}_autogen.dir/ParseCache.txt)
  endif()
endfunction()
