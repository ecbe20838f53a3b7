# What the Windows exe carries beside its code, and its installer.
#
# The icon is drawn once, as packaging/morvatel.svg; its sizes for Windows
# (16 to 256 pixels) are rendered from it by librsvg and packed into one
# .ico by icoutils, which Explorer, the taskbar, the console's title bar and
# the installer's shortcut all show. The exe also carries its version
# information and its manifest (src/morvatel.rc.in).
find_program(RSVG_CONVERT rsvg-convert REQUIRED)
find_program(ICOTOOL icotool REQUIRED)
set(icon ${CMAKE_CURRENT_BINARY_DIR}/morvatel.ico)
set(svg ${PROJECT_SOURCE_DIR}/packaging/morvatel.svg)
set(pngs "")
foreach(size 16 24 32 48 256)
  set(png ${CMAKE_CURRENT_BINARY_DIR}/icon-${size}.png)
  add_custom_command(OUTPUT ${png}
                     COMMAND ${RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg}
                     DEPENDS ${svg} VERBATIM)
  list(APPEND pngs ${png})
endforeach()
add_custom_command(OUTPUT ${icon} COMMAND ${ICOTOOL} -c -o ${icon} ${pngs} DEPENDS ${pngs}
                   VERBATIM)
add_custom_target(icon DEPENDS ${icon})

enable_language(RC)
configure_file(src/morvatel.rc.in morvatel.rc @ONLY)
target_sources(morvatel PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/morvatel.rc)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/morvatel.rc PROPERTIES OBJECT_DEPENDS ${icon})
add_dependencies(morvatel icon)

# The installer, made from the stripped exe (as the zip's), when msitools
# and faketime are here: the release needs them, a plain build does not.
find_program(WIXL wixl)
find_program(MSIBUILD msibuild)
find_program(FAKETIME faketime)
# The exe as it ships, in the zip and in the installer: stripped, and signed
# when the release is (cmake/codesign.sh).
set(stripped ${CMAKE_CURRENT_BINARY_DIR}/msi/morvatel.exe)
add_custom_command(OUTPUT ${stripped}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/msi
  COMMAND ${CMAKE_STRIP} -o ${stripped}.unsigned $<TARGET_FILE:morvatel>
  COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/codesign.sh exe ${stripped}.unsigned ${stripped}
  DEPENDS morvatel ${PROJECT_SOURCE_DIR}/cmake/codesign.sh VERBATIM)
add_custom_target(shipped-exe ALL DEPENDS ${stripped})
# morvatel_msi(VERSION OUT): the installer of this exe as version VERSION.
# Its product and package codes are name-based UUIDs of the version, in
# morvatel's own namespace (never change it), so that the same version
# always gives the same installer and each version a product of its own.
function(morvatel_msi version out)
  set(namespace D63D64DB-47F9-4A2E-BE9C-763A475F0B0F)
  string(UUID product NAMESPACE ${namespace} NAME "product ${version}" TYPE SHA1 UPPER)
  string(UUID package NAMESPACE ${namespace} NAME "package ${version}" TYPE SHA1 UPPER)
  add_custom_command(OUTPUT ${out}
    COMMAND sh ${PROJECT_SOURCE_DIR}/cmake/msi.sh ${PROJECT_SOURCE_DIR}/packaging/morvatel.wxs
            ${stripped} ${icon} ${MORVATEL_NOTICES}/NOTICES.txt ${version} ${product} ${package} ${out}
    DEPENDS ${stripped} ${icon} ${PROJECT_SOURCE_DIR}/packaging/morvatel.wxs
            ${MORVATEL_NOTICES}/notices.stamp
            ${PROJECT_SOURCE_DIR}/cmake/msi.sh ${PROJECT_SOURCE_DIR}/cmake/codesign.sh
            ${PROJECT_SOURCE_DIR}/LICENSE
    VERBATIM)
endfunction()

if(WIXL AND MSIBUILD AND FAKETIME)
  set(msi ${CMAKE_CURRENT_BINARY_DIR}/morvatel-${PROJECT_VERSION}-win32.msi)
  morvatel_msi(${PROJECT_VERSION} ${msi})
  # The tests also install a later version over it: the same exe.
  set(next_msi ${CMAKE_CURRENT_BINARY_DIR}/tests/morvatel-${MORVATEL_NEXT_VERSION}-win32.msi)
  morvatel_msi(${MORVATEL_NEXT_VERSION} ${next_msi})
  # The installer carries the notices, which need Debian's dpkg: only a
  # release, or a build that asks for it, makes it.
  add_custom_target(msi DEPENDS ${msi})
  add_custom_target(msi-next DEPENDS ${next_msi})
  add_dependencies(msi notices)
  add_dependencies(msi-next notices)
else()
  message(NOTICE "No installer: it needs wixl and msibuild (Debian: wixl, msitools) and faketime")
  add_custom_target(msi)
  add_custom_target(msi-next)
endif()
