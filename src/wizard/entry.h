#pragma once

namespace keyloom::wizard {

// Program entry: command line, first-run setup, dialogues. Returns the exit status.
int runMain(int argc, char** argv);

}  // namespace keyloom::wizard
