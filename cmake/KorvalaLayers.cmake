# One library per folder of src/. Each layer compiles against a view of src/ that holds only its own
# folder and the folders below it (symbolic links in the build tree), and links only those layers, so an
# include or a call that runs upward fails to build.

# korvala_layer(NAME USES LOWER...): the library korvala_NAME from src/NAME/*.cpp and the sources of
# its subfolders (the team search's walk/ and balance/).
function(korvala_layer name)
  cmake_parse_arguments(PARSE_ARGV 1 LAYER "" "" "USES")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp)
  add_library(korvala_${name} STATIC ${sources})

  set(visible ${name})
  foreach(lower IN LISTS LAYER_USES)
    if(NOT TARGET korvala_${lower})
      message(FATAL_ERROR "layer ${name} uses ${lower}, which must be declared before it")
    endif()
    target_link_libraries(korvala_${name} PUBLIC korvala_${lower})
    get_property(lowerVisible TARGET korvala_${lower} PROPERTY KORVALA_VISIBLE_FOLDERS)
    list(APPEND visible ${lowerVisible})
  endforeach()
  list(REMOVE_DUPLICATES visible)
  set_property(TARGET korvala_${name} PROPERTY KORVALA_VISIBLE_FOLDERS ${visible})

  set(view ${PROJECT_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(folder IN LISTS visible)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${view}/${folder} SYMBOLIC)
  endforeach()
  target_include_directories(korvala_${name} PRIVATE ${view})
endfunction()
