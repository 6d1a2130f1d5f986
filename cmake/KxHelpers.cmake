# Build helpers shared by every subsystem folder.
#
# kx_add_library(<name> SOURCES ... [DEPS ...] [QT ...] [LINK_VARIANT])
#   One static library per subsystem. With LINK_VARIANT a second library
#   <name>_link is built with KX_TAVRINLINK_BUILD=1: TavrinLink carries its own
#   build of the shared subsystems (other floors, per-thread module state).
#   Its DEPS that have a _link variant are linked in that variant.
#
# kx_add_test(<name> SOURCES ... DEPS ...)
#   A GoogleTest executable registered with CTest.

set(KX_WARNINGS -Wall -Wextra)

if(SANITIZE)
  set(KX_SAN_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined
                   -fno-omit-frame-pointer)
  add_compile_options(${KX_SAN_FLAGS})
  add_link_options(${KX_SAN_FLAGS})
endif()

function(kx_add_library name)
  cmake_parse_arguments(ARG "LINK_VARIANT" "" "SOURCES;DEPS;PUBLIC_DEPS" ${ARGN})
  set(variants ${name})
  if(ARG_LINK_VARIANT)
    list(APPEND variants ${name}_link)
  endif()
  foreach(target IN LISTS variants)
    add_library(${target} STATIC ${ARG_SOURCES})
    target_compile_options(${target} PRIVATE ${KX_WARNINGS})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    set(deps ${ARG_DEPS})
    if(target MATCHES "_link$")
      target_compile_definitions(${target} PUBLIC KX_TAVRINLINK_BUILD=1)
      set(mapped "")
      foreach(d IN LISTS deps)
        if(TARGET ${d}_link)
          list(APPEND mapped ${d}_link)
        else()
          list(APPEND mapped ${d})
        endif()
      endforeach()
      set(deps ${mapped})
    endif()
    target_link_libraries(${target} PUBLIC ${deps})
  endforeach()
endfunction()

function(kx_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  # Test sources are template-heavy (GoogleTest tables): a light optimisation
  # level and line tables only keep CI's build short on two cores, while the
  # code under test keeps the build type's flags.
  target_compile_options(${name} PRIVATE ${KX_WARNINGS} -O1 -g1)
  # One translation unit per executable: the test files of a folder share
  # GoogleTest's and Qt's templates, which are then instantiated once.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 0)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} kx_test_paths
                        GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_options(${name} PRIVATE -include ${PROJECT_SOURCE_DIR}/tests/test_paths.h)
  target_compile_definitions(${name} PRIVATE
    KX_SOURCE_DIR=KxTestSourceDir() KX_BINARY_DIR=KxTestBinaryDir())
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KX_TEST=1")
endfunction()
