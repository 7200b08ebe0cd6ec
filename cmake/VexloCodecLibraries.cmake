# The Opus glue's libraries (libopus, opusfile, libogg) and how the build finds them. Consumers read
# three variables, whichever road gave them:
#   VEXLO_OPUS_INCLUDE_DIRS   the libraries' headers (opus.h, opusfile.h, ogg/ogg.h)
#   VEXLO_OPUS_LIBRARY_DIRS   folders the linker searches (empty when built here)
#   VEXLO_OPUS_LIBRARIES      what to link, in link order
# and VEXLO_OPUS_STATIC_TARGETS (built here only) the static libraries that go into libvexlo.a.
#
# Two roads:
# - the distribution's packages through pkg-config (the Linux default; CI's Debian 12 packages);
# - VEXLO_DEPS_FROM_SOURCE: built here from the upstream release sources as static libraries, with
#   this project's flags for this target. The iOS build takes this road (cross-compiling for iOS
#   never asks pkg-config: nothing it finds is built for the iOS SDK), and so does any build that
#   wants the archive to carry the libraries itself. The sources are the vendored copy in
#   third_party/ (VEXLO_DEPS_SOURCE=vendored, the default) or the release tarballs downloaded at
#   configure time and checked against their pinned SHA-256 (VEXLO_DEPS_SOURCE=download).

if(CMAKE_SYSTEM_NAME STREQUAL "iOS")
  set(_vexlo_from_source_default ON)
else()
  set(_vexlo_from_source_default OFF)
endif()
option(VEXLO_DEPS_FROM_SOURCE "Build libopus, opusfile and libogg from source and carry them in libvexlo.a" ${_vexlo_from_source_default})
set(VEXLO_DEPS_SOURCE vendored CACHE STRING "Sources of the from-source libraries: vendored (third_party/) or download")
set_property(CACHE VEXLO_DEPS_SOURCE PROPERTY STRINGS vendored download)

if(CMAKE_SYSTEM_NAME STREQUAL "iOS")
  if(NOT VEXLO_DEPS_FROM_SOURCE)
    message(FATAL_ERROR "The iOS build takes its codec libraries from source (VEXLO_DEPS_FROM_SOURCE=ON): "
                        "pkg-config on the Mac finds none built for the iOS SDK")
  endif()
else()
  # Every other build finds the rest of its libraries (the Vorbis writer's and the tests'
  # references) through pkg-config, whichever road the codec libraries take.
  find_package(PkgConfig REQUIRED)
endif()
if(NOT VEXLO_DEPS_FROM_SOURCE)
  pkg_check_modules(VEXLO_OPUS REQUIRED opus opusfile ogg)
  set(VEXLO_OPUS_STATIC_TARGETS)
  return()
endif()

