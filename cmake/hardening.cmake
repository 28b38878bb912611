# The platform's hardening flags, for every target of the build, so that the
# tests run the code as it is shipped.
# Linux: what Debian's dpkg-buildflags gives with all its hardening features
# (fortify, stack protector, format checks, relro and bind-now), and PIE.
# Windows: the PE flags of the same intent (ASLR with 64-bit entropy, data
# pages not executable), which older linkers leave off.
# Sanitizer and fuzzer builds keep their own flags: they are never shipped,
# and _FORTIFY_SOURCE would hide from AddressSanitizer the calls it watches.
option(FSPROG_HARDEN "Build with the platform's hardening flags" ON)
if(NOT FSPROG_HARDEN OR FSPROG_SANITIZE OR FSPROG_FUZZ)
  return()
endif()

if(WIN32)
  if(MINGW)
    add_link_options(LINKER:--dynamicbase LINKER:--nxcompat LINKER:--high-entropy-va)
  elseif(MSVC)
    add_link_options(/DYNAMICBASE /NXCOMPAT /HIGHENTROPYVA)
  endif()
  message(STATUS "Hardening: ASLR (64-bit entropy) and NX for the executables")
  return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  message(STATUS "Hardening: not known for ${CMAKE_CXX_COMPILER_ID}; none added")
  return()
endif()

# PIE: -fPIE and -pie, unless the compiler builds it by default already.
include(CheckPIESupported)
check_pie_supported()
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

find_program(FSPROG_DPKG_BUILDFLAGS dpkg-buildflags)
mark_as_advanced(FSPROG_DPKG_BUILDFLAGS)
set(fsprog_hardening_flags "")
if(FSPROG_DPKG_BUILDFLAGS)
  set(fsprog_hardening_source "dpkg-buildflags")
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    # The flags depend on the folder it runs in (-ffile-prefix-map=<folder>=.).
    execute_process(COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
                            ${FSPROG_DPKG_BUILDFLAGS} --get ${kind}
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "dpkg-buildflags --get ${kind} failed; -DFSPROG_HARDEN=OFF builds without")
    endif()
    separate_arguments(fsprog_${kind} UNIX_COMMAND "${flags}")
  endforeach()
else()
  # What dpkg-buildflags gives on Debian 12 with hardening=+all. The -U first:
  # some compilers define _FORTIFY_SOURCE themselves.
  set(fsprog_hardening_source "built-in list (no dpkg-buildflags)")
  set(fsprog_CPPFLAGS -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2)
  set(fsprog_CXXFLAGS -fstack-protector-strong -Wformat -Werror=format-security)
  set(fsprog_LDFLAGS -Wl,-z,relro -Wl,-z,now)
endif()

foreach(flag IN LISTS fsprog_CPPFLAGS fsprog_CXXFLAGS)
  if(flag MATCHES "^-(O.*|g[0-9]*)$")
    # Optimisation and debug information are the build type's choice.
  elseif(flag MATCHES "_FORTIFY_SOURCE")
    # Fortified functions need the optimiser; an unoptimised build warns.
    add_compile_options($<$<NOT:$<CONFIG:Debug>>:${flag}>)
    list(APPEND fsprog_hardening_flags ${flag})
  else()
    add_compile_options(${flag})
    list(APPEND fsprog_hardening_flags ${flag})
  endif()
endforeach()
add_link_options(${fsprog_LDFLAGS})
list(APPEND fsprog_hardening_flags ${fsprog_LDFLAGS})
string(JOIN " " fsprog_hardening_flags ${fsprog_hardening_flags})
message(STATUS "Hardening (${fsprog_hardening_source}): PIE ${fsprog_hardening_flags}")
