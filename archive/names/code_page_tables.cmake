# pbxcodepagetables: the code page tables of names_table.cpp, glibc's own
# answers. make_code_page_tables (cmake/tools/) asks them of the Linux converter
# (names_iconv.cpp), so it is built with the build machine's compiler and
# run there, also when the build is for a system whose iconv lacks these
# code pages (WebAssembly).
if(CMAKE_CROSSCOMPILING)
  find_program(PBX_HOST_CXX NAMES c++ g++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
else()
  set(PBX_HOST_CXX ${CMAKE_CXX_COMPILER})
endif()

set(pbx_names_dir ${PROJECT_SOURCE_DIR}/archive/names)
set(pbx_tables_sources ${PROJECT_SOURCE_DIR}/cmake/tools/make_code_page_tables.cpp
    ${pbx_names_dir}/names.cpp ${pbx_names_dir}/names_iconv.cpp ${pbx_names_dir}/utf8.cpp)
set(pbx_tables_generator ${CMAKE_CURRENT_BINARY_DIR}/make_code_page_tables)
set(pbx_tables ${CMAKE_CURRENT_BINARY_DIR}/code_page_tables.cpp)
add_custom_command(
  OUTPUT ${pbx_tables}
  COMMAND ${PBX_HOST_CXX} -std=c++20 -O2 -I${PROJECT_SOURCE_DIR} ${pbx_tables_sources}
          -o ${pbx_tables_generator}
  COMMAND ${pbx_tables_generator} ${pbx_tables}.new
  COMMAND ${CMAKE_COMMAND} -E rename ${pbx_tables}.new ${pbx_tables}
  DEPENDS ${pbx_tables_sources} ${pbx_names_dir}/code_page_table.h ${pbx_names_dir}/names.h
          ${pbx_names_dir}/utf8.h
  COMMENT "Making the code page tables from glibc's iconv"
  VERBATIM)

add_library(pbxcodepagetables STATIC ${pbx_tables})
target_include_directories(pbxcodepagetables PUBLIC ${PROJECT_SOURCE_DIR})
