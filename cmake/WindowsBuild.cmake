# The Windows build, cross-compiled with mingw-w64 (toolchain files beside
# this one). Generated content (project data, shader texts, music, meshes,
# textures) comes from a Linux build of the same tree, QUORVANE_HOST_BUILD,
# instead of running the generators here.
#
# Always: quorvane.exe, the demo (GUI program, static runtime).
# With QUORVANE_WINDOWS_TESTS: quorvane-twin.exe (light probe filtering and
# the audio clock traced on stderr, for the smoke run under Wine) and the
# portable unit tests.

set(QUORVANE_HOST_BUILD "" CACHE PATH "Linux build folder whose generated content the Windows build uses")
option(QUORVANE_WINDOWS_TESTS "Build the test twin and the portable unit tests" OFF)
if(NOT EXISTS "${QUORVANE_HOST_BUILD}/generated/ProjectData.cpp")
  message(FATAL_ERROR "QUORVANE_HOST_BUILD (${QUORVANE_HOST_BUILD}) is not a finished Linux build of Quorvane")
endif()

find_path(QUORVANE_STB_INCLUDE_DIR stb_image.h PATHS /usr/include/stb NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT QUORVANE_STB_INCLUDE_DIR)
  message(FATAL_ERROR "stb headers not found (Debian package libstb-dev)")
endif()

# Every program carries its runtime: the exe needs only system DLLs.
add_link_options(-static -static-libgcc -static-libstdc++)
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_options(-msse2 -mfpmath=sse)
  add_link_options(-Wl,--large-address-aware)
endif()
add_compile_definitions(WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0600)

# ---- content of the Linux build
set(QUORVANE_GENERATED ${CMAKE_BINARY_DIR}/generated)
set(QUORVANE_SHADER_DIR ${QUORVANE_GENERATED}/shaders)
set(QUORVANE_SHADER_CPP ${QUORVANE_SHADER_DIR}/ShaderTexts.cpp)
set(QUORVANE_SHADER_INCLUDE_DIR ${QUORVANE_SHADER_DIR})
add_custom_command(
  OUTPUT ${QUORVANE_GENERATED}/ProjectData.cpp
  COMMAND ${CMAKE_COMMAND} -E copy ${QUORVANE_HOST_BUILD}/generated/ProjectData.cpp ${QUORVANE_GENERATED}/ProjectData.cpp
  DEPENDS ${QUORVANE_HOST_BUILD}/generated/ProjectData.cpp
  VERBATIM)
add_custom_target(project_data DEPENDS ${QUORVANE_GENERATED}/ProjectData.cpp)
add_custom_command(
  OUTPUT ${QUORVANE_SHADER_CPP} ${QUORVANE_SHADER_DIR}/ShaderTexts.h
  COMMAND ${CMAKE_COMMAND} -E copy ${QUORVANE_HOST_BUILD}/generated/shaders/ShaderTexts.cpp
          ${QUORVANE_HOST_BUILD}/generated/shaders/ShaderTexts.h ${QUORVANE_SHADER_DIR}
  DEPENDS ${QUORVANE_HOST_BUILD}/generated/shaders/ShaderTexts.cpp ${QUORVANE_HOST_BUILD}/generated/shaders/ShaderTexts.h
  VERBATIM)
add_custom_target(shader_texts DEPENDS ${QUORVANE_SHADER_CPP})

# music.ogg and data/ beside the programs, as in the Linux run folder.
add_custom_target(run_content ALL
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${QUORVANE_HOST_BUILD}/run/music.ogg ${QUORVANE_RUN_DIR}/music.ogg
  COMMAND ${CMAKE_COMMAND} -E copy_directory ${QUORVANE_HOST_BUILD}/run/data ${QUORVANE_RUN_DIR}/data
  VERBATIM)

# ---- the engine
add_library(quorvane_stb STATIC ${PROJECT_SOURCE_DIR}/src/platform/win32/StbLibrary.c)
target_include_directories(quorvane_stb PUBLIC ${QUORVANE_STB_INCLUDE_DIR})
target_compile_options(quorvane_stb PRIVATE -w)  # foreign code, compiled as it is
add_subdirectory(src)
# The 32-bit compiler cannot see that the one-component parameter written
# from a single float reads only that float.
set_source_files_properties(${PROJECT_SOURCE_DIR}/src/gpu/EnvProbes.cpp DIRECTORY ${PROJECT_SOURCE_DIR}/src
                            PROPERTIES COMPILE_OPTIONS -Wno-array-bounds)
if(QUORVANE_WINDOWS_TESTS)
  target_compile_definitions(quorvane_platform PRIVATE QUORVANE_CLOCK_TRACE)
endif()

function(quorvane_windows_program name)
  add_executable(${name} WIN32 ${PROJECT_SOURCE_DIR}/src/app/Main.cpp)
  target_link_libraries(${name} PRIVATE quorvane_core quorvane_platform)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUORVANE_RUN_DIR})
endfunction()

if(NOT QUORVANE_WINDOWS_TESTS)
  quorvane_windows_program(quorvane)
  return()
endif()

quorvane_windows_program(quorvane-twin)
target_compile_definitions(quorvane-twin PRIVATE QUORVANE_PROBE_QUALITY=0.005f)

# ---- portable unit tests, on GoogleTest built from Debian's sources
get_directory_property(saved_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "-w")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${saved_options}")

set(QUORVANE_WINDOWS_TEST_DIR ${CMAKE_BINARY_DIR}/tests)
function(quorvane_windows_test name)
  add_executable(${name} ${ARGN})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PRIVATE quorvane_core quorvane_platform gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${QUORVANE_WINDOWS_TEST_DIR})
endfunction()
set(T ${PROJECT_SOURCE_DIR}/tests)
quorvane_windows_test(timeline_tests ${T}/timeline/TimelineTest.cpp ${T}/timeline/ProjectReaderTest.cpp
                      ${T}/timeline/SchedulerTest.cpp ${T}/common/GrowArrayTest.cpp ${T}/timeline/ProjectDataTest.cpp)
quorvane_windows_test(app_tests ${T}/app/AppTest.cpp)
quorvane_windows_test(audio_tests ${T}/audio/MusicTest.cpp ${T}/audio/SilentClockTest.cpp ${T}/windows/WaveOutTest.cpp)
