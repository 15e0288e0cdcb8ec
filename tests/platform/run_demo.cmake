# Runs the demo until it has saved its screenshot, and checks that it ended
# well and wrote a picture of the window's size.
file(REMOVE "${SHOT}")
execute_process(COMMAND "${DEMO}" --screenshot "${SHOT}" RESULT_VARIABLE rc TIMEOUT 60)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "demo ended with ${rc}")
endif()
if(NOT EXISTS "${SHOT}")
  message(FATAL_ERROR "no screenshot written")
endif()
file(READ "${SHOT}" header LIMIT 24 HEX)
# PNG signature, then the IHDR chunk with width 720 (0x2d0) and height 440 (0x1b8).
if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452000002d0000001b8$")
  message(FATAL_ERROR "not a 720 x 440 PNG: ${header}")
endif()
