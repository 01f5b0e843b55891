#pragma once
// <regex> for tests: include this in its place. GCC 12 with the sanitizers at -O1
// (scripts/test-sanitizers) says the regex compiler may move an uninitialised std::function when it
// moves a state, but a state holds one only when it is a match state, and the move checks that.
// Silenced for the regex headers' own code alone: what they share with ours is read first.

#include <algorithm>
#include <bitset>
#include <functional>
#include <locale>
#include <map>
#include <memory>
#include <sstream>
#include <stack>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <regex>
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
