// The default notification centre and the OS version query over Foundation's, and the senders
// the engine names when it observes. An observation is a block registered with the centre; its
// token is kept by the engine-side observer it was made for, so that removing the observer
// removes every block. Blocks are registered without a queue: the centre calls them on the
// posting thread, as the interface promises.
#include <dlfcn.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/apple/bridge/Bridge.h"

namespace VXAPPLE {

namespace {

struct Observation {
  const void* observer;
  std::string name;
  const void* object;
  id token;
};

struct Registry {
  std::mutex mutex;
  std::vector<Observation> observations;
  std::vector<std::pair<const void*, id>> senders;
};

Registry& registry() {
  static Registry* s_registry = new Registry;  // never destroyed: observers may outlive statics
  return *s_registry;
}

// A notification's name as the framework knows it. The application's notifications are UIKit's
// constants, which the engine names by their symbol's name: each is looked up by that name in the
// loaded images (UIKit is in every app's process), so the library does not link UIKit; any other
// name, and one not found, is its own text.
NSString* Name(NSNotificationName in_name) {
  static const char kApp[] = "UIApplication";
  if (std::strncmp(in_name, kApp, sizeof(kApp) - 1) == 0)
    if (void* symbol = dlsym(RTLD_DEFAULT, in_name)) return (__bridge NSString*)*static_cast<void**>(symbol);
  return Bridge::Text(in_name);
}

// The user information the engine reads: unsigned values by key.
std::map<std::string, NSUInteger> UserInfo(NSDictionary* in_info) {
  __block std::map<std::string, NSUInteger> out;
  [in_info enumerateKeysAndObjectsUsingBlock:^(id in_key, id in_value, BOOL*) {
    if ([in_key isKindOfClass:[NSString class]] && [in_value isKindOfClass:[NSNumber class]])
      out[((NSString*)in_key).UTF8String] = ((NSNumber*)in_value).unsignedIntegerValue;
  }];
  return out;
}

// Forgets the observations that match and removes their blocks from the centre, outside the
// registry's lock: a block being delivered may be adding or removing observations itself.
template <class Match>
void Remove(Match in_match) {
  std::vector<id> tokens;
  {
    std::lock_guard<std::mutex> lock(registry().mutex);
    auto& o = registry().observations;
    for (const Observation& e : o)
      if (in_match(e)) tokens.push_back(e.token);
    o.erase(std::remove_if(o.begin(), o.end(), in_match), o.end());
  }
  @autoreleasepool {
    ::NSNotificationCenter* center = [::NSNotificationCenter defaultCenter];
    for (id token : tokens) [center removeObserver:token];
  }
}

}  // namespace

void Bridge::AddSender(const void* in_wrapper, id in_native) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  registry().senders.emplace_back(in_wrapper, in_native);
}

void Bridge::RemoveSender(const void* in_wrapper) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  auto& s = registry().senders;
  s.erase(
      std::remove_if(s.begin(), s.end(), [&](const std::pair<const void*, id>& p) { return p.first == in_wrapper; }),
      s.end());
}

id Bridge::Sender(const void* in_wrapper) {
  std::lock_guard<std::mutex> lock(registry().mutex);
  for (const auto& p : registry().senders)
    if (p.first == in_wrapper) return p.second;
  return nil;
}

VXAPPLE::NSNotificationCenter* NSNotificationCenter::defaultCenter() {
  static VXAPPLE::NSNotificationCenter s_center;
  return &s_center;
}

// A sender the bridge does not know cannot be told apart by the framework: nothing is observed.
void NSNotificationCenter::addObserver(const void* in_observer, Selector in_selector, NSNotificationName in_name,
                                       const void* in_object) {
  if (!in_name || !in_selector) return;
  id sender = in_object ? Bridge::Sender(in_object) : nil;
  if (in_object && !sender) return;
  const Selector selector = in_selector;
  const std::string name = in_name;
  @autoreleasepool {
    id token = [[::NSNotificationCenter defaultCenter] addObserverForName:Name(in_name)
                                                                   object:sender
                                                                    queue:nil
                                                               usingBlock:^(::NSNotification* in_notification) {
                                                                 VXAPPLE::NSNotification n;
                                                                 n.name = name;
                                                                 n.object = in_object;
                                                                 n.userInfo = UserInfo(in_notification.userInfo);
                                                                 selector(n);
                                                               }];
    std::lock_guard<std::mutex> lock(registry().mutex);
    registry().observations.push_back(Observation{in_observer, name, in_object, token});
  }
}

void NSNotificationCenter::removeObserver(const void* in_observer) {
  Remove([&](const Observation& e) { return e.observer == in_observer; });
}

void NSNotificationCenter::removeObserver(const void* in_observer, NSNotificationName in_name, const void* in_object) {
  if (!in_name) return;
  Remove([&](const Observation& e) {
    return e.observer == in_observer && e.name == in_name && (!in_object || e.object == in_object);
  });
}

VXAPPLE::NSProcessInfo* NSProcessInfo::processInfo() {
  static VXAPPLE::NSProcessInfo s_info;
  return &s_info;
}

bool NSProcessInfo::isOperatingSystemAtLeastVersion(NSOperatingSystemVersion in_version) const {
  const ::NSOperatingSystemVersion version = {
      (::NSInteger)in_version.majorVersion, (::NSInteger)in_version.minorVersion, (::NSInteger)in_version.patchVersion};
  return Bridge::Pooled([&] { return (bool)[[::NSProcessInfo processInfo] isOperatingSystemAtLeastVersion:version]; });
}

}  // namespace VXAPPLE
