# Configures the project against copies of the installed JUCE that are not what the build patches: a
# package of another version, modules of another version, and modules without the VST3 client wrapper
# where 7.0.5 keeps it. Each must stop configure with a message naming the wrapper and 7.0.5.
# Run as `cmake -DSOURCE=<project> -DWORK=<empty folder> -DJUCE_CONFIG_DIR=<JUCE's CMake folder> -P OtherJuce.cmake`.

cmake_minimum_required(VERSION 3.22)

foreach(variable SOURCE WORK JUCE_CONFIG_DIR)
    if(NOT ${variable})
        message(FATAL_ERROR "${variable} is not set")
    endif()
endforeach()

# The modules folder the installed package names.
file(STRINGS "${JUCE_CONFIG_DIR}/JUCEConfig.cmake" modules_line REGEX "^set\\(JUCE_MODULES_DIR ")
string(REGEX MATCH "\"([^\"]+)\"" _ "${modules_line}")
set(real_modules "${CMAKE_MATCH_1}")
if(NOT IS_DIRECTORY "${real_modules}")
    message(FATAL_ERROR "cannot find JUCE's modules from ${JUCE_CONFIG_DIR}/JUCEConfig.cmake")
endif()

# A JUCE whose CMake files point at a modules folder of links to the real modules, but for `changed`,
# which is copied so a case can alter it.
function(make_fake_juce name version changed)
    set(root "${WORK}/${name}")
    file(REMOVE_RECURSE "${root}")
    file(MAKE_DIRECTORY "${root}/modules")
    file(GLOB modules RELATIVE "${real_modules}" "${real_modules}/*")
    foreach(module IN LISTS modules)
        if(module STREQUAL changed)
            file(COPY "${real_modules}/${module}" DESTINATION "${root}/modules")
        else()
            file(CREATE_LINK "${real_modules}/${module}" "${root}/modules/${module}" SYMBOLIC)
        endif()
    endforeach()
    file(COPY "${JUCE_CONFIG_DIR}/" DESTINATION "${root}/cmake")
    file(READ "${root}/cmake/JUCEConfig.cmake" config)
    string(REPLACE "${real_modules}" "${root}/modules" config "${config}")
    string(REPLACE "${JUCE_CONFIG_DIR}" "${root}/cmake" config "${config}")
    file(WRITE "${root}/cmake/JUCEConfig.cmake" "${config}")
    file(READ "${root}/cmake/JUCEConfigVersion.cmake" config)
    string(REGEX REPLACE "set\\(PACKAGE_VERSION \"[0-9.]+\"\\)" "set(PACKAGE_VERSION \"${version}\")" config "${config}")
    file(WRITE "${root}/cmake/JUCEConfigVersion.cmake" "${config}")
endfunction()

function(expect_refused name reason)
    execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/${name}/build" -DJUCE_DIR=${WORK}/${name}/cmake
                            -DOVRA_BUILD_TESTS=OFF -DOVRA_BUILD_BENCH=OFF
                    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
    string(REGEX REPLACE "[ \n]+" " " flat "${output}") # CMake wraps its messages
    if(result EQUAL 0)
        message(SEND_ERROR "${name}: configure went through:\n${output}")
    elseif(NOT flat MATCHES "juce_audio_plugin_client/VST3/juce_VST3_Wrapper\\.cpp" OR NOT flat MATCHES "JUCE 7\\.0\\.5"
           OR NOT flat MATCHES "${reason}")
        message(SEND_ERROR "${name}: configure stopped without naming the wrapper, 7.0.5 and '${reason}':\n${output}")
    else()
        message(STATUS "${name}: refused")
    endif()
endfunction()

make_fake_juce(package-7.0.6 7.0.6 "")
expect_refused(package-7.0.6 "is version 7\\.0\\.6")

make_fake_juce(modules-7.0.6 7.0.5 juce_core)
file(READ "${WORK}/modules-7.0.6/modules/juce_core/system/juce_StandardHeader.h" header)
string(REGEX REPLACE "(#define JUCE_BUILDNUMBER +)5" "\\16" header "${header}")
file(WRITE "${WORK}/modules-7.0.6/modules/juce_core/system/juce_StandardHeader.h" "${header}")
expect_refused(modules-7.0.6 "are JUCE version '7\\.0\\.6'")

make_fake_juce(wrapper-moved 7.0.5 juce_audio_plugin_client)
file(RENAME "${WORK}/wrapper-moved/modules/juce_audio_plugin_client/VST3/juce_VST3_Wrapper.cpp"
            "${WORK}/wrapper-moved/modules/juce_audio_plugin_client/VST3/juce_VST3_Wrapper_moved.cpp")
expect_refused(wrapper-moved "there is no")

file(REMOVE_RECURSE "${WORK}")
