/*
 * Hands the command line to `runMain` and returns its result as the exit status.
 */
#include "wizard/entry.h"

int main(int argc, char** argv) {
  return keyloom::wizard::runMain(argc, argv);
}
