// Events built in code, for a demo that has no banks to load: each event and action goes into the
// engine's object index the way a bank puts it there, and the builder keeps the creation reference
// of every object it made until Release. There is no playback yet, so the demo's actions print a
// line when they run instead of starting a sound; PlayEvent is the engine's own action, which
// prints and then plays its target event.
#pragma once

#include "events/VxAction.h"
#include "events/VxEvent.h"

// An action that prints when it runs: the buffer tick, the sample offset in that buffer, the game
// object and the playing ID. Runs on the thread that renders (the caller of RenderAudio here);
// allocates nothing, but writes to stdout (takes the C library's stream lock).
class DemoPrintAction : public CVxAction {
 public:
  // Allocates in the event category; null when memory fails. The label is borrowed.
  static DemoPrintAction* Create(VxUniqueID in_id, const char* in_pszLabel);
  VXRESULT Execute(VxPendingAction* in_pEntry) override;

  static VxUInt32 s_uExecutions;  // every run of any demo action, for the demo's checks

 private:
  DemoPrintAction(VxUniqueID in_id, const char* in_pszLabel)
      : CVxAction(VxActionType_Play, in_id), m_pszLabel(in_pszLabel) {}
  const char* m_pszLabel;  // borrowed
};

// The engine's PlayEvent action, printing before it plays its target event.
class DemoPlayEventAction : public CVxActionPlayEvent {
 public:
  static DemoPlayEventAction* Create(VxUniqueID in_id, VxUniqueID in_targetEventID, const char* in_pszTargetName);
  VXRESULT Execute(VxPendingAction* in_pEntry) override;

 private:
  DemoPlayEventAction(VxUniqueID in_id, const char* in_pszTargetName)
      : CVxActionPlayEvent(in_id), m_pszTargetName(in_pszTargetName) {}
  const char* m_pszTargetName;  // borrowed
};

// Builds events into the live engine's index (g_pIndex: between SoundEngine::Init and Term) and
// releases them again. Setup code only: takes the index's write lock, allocates.
class DemoEventBuilder {
 public:
  DemoEventBuilder() : m_uNumOwned(0) {}
  ~DemoEventBuilder() { Release(); }
  DemoEventBuilder(const DemoEventBuilder&) = delete;
  DemoEventBuilder& operator=(const DemoEventBuilder&) = delete;

  // An empty event under the ID; null when memory fails or the ID is taken.
  CVxEvent* AddEvent(VxUniqueID in_eventID);
  // Puts the action (the builder takes over its creation reference, also on failure) in the index
  // and at the end of the event's list, delayed by in_uDelaySamples. False on failure.
  bool AddAction(CVxEvent* in_pEvent, CVxAction* in_pAction, VxUInt32 in_uDelaySamples);
  // Drops every reference the builder holds; the objects leave the index once nothing else holds
  // them (an event holds its actions, a pending action its event).
  void Release();

 private:
  static constexpr VxUInt32 kMaxObjects = 32;
  bool Index(CVxIndexable* in_pObject);
  CVxIndexable* m_apOwned[kMaxObjects];  // owned: one reference each
  VxUInt32 m_uNumOwned;
};