# ---- Where the sources come from -----------------------------------------------------------------
# The releases Debian 12 ships. Each hash is of the upstream release tarball, computed here on
# Debian's copy of it (<name>_<version>.orig.tar.*, the upstream file unchanged); a mirror given
# in VEXLO_<NAME>_URL must serve the same bytes.
set(_vexlo_dep_names opus libogg opusfile)
set(_vexlo_opus_version 1.3.1)
set(_vexlo_opus_url_default https://downloads.xiph.org/releases/opus/opus-1.3.1.tar.gz)
set(_vexlo_opus_sha256 65b58e1e25b2a114157014736a3d9dfeaad8d41be1c8179866f144a2fb44ff9d)
set(_vexlo_libogg_version 1.3.5)
set(_vexlo_libogg_url_default https://downloads.xiph.org/releases/ogg/libogg-1.3.5.tar.xz)
set(_vexlo_libogg_sha256 c4d91be36fc8e54deae7575241e03f4211eb102afb3fc0775fbbc1b740016705)
set(_vexlo_opusfile_version 0.12)
set(_vexlo_opusfile_url_default https://downloads.xiph.org/releases/opus/opusfile-0.12.tar.gz)
set(_vexlo_opusfile_sha256 118d8601c12dd6a44f52423e68ca9083cc9f2bfe72da7a8c1acb22a80ae3550b)

# The source folder of one library: third_party/<name>, or the verified download unpacked once in
# the build folder. A download whose hash differs stops the configure.
function(_vexlo_dep_source name out)
  if(VEXLO_DEPS_SOURCE STREQUAL "vendored")
    set(_dir ${PROJECT_SOURCE_DIR}/third_party/${name})
    if(NOT EXISTS ${_dir}/COPYING)
      message(FATAL_ERROR "No vendored ${name} in ${_dir}: restore third_party/ or configure with -DVEXLO_DEPS_SOURCE=download")
    endif()
  elseif(VEXLO_DEPS_SOURCE STREQUAL "download")
    string(TOUPPER ${name} _upper)
    set(VEXLO_${_upper}_URL ${_vexlo_${name}_url_default} CACHE STRING "Release tarball of ${name} ${_vexlo_${name}_version} (SHA-256 pinned)")
    set(_sha ${_vexlo_${name}_sha256})
    string(LENGTH "${_sha}" _sha_length)
    if(NOT _sha MATCHES "^[0-9a-f]+$" OR NOT _sha_length EQUAL 64)
      message(FATAL_ERROR "No verified SHA-256 for ${name} ${_vexlo_${name}_version}: pin one in cmake/VexloCodecLibraries.cmake")
    endif()
    get_filename_component(_file ${VEXLO_${_upper}_URL} NAME)
    set(_root ${CMAKE_BINARY_DIR}/_deps/${name}-${_vexlo_${name}_version})
    set(_dir ${_root}/src)
    if(NOT EXISTS ${_root}/verified-${_sha})
      message(STATUS "Downloading ${VEXLO_${_upper}_URL}")
      file(DOWNLOAD ${VEXLO_${_upper}_URL} ${_root}/${_file} EXPECTED_HASH SHA256=${_sha} STATUS _status TLS_VERIFY ON)
      list(GET _status 0 _code)
      if(NOT _code EQUAL 0)
        list(GET _status 1 _why)
        message(FATAL_ERROR "Could not download ${name} from ${VEXLO_${_upper}_URL}: ${_why}")
      endif()
      file(REMOVE_RECURSE ${_root}/unpack ${_dir})
      file(ARCHIVE_EXTRACT INPUT ${_root}/${_file} DESTINATION ${_root}/unpack)
      # The tarball holds one folder, <name>-<version>.
      file(GLOB _top LIST_DIRECTORIES true ${_root}/unpack/*)
      file(RENAME ${_top} ${_dir})
      file(REMOVE_RECURSE ${_root}/unpack)
      file(WRITE ${_root}/verified-${_sha} "${VEXLO_${_upper}_URL}\n")
    endif()
  else()
    message(FATAL_ERROR "VEXLO_DEPS_SOURCE must be 'vendored' or 'download'")
  endif()
  set(${out} ${_dir} PARENT_SCOPE)
endfunction()

# The files an automake list (opus's celt_sources.mk and the like) names under one variable: the
# words after "VAR =" and on each line a trailing backslash continues.
function(_vexlo_mk_list file var out)
  file(STRINGS ${file} _lines)
  set(_files)
  set(_in OFF)
  foreach(_line IN LISTS _lines)
    if(NOT _in AND _line MATCHES "^${var} =(.*)$")
      set(_in ON)
      set(_line "${CMAKE_MATCH_1}")
    elseif(NOT _in)
      continue()
    endif()
    string(REGEX MATCH "\\\\[ \t]*$" _continued "${_line}")
    string(REGEX REPLACE "\\\\[ \t]*$" "" _line "${_line}")
    string(REGEX REPLACE "[ \t]+" ";" _words "${_line}")
    list(FILTER _words EXCLUDE REGEX "^$")
    list(APPEND _files ${_words})
    if(NOT _continued)
      break()
    endif()
  endforeach()
  if(NOT _files)
    message(FATAL_ERROR "${file} lists no ${var}")
  endif()
  set(${out} ${_files} PARENT_SCOPE)
endfunction()

# Their code is theirs: no warnings of ours over it, and nothing of it is exported from libvexlo.
function(_vexlo_dep_target target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden
                        ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/third_party)
  target_compile_options(${target} PRIVATE -w)
endfunction()

foreach(_name ${_vexlo_dep_names})
  _vexlo_dep_source(${_name} _vexlo_${_name}_dir)
endforeach()

# libogg: its one generated header, config_types.h, written for the fixed-width integer types.
set(_ogg_gen ${CMAKE_BINARY_DIR}/third_party/libogg/include)
set(INCLUDE_INTTYPES_H 1)
set(INCLUDE_STDINT_H 1)
set(INCLUDE_SYS_TYPES_H 1)
set(SIZE16 int16_t)
set(USIZE16 uint16_t)
set(SIZE32 int32_t)
set(USIZE32 uint32_t)
set(SIZE64 int64_t)
set(USIZE64 uint64_t)
configure_file(${_vexlo_libogg_dir}/include/ogg/config_types.h.in ${_ogg_gen}/ogg/config_types.h @ONLY)
add_library(vexlo_ogg STATIC ${_vexlo_libogg_dir}/src/bitwise.c ${_vexlo_libogg_dir}/src/framing.c)
target_include_directories(vexlo_ogg PUBLIC ${_vexlo_libogg_dir}/include ${_ogg_gen})
_vexlo_dep_target(vexlo_ogg)

# libopus: the floating-point build with its C code only (no SIMD, no run-time processor
# detection: the same code on every target), stack arrays as C99 variable-length arrays as
# Debian builds it.
set(_opus_src)
foreach(_list celt_sources.mk:CELT_SOURCES silk_sources.mk:SILK_SOURCES silk_sources.mk:SILK_SOURCES_FLOAT
              opus_sources.mk:OPUS_SOURCES opus_sources.mk:OPUS_SOURCES_FLOAT)
  string(REPLACE ":" ";" _pair ${_list})
  list(GET _pair 0 _mk)
  list(GET _pair 1 _var)
  _vexlo_mk_list(${_vexlo_opus_dir}/${_mk} ${_var} _files)
  list(TRANSFORM _files PREPEND ${_vexlo_opus_dir}/)
  list(APPEND _opus_src ${_files})
endforeach()
add_library(vexlo_opus_codec STATIC ${_opus_src})
target_include_directories(vexlo_opus_codec PUBLIC ${_vexlo_opus_dir}/include)
target_include_directories(vexlo_opus_codec PRIVATE ${_vexlo_opus_dir} ${_vexlo_opus_dir}/celt ${_vexlo_opus_dir}/silk
                           ${_vexlo_opus_dir}/silk/float)
target_compile_definitions(vexlo_opus_codec PRIVATE OPUS_BUILD VAR_ARRAYS HAVE_LRINT HAVE_LRINTF
                           PACKAGE_VERSION="${_vexlo_opus_version}")
_vexlo_dep_target(vexlo_opus_codec)
if(NOT WIN32 AND NOT APPLE)
  target_link_libraries(vexlo_opus_codec PUBLIC m)
endif()

# opusfile: the reader alone (its URL streams, opusurl, are another library and not built).
add_library(vexlo_opusfile STATIC ${_vexlo_opusfile_dir}/src/info.c ${_vexlo_opusfile_dir}/src/internal.c
            ${_vexlo_opusfile_dir}/src/opusfile.c ${_vexlo_opusfile_dir}/src/stream.c)
target_include_directories(vexlo_opusfile PUBLIC ${_vexlo_opusfile_dir}/include)
target_compile_definitions(vexlo_opusfile PRIVATE OP_HAVE_LRINTF)
target_link_libraries(vexlo_opusfile PUBLIC vexlo_opus_codec vexlo_ogg)
_vexlo_dep_target(vexlo_opusfile)

set(VEXLO_OPUS_INCLUDE_DIRS ${_vexlo_opus_dir}/include ${_vexlo_opusfile_dir}/include ${_vexlo_libogg_dir}/include ${_ogg_gen})
set(VEXLO_OPUS_LIBRARY_DIRS)
set(VEXLO_OPUS_LIBRARIES vexlo_opusfile vexlo_opus_codec vexlo_ogg)
set(VEXLO_OPUS_STATIC_TARGETS vexlo_opusfile vexlo_opus_codec vexlo_ogg)
# The licences that go with a binary carrying them (addons/vexlo/licenses/, scripts/ios-bundle.sh).
set(VEXLO_OPUS_LICENSES ${_vexlo_opus_dir}/COPYING:opus ${_vexlo_opusfile_dir}/COPYING:opusfile ${_vexlo_libogg_dir}/COPYING:libogg)
