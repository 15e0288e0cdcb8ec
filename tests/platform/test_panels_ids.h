// Constants of the test resource file test_panels.uir.
#pragma once

// Panel ids are 1 to 3, and each panel numbers its own controls from 2, so the same value recurs
// across panels.
#define MAIN 1
#define MAIN_COUNT 2
#define MAIN_WIDTH 3
#define MAIN_RESULT 4
#define MAIN_FORM 5
#define MAIN_REEL 6
#define MAIN_LINEAR 7
#define MAIN_GO 8
#define MAIN_GRAPH 9
#define MAIN_TABS 10
#define MAIN_CANVAS 11
#define MAIN_QUIT 12
#define MAIN_NOTE 13

#define PAGE 2
#define PAGE_A1 2
#define PAGE_TAU1 3

#define POP 3
#define POP_CANVAS 2
#define POP_COUNT 3
#define POP_DONE 4
