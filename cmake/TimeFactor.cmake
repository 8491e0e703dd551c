# ctest's time-outs scaled as every bound of the tests is: by
# DUVANTEL_TIME_FACTOR, a positive number (1 when unset or not a number),
# read at each configure, which every build of tools/* runs. The tests' own
# bounds are scaled where they wait (driver/TimeFactor.h, scaled in
# tests/tools/checks.sh), so that a slow machine meets those first, with
# what they waited for, and ctest's time-out stays the last resort.
#
# duvantel_timeout_SECONDS: for each time-out the lists use.
set(duvantel_time_factor_milli 1000)
set(factor "$ENV{DUVANTEL_TIME_FACTOR}")
if(factor MATCHES "^([0-9]*)(\\.([0-9]*))?$" AND NOT factor STREQUAL "" AND NOT factor STREQUAL ".")
  set(whole "${CMAKE_MATCH_1}")
  set(fraction "${CMAKE_MATCH_3}000")
  string(SUBSTRING "${fraction}" 0 3 fraction)
  if(whole STREQUAL "")
    set(whole 0)
  endif()
  math(EXPR milli "${whole} * 1000 + 1${fraction} - 1000")
  if(milli GREATER 0)
    set(duvantel_time_factor_milli ${milli})
  endif()
elseif(NOT factor STREQUAL "")
  message(WARNING "DUVANTEL_TIME_FACTOR=\"${factor}\" is not a positive number: taken as 1")
endif()
foreach(seconds 60 120 300 600)
  math(EXPR duvantel_timeout_${seconds} "(${seconds} * ${duvantel_time_factor_milli} + 999) / 1000")
endforeach()
