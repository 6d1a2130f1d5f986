/* The window client with no Qt of its own. */
#include <stdio.h>

#include "window_client.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s <scenario>\n", argv[0]);
    return 2;
  }
  return RunWindowScenario(argv[1]);
}
