#include "platform/apple/Foundation.h"

#include <algorithm>

#include "platform/apple/StandInState.h"

namespace VXAPPLE {

NSNotificationCenter* NSNotificationCenter::defaultCenter() {
  // Lives for the whole process, as the system's does: observers held by other libraries'
  // statics still remove themselves from it while the process exits.
  static NSNotificationCenter* s_pCenter = new NSNotificationCenter;
  return s_pCenter;
}

void NSNotificationCenter::addObserver(const void* in_observer, Selector in_selector, NSNotificationName in_name,
                                       const void* in_object) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_entries.push_back(Entry{in_observer, std::move(in_selector), in_name ? in_name : "", in_object});
}

void NSNotificationCenter::removeObserver(const void* in_observer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& e) { return e.observer == in_observer; }),
                  m_entries.end());
}

void NSNotificationCenter::removeObserver(const void* in_observer, NSNotificationName in_name, const void* in_object) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const std::string name = in_name ? in_name : "";
  m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                 [&](const Entry& e) {
                                   return e.observer == in_observer && e.name == name &&
                                          (!in_object || e.object == in_object);
                                 }),
                  m_entries.end());
}

void NSNotificationCenter::postNotification(const NSNotification& in_notification) {
  std::vector<Selector> targets;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Entry& e : m_entries)
      if (e.name == in_notification.name && (!e.object || e.object == in_notification.object))
        targets.push_back(e.selector);
  }
  for (Selector& s : targets) s(in_notification);
}

size_t NSNotificationCenter::observationCount(const void* in_observer) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return (size_t)std::count_if(m_entries.begin(), m_entries.end(),
                               [&](const Entry& e) { return e.observer == in_observer; });
}

NSProcessInfo* NSProcessInfo::processInfo() {
  static NSProcessInfo s_info;
  return &s_info;
}

bool NSProcessInfo::isOperatingSystemAtLeastVersion(NSOperatingSystemVersion in_v) const {
  NSOperatingSystemVersion os;
  {
    std::lock_guard<std::mutex> lock(StandIn::state().mutex);
    os = StandIn::state().osVersion;
  }
  StandIn::Log("NSProcessInfo.isOperatingSystemAtLeastVersion(" + std::to_string(in_v.majorVersion) + "." +
               std::to_string(in_v.minorVersion) + "." + std::to_string(in_v.patchVersion) + ")");
  if (os.majorVersion == 0 && os.minorVersion == 0 && os.patchVersion == 0) return false;
  if (os.majorVersion != in_v.majorVersion) return os.majorVersion > in_v.majorVersion;
  if (os.minorVersion != in_v.minorVersion) return os.minorVersion > in_v.minorVersion;
  return os.patchVersion >= in_v.patchVersion;
}

}  // namespace VXAPPLE
