#pragma once

// The program's entry: the command line, then -undo, or first-run setup and the dialogues.

namespace keyloom::wizard {

// Program entry: command line, first-run setup, dialogues. Returns the exit status.
int runMain(int argc, char** argv);

}  // namespace keyloom::wizard
