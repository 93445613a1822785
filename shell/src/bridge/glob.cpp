#include "bridge/glob.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vyt {
namespace {

// The pattern as steps: a character, "?", "*" (within a folder) or "**" (across folders). A "**"
// right before a "/" may also skip that "/" ("a/**/b" matches "a/b": zero folders).
struct Step {
  enum Kind : unsigned char { Char, One, Star, AnyStar } kind;
  char c = 0;
  bool skips_slash = false;
};

std::vector<Step> steps_of(std::string_view p) {
  std::vector<Step> steps;
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p.substr(i, 2) == "**") {
      steps.push_back({Step::AnyStar, 0, p.substr(i + 2, 1) == "/"});
      ++i;
    } else if (p[i] == '*') {
      steps.push_back({Step::Star});
    } else {
      steps.push_back({p[i] == '?' ? Step::One : Step::Char, p[i]});
    }
  }
  return steps;
}

// Adds `from` to `places`, and every place a star reaches from there without taking a character.
// A "**" skips its "/" only when the path enters it, not once it took characters: "**/" is no
// folder or folders ending in "/". Each place holds kIn and, once entered that way, kEntered.
constexpr char kIn = 1, kEntered = 2;

void add_place(std::vector<char>& places, const std::vector<Step>& steps, std::size_t from, bool entering,
               std::vector<std::pair<std::size_t, bool>>& todo) {
  todo.assign(1, {from, entering});
  while (!todo.empty()) {
    const auto [at, entered] = todo.back();
    todo.pop_back();
    char& place = places[at];
    const bool star = at < steps.size() && (steps[at].kind == Step::Star || steps[at].kind == Step::AnyStar);
    if (entered && !(place & kEntered)) {
      place |= kEntered;
      if (at < steps.size() && steps[at].skips_slash) todo.push_back({at + 2, true});  // zero folders
    }
    if (!(place & kIn)) {
      place |= kIn;
      if (star) todo.push_back({at + 1, true});  // an empty run
    }
  }
}

// Every place in the pattern the path so far can have reached, advanced one character at a time:
// at most steps × characters of work whatever the stars, where trying each way of splitting the
// path took seconds for a few stars against a long one.
bool path_match(std::string_view p, std::string_view s) {
  const std::vector<Step> steps = steps_of(p);
  const std::size_t end = steps.size();
  std::vector<char> now(end + 1, 0), next(end + 1, 0);
  std::vector<std::pair<std::size_t, bool>> todo;
  add_place(now, steps, 0, true, todo);
  for (const char c : s) {
    std::fill(next.begin(), next.end(), 0);
    bool any = false;
    for (std::size_t at = 0; at < end; ++at) {
      if (!(now[at] & kIn)) continue;
      const Step& step = steps[at];
      const bool stays = step.kind == Step::AnyStar || (step.kind == Step::Star && c != '/');
      const bool moves = (step.kind == Step::Char && c == step.c) || (step.kind == Step::One && c != '/');
      if (stays) add_place(next, steps, at, false, todo);
      if (moves) add_place(next, steps, at + 1, true, todo);
      any = any || stays || moves;
    }
    if (!any) return false;
    now.swap(next);
  }
  return (now[end] & kIn) != 0;
}

}  // namespace

bool path_glob_match(std::string_view pattern, std::string_view path) { return path_match(pattern, path); }

bool text_glob_match(std::string_view pattern, std::string_view text) {
  // Iterative with one back-tracking point: linear enough for any address a page sends.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    // A star is a wildcard even where the text holds a star: taken as a letter, it was never
    // tried as a wildcard again ("a*" refused "a*b").
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace vyt
