// How the command line reads a recipe: JSON objects that remember which of their keys a reader
// looked for, so that a key nothing reads (a typo: "fil" for "file") is refused with the keys that
// are read there instead of being left out of the bank; the place in the recipe being read
// ("bank 'Sfx': sound 'Tone': tone"), which every refusal names; and the one range check of the
// numbers a recipe gives. Included by the command line after the JSON library.
#pragma once

#include <exception>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "vxbank/VxbJsonNumbers.h"

namespace vxbank {

// A JSON object's members, and the keys looked up in it (shared with its copies: a reader that
// takes a copy of a member, `o.value("settings", json::object())`, reads the recipe's own). The
// JSON library looks members up through find and count only; its parser inserts through
// operator[], which is not a lookup.
template <class K, class V, class... Args>
class AskedKeysMap : public std::map<K, V, Args...> {
  using Base = std::map<K, V, Args...>;

 public:
  using Base::Base;

  template <class KeyT>
  typename Base::iterator find(const KeyT& in_key) {
    Ask(in_key);
    return Base::find(in_key);
  }
  template <class KeyT>
  typename Base::const_iterator find(const KeyT& in_key) const {
    Ask(in_key);
    return Base::find(in_key);
  }
  template <class KeyT>
  typename Base::size_type count(const KeyT& in_key) const {
    Ask(in_key);
    return Base::count(in_key);
  }

  // For a member whose keys are data (an attenuation's slots by name): each one is read by
  // walking the member, and the walk checks them itself.
  void AskAll() const { Asked().bAll = true; }
  bool WasAsked(const std::string& in_key) const { return Asked().bAll || Asked().keys.count(in_key) != 0; }
  const std::set<std::string>& AskedKeys() const { return Asked().keys; }
  // The member under the key, or null, without taking the key as read: for naming an entry.
  const V* Peek(const std::string& in_key) const {
    const auto it = Base::find(in_key);
    return it == Base::end() ? nullptr : &it->second;
  }

 private:
  struct Record {
    std::set<std::string> keys;
    bool bAll = false;
  };
  template <class KeyT>
  void Ask(const KeyT& in_key) const {
    std::string key(in_key);
    Asked().keys.insert(key);
    LastRecipeKey() = std::move(key);
  }
  Record& Asked() const {
    if (!m_pAsked) m_pAsked = std::make_shared<Record>();  // a moved-from map starts a new record
    return *m_pAsked;
  }
  mutable std::shared_ptr<Record> m_pAsked = std::make_shared<Record>();
};

using RecipeJson = nlohmann::basic_json<AskedKeysMap>;

// Where in the recipe the reader is, outermost first: "bank 'Sfx'", "sound 'Tone'", "tone". A
// failure raised inside keeps the whole place (the scopes are gone once it is caught).
class RecipePlace {
 public:
  explicit RecipePlace(std::string in_what) {
    if (Stack().empty()) Failed().clear();  // a new read of a recipe: no failure of it yet
    Stack().push_back(std::move(in_what));
  }
  ~RecipePlace() {
    if (std::uncaught_exceptions() > m_iUncaught && Failed().empty()) Failed() = Here();
    Stack().pop_back();
  }
  RecipePlace(const RecipePlace&) = delete;
  RecipePlace& operator=(const RecipePlace&) = delete;

  // The place now, "bank 'Sfx': sound 'Tone'", empty at the recipe's top.
  static std::string Here() {
    std::string out;
    for (const std::string& s : Stack()) out += (out.empty() ? "" : ": ") + s;
    return out;
  }
  // The place the last failure was raised in, followed by ": " (empty at the top).
  static std::string FailedAt() { return Failed().empty() ? std::string() : Failed() + ": "; }
  static void ClearFailure() { Failed().clear(); }

 private:
  static std::vector<std::string>& Stack() {
    static std::vector<std::string> s_stack;
    return s_stack;
  }
  static std::string& Failed() {
    static std::string s_failed;
    return s_failed;
  }
  int m_iUncaught = std::uncaught_exceptions();
};

// A recipe refused where it is read; the command line adds the recipe's path and the place.
class RecipeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The number under in_key (in_default when the object does not have it), refused unless it is
// in_lo to in_hi: every number a recipe gives that sizes what is built (rates, durations, channel
// counts, sizes) goes through here.
template <class T>
T Ranged(const RecipeJson& in_o, const char* in_key, T in_default, T in_lo, T in_hi) {
  if (!in_o.contains(in_key)) return in_default;
  const RecipeJson& v = in_o[in_key];
  LastRecipeKey() = in_key;
  if (!v.is_number()) throw RecipeError("'" + std::string(in_key) + "' is " + v.dump() + ", not a number");
  const double d = v.get<double>();
  if (!(d >= (double)in_lo && d <= (double)in_hi)) throw RecipeError(OutOfRangeMessage(v.dump(), in_lo, in_hi));
  return v.get<T>();
}

}  // namespace vxbank
