# pbxcodepagetables: the code page tables of names_table.cpp, glibc's own
# answers. make_code_page_tables asks them of the Linux back end
# (names_iconv.cpp), so it is built with the build machine's compiler and
# run here, while CMake configures, also when the build is for a system
# whose iconv lacks these code pages (WebAssembly); again whenever one of
# its sources has changed.
set(pbx_tables_sources make_code_page_tables.cpp names.cpp names_iconv.cpp utf8.cpp)
set(pbx_tables_inputs ${pbx_tables_sources} code_page_table.h names.h utf8.h)
list(TRANSFORM pbx_tables_sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
list(TRANSFORM pbx_tables_inputs PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${pbx_tables_inputs})

set(pbx_tables ${CMAKE_CURRENT_BINARY_DIR}/code_page_tables.cpp)
set(pbx_tables_stale FALSE)
foreach(input ${pbx_tables_inputs})
  if(${input} IS_NEWER_THAN ${pbx_tables})
    set(pbx_tables_stale TRUE)
  endif()
endforeach()

if(pbx_tables_stale)
  if(CMAKE_CROSSCOMPILING)
    find_program(PBX_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
  else()
    set(PBX_HOST_CXX ${CMAKE_CXX_COMPILER})
  endif()
  set(generator ${CMAKE_CURRENT_BINARY_DIR}/make_code_page_tables)
  message(STATUS "Making the code page tables from glibc's iconv")
  execute_process(
    COMMAND ${PBX_HOST_CXX} -std=c++20 -O2 -I${PROJECT_SOURCE_DIR} ${pbx_tables_sources}
            -o ${generator}
    RESULT_VARIABLE failed)
  if(NOT failed)
    execute_process(COMMAND ${generator} ${pbx_tables}.new RESULT_VARIABLE failed)
  endif()
  if(failed)
    message(FATAL_ERROR "The code page tables could not be made: ${failed}")
  endif()
  file(RENAME ${pbx_tables}.new ${pbx_tables})
endif()

add_library(pbxcodepagetables STATIC ${pbx_tables})
target_include_directories(pbxcodepagetables PUBLIC ${PROJECT_SOURCE_DIR})
