# Installs the build into a temporary prefix and starts the installed program from another folder, with a
# HOME of its own and the probe plug-in beside the shipped ones. The program must find its report fonts
# and plug-ins in the installed folder, show its window and end with status 0 when the window is closed.
# cmake -DBUILD_DIR=... -DWORK_DIR=... -DPROBE_PLUGIN=... -P install_test.cmake
foreach(var BUILD_DIR WORK_DIR PROBE_PLUGIN)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "${var} is not set")
    endif()
endforeach()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
file(MAKE_DIRECTORY ${WORK_DIR}/home ${WORK_DIR}/elsewhere)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "install failed (${status}): ${out}${err}")
endif()

set(program_dir ${prefix}/lib/korvella)
foreach(file bin/korvella lib/korvella/korvella lib/korvella/modules/document_check/module.so
        lib/korvella/modules/pdf_reports/fonts/DejaVuSans.ttf lib/korvella/modules/pdf_reports/fonts/DejaVuSans-Bold.ttf
        lib/korvella/fonts/korvella_symbols.ttf lib/korvella/fonts/korvella_emoji.ttf
        lib/korvella/modules/backups/module.so lib/korvella/modules/analytics/module.so
        share/applications/ru.korvella.Korvella.desktop share/metainfo/ru.korvella.Korvella.metainfo.xml
        share/icons/hicolor/64x64/apps/ru.korvella.Korvella.png share/icons/hicolor/256x256/apps/ru.korvella.Korvella.png
        share/doc/korvella/copyright share/doc/korvella/changelog.gz)
    if(NOT EXISTS ${prefix}/${file})
        message(FATAL_ERROR "not installed: ${file}")
    endif()
endforeach()
# The desktop files as the desktop's own tools read them.
foreach(check "appstreamcli;validate;--no-net;${prefix}/share/metainfo/ru.korvella.Korvella.metainfo.xml"
        "desktop-file-validate;${prefix}/share/applications/ru.korvella.Korvella.desktop")
    execute_process(COMMAND ${check} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${check} failed (${status}): ${out}${err}")
    endif()
endforeach()

file(MAKE_DIRECTORY ${program_dir}/modules/zz_install_probe)
file(COPY ${PROBE_PLUGIN} DESTINATION ${program_dir}/modules/zz_install_probe)

execute_process(
    COMMAND ${CMAKE_COMMAND} -E env HOME=${WORK_DIR}/home QT_QPA_PLATFORM=offscreen ${prefix}/bin/korvella
    WORKING_DIRECTORY ${WORK_DIR}/elsewhere
    TIMEOUT 120
    RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "standard output:\n${out}")
if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed program ended with ${status}:\n${err}")
endif()
foreach(expected
        "✓ Шрифт загружен: ${program_dir}/modules/pdf_reports/fonts/DejaVuSans.ttf"
        "install probe: window shown: 🚚 Корвелла v10.0.0 (Профессиональная версия)"
        "install probe: plug-in entry: 📋 Проверка сроков документов"
        "install probe: plug-in entry: 📈 Аналитика по ТС"
        "install probe: plug-in entry: 💾 Резервные копии")
    string(FIND "${out}" "${expected}" found)
    if(found EQUAL -1)
        message(FATAL_ERROR "missing on standard output: ${expected}")
    endif()
endforeach()
string(FIND "${out}" "Модуль PDF-отчетов не найден" found)
if(NOT found EQUAL -1)
    message(FATAL_ERROR "the installed program did not find its report component")
endif()
