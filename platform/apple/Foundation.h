// The Apple platform layer as the engine's iOS code sees it, Foundation part: strong references
// (the object runtime's automatic reference counting), errors with their localised description,
// exceptions the audio frameworks raise, the default notification centre and the OS version
// query. On this host a stand-in implements it (see StandIn.h for its test controls); on iOS the
// same interface is implemented over the real frameworks.
//
// Every platform object is reached through a Strong<T> (nil is an empty reference). The stand-in
// allocates with the C++ heap: it is the platform, not the engine.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VXAPPLE {

// A strong (owning) reference, as the object runtime keeps them; copies retain, reset releases.
template <class T>
using Strong = std::shared_ptr<T>;

// On iOS the wrappers stand for framework objects, which they keep as a NativeRef (a retained
// Objective-C reference, released with the wrapper); the bridge's helpers (Bridge, in
// platform/apple/bridge/) reach them. The stand-in leaves every NativeRef empty.
typedef std::shared_ptr<void> NativeRef;
struct Bridge;

typedef std::int32_t OSStatus;
typedef std::int64_t NSInteger;
typedef std::uint64_t NSUInteger;

// A platform error: its code and the text the engine prints.
class NSError {
 public:
  NSError(NSInteger in_code, std::string in_description) : m_code(in_code), m_description(std::move(in_description)) {}
  NSInteger code() const { return m_code; }
  const char* localizedDescription() const { return m_description.c_str(); }

 private:
  NSInteger m_code;
  std::string m_description;
};

// What the frameworks raise when a call cannot be honoured (a connection of incompatible
// formats, for instance). Only the engine's iOS platform layer catches it.
class NSException {
 public:
  NSException(std::string in_name, std::string in_reason) : m_name(std::move(in_name)), m_reason(std::move(in_reason)) {}
  const char* name() const { return m_name.c_str(); }
  const char* reason() const { return m_reason.c_str(); }

 private:
  std::string m_name;
  std::string m_reason;
};

// A notification: its name, the object that sent it and its user information (unsigned values
// by key, the only kind the engine reads).
typedef const char* NSNotificationName;
struct NSNotification {
  std::string name;
  const void* object = nullptr;
  std::map<std::string, NSUInteger> userInfo;
};

// The default notification centre. An observer is any pointer; a handler is its selector.
// Delivery is on the posting thread, outside the centre's lock.
class NSNotificationCenter {
 public:
  typedef std::function<void(const NSNotification&)> Selector;
  static NSNotificationCenter* defaultCenter();

  // Observes one name; a null object means any sender.
  void addObserver(const void* in_observer, Selector in_selector, NSNotificationName in_name, const void* in_object);
  // Removes every registration of the observer.
  void removeObserver(const void* in_observer);
  // Removes the observer's registrations of that name (and sender, when not null).
  void removeObserver(const void* in_observer, NSNotificationName in_name, const void* in_object);
  // Stand-in only (the bridge leaves them out): posting, and the registrations of the observer
  // for the stand-in's checks.
  void postNotification(const NSNotification& in_notification);
  size_t observationCount(const void* in_observer) const;

 private:
  struct Entry {
    const void* observer;
    Selector selector;
    std::string name;
    const void* object;
  };
  mutable std::mutex m_mutex;
  std::vector<Entry> m_entries;
};

struct NSOperatingSystemVersion {
  NSInteger majorVersion;
  NSInteger minorVersion;
  NSInteger patchVersion;
};

class NSProcessInfo {
 public:
  static NSProcessInfo* processInfo();
  // The platform's run-time OS version query.
  bool isOperatingSystemAtLeastVersion(NSOperatingSystemVersion in_version) const;
};

}  // namespace VXAPPLE
