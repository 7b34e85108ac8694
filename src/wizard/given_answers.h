#pragma once

// Answers given on the command line (-key, -command, -function, -param, -icon, -remove, -move,
// -copy, -swap, -replace, -yes): the dialogue takes each instead of asking its question. With
// any of them the run is one dialogue.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "config/key_move.h"

namespace keyloom::wizard {

struct GivenAnswers {
  std::optional<std::int64_t> key;     // -key N: the slot
  std::optional<std::string> command;  // -command TEXT
  std::optional<std::string> module;   // -function MODULE.FUNCTION, split at the first "."
  std::optional<std::string> function;
  std::map<std::string, std::string> params;  // -param NAME=VALUE; the others keep their value
  std::optional<std::string> icon;            // -icon NAME
  std::optional<std::int64_t> remove;         // -remove N
  // -move N:M or -copy N:M (kind Move or Copy), and for an occupied target -swap (a move only)
  // or -replace.
  struct Arranging {
    config::Arrangement kind = config::Arrangement::Move;
    std::int64_t from = 0;
    std::int64_t to = 0;
  };
  std::optional<Arranging> arrange;
  bool swap = false;
  bool replace = false;
  // -yes: the write and removal questions are answered yes, and every other question the
  // flags leave open takes its starting value (what an occupied key holds now); a change to the
  // file meanwhile is an error, not a question.
  bool yes = false;
  // Whether someone can answer what the flags leave open (standard input is a terminal). With
  // -yes and no one there, a question without a starting value is an error.
  bool terminal = true;

  bool any() const {
    return key || command || module || !params.empty() || icon || remove || arrange || swap ||
           replace || yes;
  }
};

}  // namespace keyloom::wizard
