# cmake -DSOURCE=... -DSTAGE=... -DOUTPUT=... -DCHMCMD=... -DICONV=... -P BuildHelp.cmake
#
# The pages go into the help file as they are (UTF-8, as their meta tags say). The project, the
# contents and the index are turned into windows-1251 first: viewers read their titles in the code
# page of the help's language (0x419, Russian), whatever the files declare.
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})

file(GLOB pages ${SOURCE}/*.html ${SOURCE}/*.png)
file(COPY ${pages} DESTINATION ${STAGE})

foreach(name dialmera.hhp contents.hhc index.hhk)
    file(READ ${SOURCE}/${name} text)
    string(REPLACE "charset=utf-8" "charset=windows-1251" text "${text}")
    file(WRITE ${STAGE}/${name}.utf8 "${text}")
    execute_process(
        COMMAND ${ICONV} -f UTF-8 -t WINDOWS-1251 ${STAGE}/${name}.utf8
        OUTPUT_FILE ${STAGE}/${name}
        RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "${name}: a character that windows-1251 does not have")
    endif()
    file(REMOVE ${STAGE}/${name}.utf8)
endforeach()

execute_process(
    COMMAND ${CHMCMD} dialmera.hhp
    WORKING_DIRECTORY ${STAGE}
    RESULT_VARIABLE status
    OUTPUT_VARIABLE out
    ERROR_VARIABLE out)
if(NOT status EQUAL 0 OR NOT EXISTS ${STAGE}/help.chm)
    message(FATAL_ERROR "chmcmd failed:\n${out}")
endif()
# chmcmd reports a link to a page that does not exist, and still writes the file.
if(out MATCHES "[Mm]issing|[Ee]rror|[Ww]arning")
    message(FATAL_ERROR "chmcmd:\n${out}")
endif()

# Renamed into place, so a viewer that has the old file open never reads half of the new one.
file(COPY_FILE ${STAGE}/help.chm ${OUTPUT}.tmp)
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
