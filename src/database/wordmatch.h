#pragma once
// Whole-word matching of a search key against stored keys, with the meaning of
// the sixteen LIKE patterns it replaces: the key is the word (exactly), or the
// word (ASCII letters in either case) stands at the start or after a blank, and
// at the end or before a blank or one of . ? ! ; : ,  A "%" or "_" in the word
// is a wildcard, as in LIKE.

#include <string_view>

#include "platform/sql/connection.h"

// SQL's LIKE without ESCAPE: "%" any run, "_" one character, ASCII letters in either case.
bool LikeMatch(std::string_view pattern, std::string_view text);
bool WholeWordMatch(std::string_view key, std::string_view word);

// Makes gsv_wholeword(key, word) known to the connection.
void RegisterWordMatch(sql::Connection& conn);
