# cmake -DSOURCE_DIR=<checkout> -P CheckIncludeOrder.cmake
#
# The folders of the sources in their link order, from the bottom up: a file
# may include its own folder and the folders below it, never one above. The
# libraries link in the same order (each folder's CMakeLists.txt); this check
# also catches an include of a header that needs no linking. A file of a
# folder that is not listed fails the check, so a new folder gets its place.
# tests/, fuzz/ and bench/ stand above everything and are not checked.
cmake_minimum_required(VERSION 3.25)
set(kav_folder_order
  devices
  platform
  platform/smb
  platform/ui
  core/text
  core/ui
  core/result
  core/binding
  core/state
  core/db
  core/users
  core/log
  core/current_user
  core/ui_qt
  card/records
  card/qdv
  card/areas
  card/remote_file
  card/driver
  card/ui
  card/ui/key_forms
  bulk
  remote
  remote/user_pc
  remote/ui
  app/users
  app
  app/property
  app/ui
  app/ui/startup
  app/ui/property
  app/ui/main_window
  app/program
  datashift
  datashift/ui
  datashift/program
  repairkit
  repairkit/program
  kavsim
)
set(kav_checked_tops devices platform core card bulk remote app datashift repairkit kavsim)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<checkout> -P CheckIncludeOrder.cmake")
endif()

# The place of a path in the order: its longest listed folder, or -1.
function(kav_folder_rank path out)
  set(best -1)
  set(best_length 0)
  set(rank 0)
  foreach(folder IN LISTS kav_folder_order)
    string(LENGTH "${folder}/" length)
    string(SUBSTRING "${path}" 0 ${length} head)
    if(head STREQUAL "${folder}/" AND length GREATER best_length)
      set(best ${rank})
      set(best_length ${length})
    endif()
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(${out} ${best} PARENT_SCOPE)
endfunction()

set(failures "")
foreach(top IN LISTS kav_checked_tops)
  file(GLOB_RECURSE files RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/${top}/*.h ${SOURCE_DIR}/${top}/*.cpp)
  foreach(file IN LISTS files)
    get_filename_component(folder ${file} DIRECTORY)
    kav_folder_rank("${folder}/" own)
    if(own LESS 0)
      list(APPEND failures "${file}: its folder has no place in the order")
      continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
      string(REGEX MATCH "^[^/]+" included_top "${included}")
      if(NOT included_top IN_LIST kav_checked_tops)
        continue()  # a generated form header or a system header in quotes
      endif()
      kav_folder_rank("${included}" rank)
      if(rank LESS 0)
        list(APPEND failures "${file} includes ${included}, whose folder has no place in the order")
      elseif(rank GREATER own)
        list(APPEND failures "${file} includes ${included}, a folder above its own")
      endif()
    endforeach()
  endforeach()
endforeach()

if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "include order broken:\n  ${text}")
endif()
