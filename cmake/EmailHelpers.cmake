# email_add_library(<name> DEPENDS <targets...>)
# One static library per src/ folder; every .cpp/.h of the folder (recursively) belongs to it.
function(email_add_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;PCH" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  # An area's screens (ui/) are a library of their own: the area library stays free of widgets; so
  # is the web module (web/), which the program loads at run time.
  list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/(ui|web)/")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/..)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS})
  if(ARG_PCH)
    target_precompile_headers(${name} PRIVATE ${ARG_PCH})
  endif()
endfunction()

# Kept even where no symbol of it is named (the linker drops such libraries): the program finds
# a module already in the process by its entry point (web) or by its name (script).
set(CMAKE_LINK_LIBRARY_USING_TOUJOURS "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>" "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_TOUJOURS_SUPPORTED TRUE)

# Under a sanitizer the suites run several times slower (scripts/sanitize): their limits grow as much.
set(EMAIL_TEST_TIMEOUT_FACTOR 1 CACHE STRING "Factor of the suites' time limits")

# email_add_tests(<library> [SHARED_SUPPORT])
# Every tst_*.cpp of the calling folder becomes one QTest executable and one ctest test.
# A line "// ctest-labels: a b" in the file gives the test its labels (mariadb, gui, webengine,
# serial).
# SHARED_SUPPORT also compiles tests/support (test databases of either kind) into each test; it
# needs a library that links email_database.
function(email_add_tests library)
  cmake_parse_arguments(ARG "SHARED_SUPPORT" "" "" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tst_*.cpp)
  set(shared "")
  if(ARG_SHARED_SUPPORT)
    file(GLOB shared CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp ${CMAKE_SOURCE_DIR}/tests/support/*.h)
  endif()
  # tests/messages/ui -> messages_ui: screens' suites do not clash with their area's.
  file(RELATIVE_PATH area ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REPLACE "/" "_" area "${area}")
  # The area's fixtures (and the shared ones) are compiled once, into a library every test links.
  file(GLOB helpers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/*.h)
  set(support ${area}_test_support)
  add_library(${support} STATIC ${helpers} ${shared})
  # The suites run beside no program: they link the script module, which the code under test
  # then finds in the process.
  target_link_libraries(${support} PUBLIC ${library} Qt6::Test "$<LINK_LIBRARY:TOUJOURS,email_script>")
  target_include_directories(${support} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/tests)
  # Report queries on SQLite are read by a program found beside the running one.
  if(TARGET lecteurRapport)
    set(lecteur ${CMAKE_CURRENT_BINARY_DIR}/lecteurRapport)
    add_custom_command(OUTPUT ${lecteur} DEPENDS lecteurRapport
                       COMMAND ${CMAKE_COMMAND} -E create_symlink $<TARGET_FILE:lecteurRapport> ${lecteur})
    add_custom_target(${area}_lecteur_rapport DEPENDS ${lecteur})
    add_dependencies(${support} ${area}_lecteur_rapport)
  endif()
  target_compile_definitions(${support} PUBLIC EMAIL_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
                                               EMAIL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                               EMAIL_BINARY_DIR="${CMAKE_BINARY_DIR}")
  foreach(src ${tests})
    get_filename_component(name ${src} NAME_WE)
    set(target ${area}_${name})
    add_executable(${target} ${src})
    target_link_libraries(${target} PRIVATE ${support})
    add_test(NAME ${target} COMMAND ${target})
    file(STRINGS ${src} label_line REGEX "^// ctest-labels:")
    set(labels "")
    if(label_line)
      string(REGEX REPLACE "^// ctest-labels:[ ]*" "" labels "${label_line}")
      string(REPLACE " " ";" labels "${labels}")
      set_tests_properties(${target} PROPERTIES LABELS "${labels}")
    endif()
    if("webengine" IN_LIST labels)
      # No GPU under the tests' X server: GL would be emulated on the CPU, on the window's thread,
      # and its frames would count in the stall measures; the software scene renders them cheaply.
      set_tests_properties(${target} PROPERTIES ENVIRONMENT
                           "QTWEBENGINE_DISABLE_SANDBOX=1;QT_QUICK_BACKEND=software")
    elseif("gui" IN_LIST labels)
      # Widgets tests run under the X server the test command starts; offscreen where there is none.
    else()
      set_tests_properties(${target} PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
    if("webengine" IN_LIST labels OR "gui" IN_LIST labels)
      # One display for all: with no window manager its focus follows activation and the pointer,
      # so windows of two suites at once take each other's focus and stretch each other's stalls.
      set_tests_properties(${target} PROPERTIES RESOURCE_LOCK display)
    endif()
    if("serial" IN_LIST labels)
      # Suites that measure the window's stalls run with no other beside them. Qt 6.4 hands every
      # large fill of a paint to the global thread pool and waits for it: on a machine the other
      # suites keep busy each hand-off waits for a core, and the measure counts the scheduler
      # rather than the window's own work.
      set_tests_properties(${target} PROPERTIES RUN_SERIAL TRUE)
    endif()
    if("mariadb" IN_LIST labels)
      math(EXPR limite "600 * ${EMAIL_TEST_TIMEOUT_FACTOR}")
    else()
      math(EXPR limite "300 * ${EMAIL_TEST_TIMEOUT_FACTOR}")
    endif()
    set_tests_properties(${target} PROPERTIES TIMEOUT ${limite})
  endforeach()
endfunction()
